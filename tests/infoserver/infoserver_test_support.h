#pragma once

// Helpers of the server's tests: the server's two ports in-process with the test CA's
// localhost certificate, a verifying HTTPS client, and the application's feed checker.

#include <QByteArray>
#include <QNetworkReply>
#include <QString>
#include <QUrl>
#include <memory>

#include "infoserver/feed_source.h"
#include "infoserver/https_endpoint.h"
#include "infoserver/info_service.h"
#include "infoserver/pelias_service.h"

struct Fetched {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

// One request through a QNetworkAccessManager that trusts the CA certificates in `caFile`
// (the test CA by default); waits for the answer on the event loop.
Fetched httpsFetch(const QUrl& url, const QString& caFile = {}, const QByteArray& verb = "GET");

QString testCaFile();
QString testDataFolder();  // infoserver/data

struct FeedCheck {
    int exitCode = -1;
    QString output;  // standard output and error
};
// Runs kelivisio-feed-check on a whole answer.
FeedCheck runFeedCheck(const QByteArray& answer);

// The info and place-search ports on free loopback ports, over `source` and the real place list.
class InProcessServer {
public:
    explicit InProcessServer(FeedSource& source);
    [[nodiscard]] QUrl infoUrl(const QString& path) const;
    [[nodiscard]] QUrl peliasUrl(const QString& pathAndQuery) const;

private:
    InfoService mInfo;
    PeliasService mPelias;
    std::unique_ptr<HttpsEndpoint> mInfoEndpoint;
    std::unique_ptr<HttpsEndpoint> mPeliasEndpoint;
    quint16 mInfoPort = 0;
    quint16 mPeliasPort = 0;
};
