// Connections that come and go, stay silent or drip bytes never stop the server from accepting
// and answering; a connection without a complete request is closed after the idle time-out.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <memory>
#include <vector>

#include "tests/infoserver/infoserver_test_support.h"

using namespace infoserver::http;

namespace {

// Only so that a broken server fails the test instead of hanging it.
constexpr int kDeadline = 120000;

// Clients of the floods come from loopback addresses of their own, 50 from each: one address
// may hold no more than 64 connections.
QHostAddress floodAddress(int i) {
    return QHostAddress(QHostAddress(QHostAddress::LocalHost).toIPv4Address() + 1 + i / 50);
}

std::unique_ptr<QSslSocket> tlsConnection(quint16 port, const QHostAddress& from = {}) {
    auto socket = std::make_unique<QSslSocket>();
    if (!from.isNull())
        socket->bind(from);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(testCaFile());
    socket->setSslConfiguration(tls);
    socket->connectToHostEncrypted("localhost", port);
    return socket;
}

TEST(ConnectionLimits, SilentConnectionsThatHangUpEarlyDoNotStopAccepting) {
    // A long idle time-out: only the hang-ups themselves may free the server.
    ServerProcess server({"--idle-timeout", "600"});
    ASSERT_TRUE(server.isReady()) << server.seen().toStdString();

    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < 200; ++i) {
        silent.push_back(std::make_unique<QTcpSocket>());
        silent.back()->bind(floodAddress(i));
        silent.back()->connectToHost(QHostAddress::LocalHost, server.infoPort());
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(silent.begin(), silent.end(), [](const auto& socket) {
                return socket->state() == QAbstractSocket::ConnectedState;
            });
        },
        kDeadline));
    for (auto& socket : silent)
        socket->abort();

    const Fetched feed = httpsFetch(server.infoUrl("/weather/info/full"));
    EXPECT_EQ(feed.error, QNetworkReply::NoError);
    EXPECT_EQ(feed.status, 200);
}

TEST(ConnectionLimits, IdleTlsConnectionsHeldOpenDoNotKeepOthersOut) {
    ServerProcess server({"--idle-timeout", "600"});
    ASSERT_TRUE(server.isReady()) << server.seen().toStdString();

    std::vector<std::unique_ptr<QSslSocket>> idle;
    for (int i = 0; i < 200; ++i)
        idle.push_back(tlsConnection(server.infoPort(), floodAddress(i)));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(idle.begin(), idle.end(),
                               [](const auto& socket) { return socket->isEncrypted(); });
        },
        kDeadline));

    const Fetched feed = httpsFetch(server.infoUrl("/weather/info/full"));
    EXPECT_EQ(feed.status, 200);
    EXPECT_TRUE(std::all_of(idle.begin(), idle.end(), [](const auto& socket) {
        return socket->state() == QAbstractSocket::ConnectedState;
    }));
}

TEST(ConnectionLimits, ConnectionWithoutACompleteRequestIsClosedAfterTheIdleTimeOut) {
    ServerProcess server({"--idle-timeout", "1"});
    ASSERT_TRUE(server.isReady()) << server.seen().toStdString();

    enum class Client { SilentTcp, SilentTls, DrippingHead, IdleAfterAnAnswer };
    for (const Client client :
         {Client::SilentTcp, Client::SilentTls, Client::DrippingHead, Client::IdleAfterAnAnswer}) {
        SCOPED_TRACE(static_cast<int>(client));
        std::unique_ptr<QTcpSocket> socket;
        if (client == Client::SilentTcp) {
            socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, server.infoPort());
        } else {
            socket = tlsConnection(server.infoPort());
        }
        QByteArray received;
        QObject::connect(socket.get(), &QIODevice::readyRead,
                         [&] { received += socket->readAll(); });
        bool wasConnected = false;
        QObject::connect(socket.get(), &QAbstractSocket::connected, [&] { wasConnected = true; });

        // A byte of a head that never ends every 100 ms: bytes alone do not keep it open.
        QTimer drip;
        bool dripping = false;
        QObject::connect(&drip, &QTimer::timeout, [&] {
            socket->write(dripping ? "x" : "GET /weather");
            dripping = true;
        });
        if (client == Client::DrippingHead)
            QObject::connect(static_cast<QSslSocket*>(socket.get()), &QSslSocket::encrypted,
                             [&] { drip.start(100); });
        if (client == Client::IdleAfterAnAnswer)
            QObject::connect(static_cast<QSslSocket*>(socket.get()), &QSslSocket::encrypted, [&] {
                socket->write("GET /weather/info/full HTTP/1.1\r\nHost: localhost\r\n\r\n");
            });

        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return wasConnected && socket->state() == QAbstractSocket::UnconnectedState; },
            kDeadline));
        EXPECT_EQ(received.startsWith("HTTP/1.1 200"), client == Client::IdleAfterAnAnswer)
            << received.left(100).toStdString();
    }
    // The server goes on answering.
    EXPECT_EQ(httpsFetch(server.infoUrl("/weather/info/full")).status, 200);
}

TEST(ConnectionLimits, OneAddressHoldsNoMoreThanItsShareOfConnections) {
    ServerProcess server({"--idle-timeout", "600"});
    ASSERT_TRUE(server.isReady()) << server.seen().toStdString();

    const QHostAddress flooder = floodAddress(0);
    std::vector<std::unique_ptr<QSslSocket>> flood;
    for (int i = 0; i < 100; ++i)
        flood.push_back(tlsConnection(server.infoPort(), flooder));
    // Each is either held or closed at once.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(flood.begin(), flood.end(), [](const auto& socket) {
                return socket->isEncrypted() ||
                       socket->state() == QAbstractSocket::UnconnectedState;
            });
        },
        kDeadline));
    EXPECT_EQ(std::count_if(flood.begin(), flood.end(),
                            [](const auto& socket) { return socket->isEncrypted(); }),
              64);

    // Another address is served, and the flooder gets a slot again once it frees one.
    EXPECT_EQ(httpsFetch(server.infoUrl("/weather/info/full")).status, 200);
    for (auto& socket : flood)
        socket->abort();
    std::unique_ptr<QSslSocket> again;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Tried again while the server has not yet seen the others go.
            if (!again || again->state() == QAbstractSocket::UnconnectedState)
                again = tlsConnection(server.infoPort(), flooder);
            return again->isEncrypted();
        },
        kDeadline));
}

TEST(ConnectionLimits, RunningOutOfOpenFilesCostsOnlyWhileItLasts) {
    // Few open files: a flood of silent connections from three addresses would take them all.
    ServerProcess server({"--idle-timeout", "600"}, 64);
    ASSERT_TRUE(server.isReady()) << server.seen().toStdString();
    EXPECT_TRUE(server.seen().contains("Connections: at most 16 on each port"))
        << server.seen().toStdString();

    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < 150; ++i) {
        flood.push_back(std::make_unique<QTcpSocket>());
        flood.back()->bind(floodAddress(i));
        flood.back()->connectToHost(QHostAddress::LocalHost, server.infoPort());
    }
    // The server's 16 and as many waiting in the listening socket's backlog; the rest wait for
    // room there.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return std::count_if(flood.begin(), flood.end(), [](const auto& socket) {
                       return socket->state() == QAbstractSocket::ConnectedState;
                   }) >= 32;
        },
        kDeadline));
    EXPECT_EQ(server.process().state(), QProcess::Running);
    for (auto& socket : flood)
        socket->abort();

    // Once they are gone, the port answers again.
    Fetched feed;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            feed = httpsFetch(server.infoUrl("/weather/info/full"));
            return feed.status == 200 || server.process().state() == QProcess::NotRunning;
        },
        kDeadline));
    EXPECT_EQ(feed.status, 200) << server.seen().toStdString();
}

}  // namespace
