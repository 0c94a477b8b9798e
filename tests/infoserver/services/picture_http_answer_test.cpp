// What a client hears of the picture it asked for, for each outcome of the data source.

#include <gtest/gtest.h>

#include "infoserver/services/picture_http_answer.h"

using namespace infoserver::services;
using namespace infoserver::upstream;

namespace {

// The picture outcome is passed through unchanged as image/jpeg with 200. Each failure maps to its
// own status with a plain-text body ending in a newline: unknown preset 404, too slow 504, failed
// 502.
TEST(PictureHttpAnswer, EachOutcomeHasItsStatusAndText) {
    struct Case {
        PictureAnswer answer;
        int status;
        QByteArray contentType;
        QByteArray body;
    };
    using Outcome = PictureAnswer::Outcome;
    for (const Case& c : std::vector<Case>{
             {PictureAnswer::picture("\xFF\xD8\xFFjpeg"), 200, "image/jpeg", "\xFF\xD8\xFFjpeg"},
             {PictureAnswer::none(Outcome::UnknownPreset), 404, "text/plain; charset=utf-8",
              "no such preset\n"},
             {PictureAnswer::none(Outcome::TooSlow), 504, "text/plain; charset=utf-8",
              "the camera took too long to answer\n"},
             {PictureAnswer::none(Outcome::Failed), 502, "text/plain; charset=utf-8",
              "the camera picture could not be fetched\n"},
         }) {
        SCOPED_TRACE(c.status);
        const auto answer = pictureHttpAnswer(c.answer);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.contentType, c.contentType);
        EXPECT_EQ(answer.body, c.body);
    }
}

}  // namespace
