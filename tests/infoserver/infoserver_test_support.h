#pragma once

// Helpers of the server's tests: the server's two ports in-process with the test CA's
// localhost certificate, a verifying HTTPS client, and the application's feed checker.

#include <QByteArray>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

#include "infoserver/feed/feed_source.h"
#include "infoserver/http/https_endpoint.h"
#include "infoserver/services/info_service.h"
#include "infoserver/services/pelias_service.h"

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct Fetched {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    Headers headers;
    [[nodiscard]] QByteArray header(const QByteArray& name) const;
};

// One request through a QNetworkAccessManager that trusts the CA certificates in `caFile`
// (the test CA by default); waits for the answer on the event loop. Qt asks for gzip and
// decompresses by itself unless `headers` name an Accept-Encoding.
Fetched httpsFetch(const QUrl& url, const QString& caFile = {}, const QByteArray& verb = "GET",
                   const Headers& headers = {});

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
    explicit InProcessServer(infoserver::feed::FeedSource& source,
                             infoserver::http::ConnectionLimits limits = {});
    [[nodiscard]] QUrl infoUrl(const QString& path) const;
    [[nodiscard]] quint16 infoPort() const { return mInfoPort; }
    // The bytes of requests the info port's gate has looked at so far.
    [[nodiscard]] qint64 infoBytesExamined() const { return mInfoEndpoint->bytesExamined(); }
    [[nodiscard]] int infoConnections() const { return mInfoEndpoint->connectionCount(); }
    [[nodiscard]] QUrl peliasUrl(const QString& pathAndQuery) const;

private:
    infoserver::services::InfoService mInfo;
    infoserver::services::PeliasService mPelias;
    std::unique_ptr<infoserver::http::HttpsEndpoint> mInfoEndpoint;
    std::unique_ptr<infoserver::http::HttpsEndpoint> mPeliasEndpoint;
    quint16 mInfoPort = 0;
    quint16 mPeliasPort = 0;
};

// Reads a server process's output until a line matches; the whole output so far in `seen`.
// Runs the event loop meanwhile, so that servers of the test process go on answering.
QRegularExpressionMatch waitForLine(QProcess& server, const QRegularExpression& pattern,
                                    QString* seen);

// kelivisio-infoserver as a process on free loopback ports, with the test CA's certificate and
// the given further arguments; stopped when destroyed.
class ServerProcess {
public:
    explicit ServerProcess(const QStringList& arguments);
    // With no more than `maxOpenFiles` open files (RLIMIT_NOFILE).
    ServerProcess(const QStringList& arguments, int maxOpenFiles);
    ~ServerProcess();
    Q_DISABLE_COPY_MOVE(ServerProcess)

    [[nodiscard]] bool isReady() const { return mInfoPort != 0; }
    [[nodiscard]] quint16 infoPort() const { return mInfoPort; }
    [[nodiscard]] quint16 peliasPort() const { return mPeliasPort; }
    [[nodiscard]] QUrl infoUrl(const QString& path) const;
    [[nodiscard]] QProcess& process() { return mProcess; }
    [[nodiscard]] QString& seen() { return mSeen; }

private:
    QProcess mProcess;
    QString mSeen;
    quint16 mInfoPort = 0;
    quint16 mPeliasPort = 0;
};
