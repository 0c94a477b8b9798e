/*
 * Builds the shared fixtures of the server's tests: a blocking HTTPS client that trusts a chosen
 * CA, a runner for the feed-check binary, an in-process server that puts the info and place-search
 * services behind two TLS endpoints on loopback, and a wrapper that starts the server binary and
 * reads the ports it announces. httpsFetch and waitForLine both spin a local QEventLoop, so
 * in-process endpoints keep answering while a test waits on them. waitForLine appends every line
 * it reads to a caller-owned string. ServerProcess hands that string out through seen(), so later
 * waits can still find lines that an earlier wait already consumed.
 */
#include "tests/infoserver/infoserver_test_support.h"

#include <sys/resource.h>

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSslConfiguration>
#include <QTemporaryFile>
#include <stdexcept>

#include "infoserver/common/file_bytes.h"
#include "infoserver/http/tls_identity.h"

using namespace infoserver::common;
using namespace infoserver::feed;
using namespace infoserver::http;
using namespace infoserver::services;

namespace {}  // namespace

QString testCaFile() {
    return QStringLiteral(KELIVISIO_FIXTURES "/tls/test-ca.pem");
}

QString testDataFolder() {
    return QStringLiteral(KELIVISIO_INFOSERVER_DATA);
}

// Names are compared case-insensitively and the first pair that matches wins; an absent header
// gives an empty array, the same as a present but empty one.
QByteArray Fetched::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

Fetched httpsFetch(const QUrl& url, const QString& caFile, const QByteArray& verb,
                   const Headers& headers) {
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // Only so that a server that never answers fails the test instead of hanging it.
    request.setTransferTimeout(120000);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The default configuration keeps the system CAs and adds the given file's certificates to
    // them; an empty caFile means the test CA.
    tls.addCaCertificates(caFile.isEmpty() ? testCaFile() : caFile);
    request.setSslConfiguration(tls);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    // sendCustomRequest takes any verb, so tests can send HEAD or POST through the same path as
    // GET.
    QNetworkReply* reply = manager.sendCustomRequest(request, verb);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Blocks until the reply finishes; the transfer timeout above guarantees that finished
    // eventually fires even if the server stays silent.
    loop.exec();
    Fetched fetched;
    fetched.error = reply->error();
    // With no HTTP answer at all, for example after a TLS failure, the attribute is invalid and
    // toInt gives 0, so status 0 means no response was seen.
    fetched.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    fetched.contentType = reply->rawHeader("Content-Type");
    fetched.body = reply->readAll();
    fetched.headers = reply->rawHeaderPairs();
    reply->deleteLater();
    return fetched;
}

FeedCheck runFeedCheck(const QByteArray& answer) {
    // The temporary file is removed when it goes out of scope, which happens only after the
    // checker has finished reading it.
    QTemporaryFile file;
    // The flush is needed before the child starts, or it could read a file that is still partly in
    // this process's buffers.
    if (!file.open() || file.write(answer) != answer.size() || !file.flush())
        throw std::runtime_error("cannot write the answer for the feed checker");
    QProcess checker;
    checker.setProcessChannelMode(QProcess::MergedChannels);
    checker.start(QStringLiteral(KELIVISIO_BINARY_DIR "/app/kelivisio-feed-check"),
                  {file.fileName()});
    // A timeout of -1 waits without limit; the checker's output is read only after it has exited.
    checker.waitForFinished(-1);
    FeedCheck result;
    // A crash counts as -1, so a crashed checker can never pass as exit code 0.
    result.exitCode = checker.exitStatus() == QProcess::NormalExit ? checker.exitCode() : -1;
    result.output = QString::fromUtf8(checker.readAll());
    return result;
}

InProcessServer::InProcessServer(FeedSource& source, ConnectionLimits limits)
    : mInfo(source),
      mPelias(PlaceSearch::fromJson(requiredFileBytes(testDataFolder() + "/fi-places.json"))) {
    QString error;
    const auto tls = loadTlsConfiguration(
        {KELIVISIO_FIXTURES "/tls/localhost.pem", KELIVISIO_FIXTURES "/tls/localhost.key"}, &error);
    if (!tls)
        throw std::runtime_error(error.toStdString());
    // The lambdas capture this and forward to mInfo and mPelias. Those members are declared before
    // the endpoints, so they are built earlier and destroyed later, and the endpoints never
    // outlive the services they call.
    mInfoEndpoint = std::make_unique<HttpsEndpoint>(
        "info", [this](const QHttpServerRequest& request, HttpsEndpoint::Reply reply) {
            mInfo.handle(request, reply);
        });
    mPeliasEndpoint = std::make_unique<HttpsEndpoint>(
        "pelias", [this](const QHttpServerRequest& request, HttpsEndpoint::Reply reply) {
            mPelias.handle(request, reply);
        });
    // Port 0 lets the system pick a free loopback port; start returns the bound port, and 0 is
    // treated below as failure to listen.
    mInfoPort = mInfoEndpoint->start(*tls, QHostAddress::LocalHost, 0, limits);
    mPeliasPort = mPeliasEndpoint->start(*tls, QHostAddress::LocalHost, 0, limits);
    if (mInfoPort == 0 || mPeliasPort == 0)
        throw std::runtime_error("the test server cannot listen");
}

QUrl InProcessServer::infoUrl(const QString& path) const {
    // The path is pasted straight after the port, so it must begin with '/'.
    return QUrl(QStringLiteral("https://localhost:%1%2").arg(mInfoPort).arg(path));
}

QUrl InProcessServer::peliasUrl(const QString& pathAndQuery) const {
    // StrictMode makes a badly encoded query give an invalid URL instead of being silently
    // corrected.
    return QUrl(QStringLiteral("https://localhost:%1%2").arg(mPeliasPort).arg(pathAndQuery),
                QUrl::StrictMode);
}

QRegularExpressionMatch waitForLine(QProcess& server, const QRegularExpression& pattern,
                                    QString* seen) {
    // The server's lines may come in any order (a refresh can finish before "Ready"): look at
    // what an earlier wait already read first.
    for (const QString& line : seen->split('\n')) {
        // The same earlier line can match again on every call, because seen is never trimmed.
        if (auto match = pattern.match(line); match.hasMatch())
            return match;
    }
    for (;;) {
        // canReadLine only reports complete lines, so a partly written line waits in the buffer
        // until its newline arrives.
        while (server.canReadLine()) {
            const QString line = QString::fromUtf8(server.readLine());
            *seen += line;
            if (auto match = pattern.match(line); match.hasMatch())
                return match;
        }
        // This is checked only after the buffer is drained, so the last lines of a process that
        // has exited are still looked at before giving up.
        if (server.state() == QProcess::NotRunning)
            return {};
        // A fresh loop per pass quits on new output or on exit; there is no timeout here, so a
        // server that stays silent while running blocks the caller.
        QEventLoop loop;
        QObject::connect(&server, &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
        QObject::connect(&server, &QProcess::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

ServerProcess::ServerProcess(const QStringList& arguments) : ServerProcess(arguments, 0) {}

ServerProcess::ServerProcess(const QStringList& arguments, int maxOpenFiles) {
    if (maxOpenFiles > 0) {
        // The modifier runs in the child before the server program starts, so only the server gets
        // the lower soft and hard limit on open files.
        mProcess.setChildProcessModifier([maxOpenFiles] {
            const rlimit limit{static_cast<rlim_t>(maxOpenFiles),
                               static_cast<rlim_t>(maxOpenFiles)};
            setrlimit(RLIMIT_NOFILE, &limit);
        });
    }
    // Both ports are 0 so the server picks free ones and must announce them; the caller's
    // arguments come after these defaults.
    mProcess.start(QStringLiteral(KELIVISIO_BINARY_DIR "/infoserver/kelivisio-infoserver"),
                   QStringList{"--port", "0", "--pelias-port", "0", "--cert",
                               KELIVISIO_FIXTURES "/tls/localhost.pem", "--key",
                               KELIVISIO_FIXTURES "/tls/localhost.key"} +
                       arguments);
    // If the process fails to start, both ports stay 0 and isReady reports false.
    if (!mProcess.waitForStarted(-1))
        return;
    const auto ready = waitForLine(
        mProcess, QRegularExpression("Ready: info port (\\d+), pelias port (\\d+)"), &mSeen);
    // A server that exits or prints no Ready line also leaves the ports at 0.
    if (ready.hasMatch()) {
        mInfoPort = static_cast<quint16>(ready.captured(1).toUInt());
        mPeliasPort = static_cast<quint16>(ready.captured(2).toUInt());
    }
}

ServerProcess::~ServerProcess() {
    // terminate asks the process to stop rather than killing it, then the destructor waits for it
    // without limit.
    mProcess.terminate();
    mProcess.waitForFinished(-1);
}

QUrl ServerProcess::infoUrl(const QString& path) const {
    return QUrl(QStringLiteral("https://localhost:%1%2").arg(mInfoPort).arg(path));
}
