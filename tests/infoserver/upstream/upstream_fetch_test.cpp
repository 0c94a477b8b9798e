// What the head of an upstream answer says: when a deprecated endpoint goes, and how long a
// busy upstream asks to be left alone.

#include <gtest/gtest.h>

#include "infoserver/upstream/upstream_fetch.h"

using namespace infoserver::upstream;

namespace {

TEST(UpstreamHead, SunsetDayInTheFormsServersWrite) {
    struct Case {
        const char* value;
        QDate day;  // invalid: none
    };
    for (const Case& c : std::vector<Case>{
             {"Tue, 13 Apr 2027 00:00:00 GMT", QDate(2027, 4, 13)},
             {"Tue, 1 Nov 2022 00:00:00 GMT", QDate(2022, 11, 1)},
             {"Tue,1 Nov 2022 00:00:00 GMT", QDate(2022, 11, 1)},
             {" Thu, 15 Oct 2026 00:00:00 GMT ", QDate(2026, 10, 15)},
             {"TBD", QDate()},
             {"", QDate()},
             {"Tue, 31 Feb 2027 00:00:00 GMT", QDate()},
         }) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(sunsetDay(c.value), c.day);
    }
}

TEST(UpstreamHead, RetryAfterInSecondsOrAsADate) {
    const QDateTime now = QDateTime::fromString("2026-12-17T08:00:00Z", Qt::ISODate);
    EXPECT_EQ(retryAfterTime("120", now), now.addSecs(120));
    EXPECT_EQ(retryAfterTime("Thu, 17 Dec 2026 09:00:00 GMT", now), now.addSecs(3600));
    for (const char* unreadable : {"", "soon", "-5", "99999999999"})
        EXPECT_FALSE(retryAfterTime(unreadable, now).isValid()) << unreadable;
}

}  // namespace
