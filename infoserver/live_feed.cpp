/*
 * Fetches the upstream weather data every ten minutes and keeps the last good data when a fetch
 * fails. refreshNow() starts each source through fetchSource(), which sends all of a source's URLs
 * at once. Only when the last answer arrives are the answers applied and the source marked
 * finished. Callers waiting on a refresh are told once no source is under way. A source that
 * answered busy is skipped until the next period or its named retry time. Deprecation headers are
 * logged at most once a day per address, and period() tells cache users when new data may appear.
 */
#include "infoserver/live_feed.h"

#include <QSslConfiguration>
#include <QUrlQuery>
#include <algorithm>

#include "infoserver/measurement_names.h"
#include "infoserver/server_log.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kRefreshInterval = 10min;

// A header's value as a log line may show it.
QString printable(const QByteArray& value) {
    // Bytes outside printable ASCII become '?', and only the first 100 are shown, so a header
    // value can neither break nor flood a log line.
    QString shown;
    for (const char c : value.left(100))
        shown += c >= 0x20 && c < 0x7f ? QChar(c) : QChar('?');
    return shown;
}

}  // namespace

LiveFeed::LiveFeed(LiveEndpoints endpoints, QList<QSslCertificate> extraCaCertificates,
                   QObject* parent)
    : QObject(parent),
      mEndpoints(std::move(endpoints)),
      mExtraCaCertificates(std::move(extraCaCertificates)) {
    // Picture fetches start with 20 MiB and 30 s values; setLimits() replaces them together with
    // the source limits.
    mPictureLimits = {20 * 1024 * 1024, 30s, 30s};
    mTimer.setInterval(kRefreshInterval);
    connect(&mTimer, &QTimer::timeout, this, [this] { refreshNow(); });
}

void LiveFeed::start() {
    // The first refresh runs at once instead of after the first interval.
    refreshNow();
    mTimer.start();
}

void LiveFeed::setClock(std::function<QDateTime()> nowUtc) {
    mNowUtc = std::move(nowUtc);
}

void LiveFeed::setLimits(const UpstreamLimits& sources, const UpstreamLimits& pictures) {
    mSourceLimits = sources;
    mPictureLimits = pictures;
}

QNetworkRequest LiveFeed::requestFor(const QUrl& url) const {
    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The extra CAs are added to the default configuration's own, so upstreams with certificates
    // from those CAs can also be reached.
    tls.addCaCertificates(mExtraCaCertificates);
    request.setSslConfiguration(tls);
    request.setHeader(QNetworkRequest::UserAgentHeader, "Kelivisio-infoserver/1.0");
    // Digitraffic asks its users to name themselves.
    request.setRawHeader("Digitraffic-User", "Kelivisio/infoserver");
    return request;
}

QUrl LiveFeed::fmiQueryUrl() const {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QUrlQuery query;
    query.addQueryItem("service", "WFS");
    query.addQueryItem("version", "2.0.0");
    query.addQueryItem("request", "getFeature");
    query.addQueryItem("storedquery_id", "fmi::observations::weather::multipointcoverage");
    query.addQueryItem("bbox", "19.0,59.5,31.6,70.1");  // Finland
    query.addQueryItem("parameters", servedMeasurementCodes().join(','));
    query.addQueryItem("timestep", "10");
    query.addQueryItem("starttime", now.addSecs(-3600).toString(Qt::ISODate));
    query.addQueryItem("endtime", now.toString(Qt::ISODate));
    QUrl url = mEndpoints.fmiWfs;
    url.setQuery(query);
    return url;
}

QUrl LiveFeed::roadUrl(const QString& path) const {
    return roadWeatherUrl(mEndpoints.roadWeather, mEndpoints.roadWeatherApi, path);
}

void LiveFeed::refreshNow(std::function<void()> done) {
    if (done)
        mWhenRefreshed.push_back(std::move(done));
    // Each source on its own: one that is slow or stuck delays no other.
    refreshFmi();
    refreshRoadWeather();
    refreshForecasts();
    refreshCameras();
    // Every source is left alone now: the callers still hear of it, later.
    if (!anyUnderWay())
        QMetaObject::invokeMethod(this, &LiveFeed::tellRefreshed, Qt::QueuedConnection);
}

bool LiveFeed::anyUnderWay() const {
    return std::any_of(mSources.begin(), mSources.end(),
                       [](const Source& source) { return source.underWay; });
}

void LiveFeed::tellRefreshed() {
    // The list is moved out first, so a callback that starts another refresh adds to a fresh list
    // instead of the one being walked; clear() leaves the moved-from vector surely empty.
    auto callbacks = std::move(mWhenRefreshed);
    mWhenRefreshed.clear();
    for (auto& callback : callbacks)
        callback();
}

void LiveFeed::fetchSource(SourceIndex index, const QList<QUrl>& urls,
                           std::function<void(std::vector<UpstreamAnswer>&)> apply) {
    Source& source = mSources[index];
    // A source still waiting on its answers is not asked again; its pending callbacks will finish
    // it.
    if (source.underWay)
        return;
    if (source.leftAloneUntilUtc.isValid() &&
        QDateTime::currentDateTimeUtc() < source.leftAloneUntilUtc)
        return;
    source.underWay = true;
    // answers and pending are shared by this round's callbacks. Whichever callback arrives last,
    // in any order, sees every answer in URL order.
    auto answers = std::make_shared<std::vector<UpstreamAnswer>>(urls.size());
    auto pending = std::make_shared<int>(static_cast<int>(urls.size()));
    for (int i = 0; i < urls.size(); ++i) {
        fetchUpstream(mSourceNetworks[index], requestFor(urls[i]), mSourceLimits, this,
                      [this, index, i, answers, pending, apply](UpstreamAnswer answer) {
                          noteHead(mSources[index].name, answer);
                          (*answers)[i] = std::move(answer);
                          if (--*pending > 0)
                              return;
                          // Only once every URL has answered is the wait set, the answers applied
                          // together and the source freed for the next refresh.
                          leaveAloneIfBusy(index, *answers);
                          apply(*answers);
                          sourceFinished(index);
                      });
    }
}

void LiveFeed::noteHead(const char* sourceName, const UpstreamAnswer& answer, bool byHost) {
    if (answer.deprecation.isEmpty() && answer.sunset.isEmpty())
        return;
    // Once a day per address: an operator learns of a removal months ahead, without a flood.
    // Pictures have an address each, so their host stands for them all.
    const QString address =
        answer.url
            .adjusted(byHost ? QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
                             : QUrl::RemoveQuery | QUrl::RemoveFragment)
            .toString(QUrl::FullyEncoded);
    const QDate today = QDateTime::currentDateTimeUtc().date();
    // The map holds the UTC day each address was last logged. value() gives an invalid date for a
    // new address, which never equals today.
    if (mDeprecationLogged.value(address) == today)
        return;
    mDeprecationLogged.insert(address, today);
    const QDate sunset = sunsetDay(answer.sunset);
    QString message = QString::fromLatin1(sourceName) + ": " + address + " is deprecated";
    // RFC 9745 writes the day of the deprecation as "@<seconds since 1970>".
    bool isNumber = false;
    // Without a leading '@', or when the rest is not a number, isNumber stays false and no date is
    // added.
    const qint64 since = answer.deprecation.trimmed().startsWith('@')
                             ? answer.deprecation.trimmed().mid(1).toLongLong(&isNumber)
                             : 0;
    if (isNumber)
        message +=
            " since " + QDateTime::fromSecsSinceEpoch(since, Qt::UTC).date().toString(Qt::ISODate);
    if (sunset.isValid())
        message += " and goes after " + sunset.toString(Qt::ISODate);
    message +=
        " (Deprecation: " + (answer.deprecation.isEmpty() ? "-" : printable(answer.deprecation)) +
        ", Sunset: " + (answer.sunset.isEmpty() ? "-" : printable(answer.sunset)) + ")";
    serverLog(message);
}

void LiveFeed::leaveAloneIfBusy(SourceIndex index, const std::vector<UpstreamAnswer>& answers) {
    const auto busy = std::find_if(answers.begin(), answers.end(),
                                   [](const UpstreamAnswer& answer) { return answer.busy; });
    if (busy == answers.end())
        return;
    // Asking again at once would only add to the load: not before the next period, or the time
    // the upstream named.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Example: with 400000 ms left on the timer, until is now plus 399 s, a second before the next
    // refresh, so that refresh is not skipped. With the timer stopped, it is a full interval of
    // 600 s.
    QDateTime until = mTimer.isActive()
                          ? now.addMSecs(std::max(0, mTimer.remainingTime() - 1000))
                          : now.addSecs(std::chrono::seconds(kRefreshInterval).count());
    // A time named by the upstream replaces the computed one, whether it is earlier or later.
    if (busy->retryAfterUtc.isValid())
        until = busy->retryAfterUtc;
    Source& source = mSources[index];
    source.leftAloneUntilUtc = until;
    serverLog(QStringLiteral("%1: %2 answered %3; not asked again before %4, keeping the last "
                             "good data")
                  .arg(QString::fromLatin1(source.name), busy->url.toString(QUrl::FullyEncoded))
                  .arg(busy->status)
                  .arg(until.toString(Qt::ISODate)));
}

// Tells whether an answer brought data: every failure gives false, and each failure that is not
// busy is logged with its URL.
bool LiveFeed::usable(const Source& source, const UpstreamAnswer& answer) const {
    if (answer.failure.isEmpty())
        return true;
    if (answer.busy)
        return false;  // said once already
    serverLog(QString::fromLatin1(source.name) + ": fetch of " +
              answer.url.toString(QUrl::FullyEncoded) + " failed (" + answer.failure +
              "); keeping the last good data");
    return false;
}

void LiveFeed::sourceFinished(SourceIndex index) {
    Source& source = mSources[index];
    source.underWay = false;
    // mRefreshedUtc is set when any source ends, whether it succeeded or failed, and it starts the
    // period that period() reports.
    mRefreshedUtc = QDateTime::currentDateTimeUtc();
    if (!anyUnderWay())
        tellRefreshed();
}

DataPeriod LiveFeed::period() const {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Until the first refresh has finished, and while one is under way, new data may come at
    // any moment.
    const QDateTime next =
        mTimer.isActive() && !anyUnderWay() ? now.addMSecs(mTimer.remainingTime()) : now;
    // Example: with no fetch under way and 200000 ms left on the timer, the period runs from the
    // last finish to 200 s from now.
    return {mRefreshedUtc, next};
}

QUrl LiveFeed::roadWeatherUrl(const QUrl& host, const QString& api, const QString& path) {
    QString fullPath = host.path(QUrl::FullyEncoded);
    if (!fullPath.endsWith('/'))
        fullPath += '/';
    QString prefix = api;
    while (prefix.startsWith('/'))
        prefix.remove(0, 1);
    while (prefix.endsWith('/'))
        prefix.chop(1);
    fullPath += prefix + '/' + path;
    QUrl url = host;
    url.setQuery(QString());
    // The host's path was taken fully encoded, and TolerantMode keeps its %-escapes instead of
    // encoding them again.
    url.setPath(fullPath, QUrl::TolerantMode);
    return url;
}
