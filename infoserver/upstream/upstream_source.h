#pragma once

// One upstream source of the live data, as the source classes build on it: its answers fetched
// together on its own connections, what their heads say of the endpoint's future, the back-off
// while the upstream asks to be left alone (429, 503), and the log lines of a fetch that failed
// or of an answer that cannot be used. What the sources of one feed share is in UpstreamShared.

#include <QDateTime>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <vector>

#include "infoserver/upstream/deprecation_notes.h"
#include "infoserver/upstream/upstream_fetch.h"

class QNetworkAccessManager;
class QObject;

namespace infoserver::upstream {

// What the sources of one feed share.
struct UpstreamShared {
    QObject* context = nullptr;  // answers come on its thread, never after it is gone
    QList<QSslCertificate> extraCaCertificates;
    DeprecationNotes deprecations;
    // What the age of the readings is measured against.
    std::function<QDateTime()> nowUtc = [] { return QDateTime::currentDateTimeUtc(); };
    // When a source that the upstream asked to be left alone may ask again, unless the upstream
    // named a time: the start of the next period.
    std::function<QDateTime(const QDateTime& nowUtc)> nextPeriodUtc;
    // A source's fetch has ended, its answers applied.
    std::function<void()> fetchEnded;
};

class UpstreamSource {
public:
    // `name` as the log names the source.
    UpstreamSource(const char* name, QNetworkAccessManager& network, UpstreamShared& shared);
    Q_DISABLE_COPY_MOVE(UpstreamSource)

    [[nodiscard]] bool underWay() const { return mUnderWay; }
    void setLimits(const UpstreamLimits& limits) { mLimits = limits; }

protected:
    ~UpstreamSource() = default;

    // Fetches `urls` together, unless a fetch is under way or the source is left alone now;
    // `apply` gets the answers in their order.
    void fetch(const QList<QUrl>& urls,
               const std::function<void(std::vector<UpstreamAnswer>&)>& apply);
    // Whether the answer came whole; if not, logs why (a busy one was logged when it came).
    [[nodiscard]] bool usable(const UpstreamAnswer& answer) const;
    // Logs the stations that a conversion of the source's list left out.
    void logLeftOut(const QStringList& dropped) const;
    // Whether a converted list can be used (no error, something in it); if not, logs why.
    [[nodiscard]] bool usableList(const QString& error, bool empty) const;
    // Whether a list that changes seldom, last fetched at `fetchedUtc` (never: invalid), is to be
    // fetched again.
    [[nodiscard]] static bool listDue(const QDateTime& fetchedUtc);

    [[nodiscard]] QString name() const { return QString::fromLatin1(mName); }
    [[nodiscard]] UpstreamShared& shared() const { return mShared; }

private:
    void leaveAloneIfBusy(const std::vector<UpstreamAnswer>& answers);

    const char* mName;
    QNetworkAccessManager& mNetwork;
    UpstreamShared& mShared;
    UpstreamLimits mLimits;
    bool mUnderWay = false;
    QDateTime mLeftAloneUntilUtc;
};

}  // namespace infoserver::upstream
