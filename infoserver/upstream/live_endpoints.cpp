/*
 * Builds upstream addresses from a configured base URL. Each function drops the base's query,
 * keeps its scheme, host and port, and appends to its encoded path, which is set back in tolerant
 * mode.
 */
#include "infoserver/upstream/live_endpoints.h"

namespace infoserver::upstream {

QUrl roadWeatherUrl(const QUrl& host, const QString& api, const QString& path) {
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
    url.setPath(fullPath, QUrl::TolerantMode);
    return url;
}

QUrl pictureUrl(const QUrl& base, const QString& presetId) {
    QString path = base.path(QUrl::FullyEncoded);
    if (!path.endsWith('/'))
        path += '/';
    path += QString::fromLatin1(QUrl::toPercentEncoding(presetId)) + ".jpg";
    QUrl url = base;
    url.setQuery(QString());
    url.setPath(path, QUrl::TolerantMode);
    return url;
}

QUrl withPath(const QUrl& base, const QString& suffix) {
    QString path = base.path(QUrl::FullyEncoded);
    while (path.endsWith('/'))
        path.chop(1);
    QUrl url = base;
    url.setQuery(QString());
    url.setPath(path + suffix, QUrl::TolerantMode);
    return url;
}

}  // namespace infoserver::upstream
