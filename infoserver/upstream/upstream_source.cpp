/*
 * Runs the fetches of one source. fetch starts every URL at once and keeps each answer in its own
 * slot. When the last answer arrives, it records any back-off, calls apply, clears the under-way
 * flag and tells the feed. The other methods log why an answer or a converted list is not used,
 * and tell when a daily list is due.
 */
#include "infoserver/upstream/upstream_source.h"

#include <algorithm>
#include <memory>

#include "infoserver/common/server_log.h"
#include "infoserver/upstream/upstream_request.h"

namespace infoserver::upstream {

namespace {

// 86400 seconds. listDue compares with >=, so a list fetched exactly a day ago is due.
constexpr qint64 kListLifetimeSecs = 24 * 3600;  // sensor list and forecast sections

}  // namespace

UpstreamSource::UpstreamSource(const char* name, QNetworkAccessManager& network,
                               UpstreamShared& shared)
    : mName(name), mNetwork(network), mShared(shared) {}

void UpstreamSource::fetch(const QList<QUrl>& urls,
                           const std::function<void(std::vector<UpstreamAnswer>&)>& apply) {
    if (mUnderWay)
        return;
    // While the source is left alone, a call does nothing, so apply is not run and the last data
    // stays.
    if (mLeftAloneUntilUtc.isValid() && QDateTime::currentDateTimeUtc() < mLeftAloneUntilUtc)
        return;
    mUnderWay = true;
    // Keeping answers by index lets apply see them in the order of urls, whatever order they
    // finish in. The shared counter tells the callbacks when the last one has come.
    auto answers = std::make_shared<std::vector<UpstreamAnswer>>(urls.size());
    auto pending = std::make_shared<int>(static_cast<int>(urls.size()));
    for (int i = 0; i < urls.size(); ++i) {
        fetchUpstream(mNetwork, upstreamRequest(urls[i], mShared.extraCaCertificates), mLimits,
                      mShared.context, [this, i, answers, pending, apply](UpstreamAnswer answer) {
                          // Every answer's heads are noted, failed ones included.
                          mShared.deprecations.note(mName, answer);
                          (*answers)[i] = std::move(answer);
                          if (--*pending > 0)
                              return;
                          leaveAloneIfBusy(*answers);
                          apply(*answers);
                          mUnderWay = false;
                          mShared.fetchEnded();
                      });
    }
}

void UpstreamSource::leaveAloneIfBusy(const std::vector<UpstreamAnswer>& answers) {
    const auto busy = std::find_if(answers.begin(), answers.end(),
                                   [](const UpstreamAnswer& answer) { return answer.busy; });
    if (busy == answers.end())
        return;
    // Asking again at once would only add to the load: not before the next period, or the time
    // the upstream named.
    QDateTime until = mShared.nextPeriodUtc(QDateTime::currentDateTimeUtc());
    // A readable Retry-After replaces the next period, even when it is earlier.
    if (busy->retryAfterUtc.isValid())
        until = busy->retryAfterUtc;
    mLeftAloneUntilUtc = until;
    common::serverLog(
        QStringLiteral("%1: %2 answered %3; not asked again before %4, keeping the last "
                       "good data")
            .arg(name(), busy->url.toString(QUrl::FullyEncoded))
            .arg(busy->status)
            .arg(until.toString(Qt::ISODate)));
}

bool UpstreamSource::usable(const UpstreamAnswer& answer) const {
    if (answer.failure.isEmpty())
        return true;
    // A busy answer returns false without logging, because leaveAloneIfBusy logged it already.
    if (answer.busy)
        return false;  // said once already
    common::serverLog(name() + ": fetch of " + answer.url.toString(QUrl::FullyEncoded) +
                      " failed (" + answer.failure + "); keeping the last good data");
    return false;
}

void UpstreamSource::logLeftOut(const QStringList& dropped) const {
    for (const QString& station : dropped)
        common::serverLog(name() + ": left out " + station);
}

bool UpstreamSource::usableList(const QString& error, bool empty) const {
    if (error.isEmpty() && !empty)
        return true;
    common::serverLog(name() + ": unusable answer (" +
                      (error.isEmpty() ? QStringLiteral("no stations") : error) +
                      "); keeping the last good data");
    return false;
}

bool UpstreamSource::listDue(const QDateTime& fetchedUtc) {
    // An invalid time means the list was never fetched, so it is due at once.
    return !fetchedUtc.isValid() ||
           fetchedUtc.secsTo(QDateTime::currentDateTimeUtc()) >= kListLifetimeSecs;
}

}  // namespace infoserver::upstream
