// The server refuses a request whose body would be large, or of unknown length, as soon as its
// head has come, without waiting for (or reading) the body.

#include <gtest/gtest.h>

#include <QSslConfiguration>
#include <QSslSocket>
#include <QTest>

#include "tests/infoserver/infoserver_test_support.h"

namespace {

constexpr int kDeadline = 120000;  // only so that a broken server fails instead of hanging

// A TLS client that trusts the test CA. Every readyRead appends to mReceived, so the waits below
// look at all bytes received so far, not just the latest read.
class Connection {
public:
    explicit Connection(quint16 port) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(testCaFile());
        mSocket.setSslConfiguration(tls);
        QObject::connect(&mSocket, &QIODevice::readyRead,
                         [this] { mReceived += mSocket.readAll(); });
        mSocket.connectToHostEncrypted("localhost", port);
    }
    bool waitForAnswer(const QByteArray& statusLine) {
        // qWaitFor runs the event loop, so readyRead keeps filling mReceived; it returns false
        // once the deadline passes without the status line.
        return QTest::qWaitFor([&] { return mReceived.contains(statusLine); }, kDeadline);
    }
    bool waitForClose() {
        // Succeeds only when the server has dropped the connection after its refusal.
        return QTest::qWaitFor([&] { return mSocket.state() == QAbstractSocket::UnconnectedState; },
                               kDeadline);
    }
    QSslSocket mSocket;
    QByteArray mReceived;
};

// Each case sends only a head. The first has a 300000000-byte length, the second a chunked body of
// unknown length, and the third a 70000-byte header line that never ends, which is over the 64 KiB
// head limit. Each case must be answered and the connection closed.
TEST(RequestLimits, LargeOrUnknownBodiesAreRefusedByTheHead) {
    ServerProcess server({});
    ASSERT_TRUE(server.isReady()) << server.seen().toStdString();
    const QByteArray start = "POST /weather/info/full HTTP/1.1\r\nHost: localhost\r\n";
    const struct {
        QByteArray head;
        QByteArray statusLine;
    } cases[] = {
        {start + "Content-Length: 300000000\r\n\r\n", "HTTP/1.1 413 "},
        {start + "Transfer-Encoding: chunked\r\n\r\n", "HTTP/1.1 411 "},
        {"GET /weather/info/full HTTP/1.1\r\nX-Filler: " + QByteArray(70000, 'a'), "HTTP/1.1 431 "},
    };
    for (const auto& [head, statusLine] : cases) {
        SCOPED_TRACE(statusLine.toStdString());
        // Only the head is sent: the answer cannot wait for the body.
        Connection connection(server.infoPort());
        connection.mSocket.write(head);
        EXPECT_TRUE(connection.waitForAnswer(statusLine))
            << connection.mReceived.left(200).toStdString();
        EXPECT_TRUE(connection.waitForClose());
    }
    // waitForLine scans seen first, so the refusal line is found even if it was printed before the
    // waits above finished.
    EXPECT_TRUE(waitForLine(server.process(),
                            QRegularExpression("\\[info\\] refused a request from \\S+: body of "
                                               "300000000 bytes over 65536 \\(413\\)"),
                            &server.seen())
                    .hasMatch())
        << server.seen().toStdString();
}

// The body of the POST resembles a request head with a huge length. The 405 shows it was read as a
// body, not as a request, and the 200 afterwards shows that the same connection still serves.
TEST(RequestLimits, ASmallBodyIsReadAndTheConnectionServesOn) {
    ServerProcess server({});
    ASSERT_TRUE(server.isReady()) << server.seen().toStdString();
    Connection connection(server.infoPort());
    connection.mSocket.write(
        "POST /weather/info/full HTTP/1.1\r\nHost: localhost\r\nContent-Length: 44\r\n\r\n"
        "GET / HTTP/1.1\r\nContent-Length: 300000000\r\n\r\n");
    ASSERT_TRUE(connection.waitForAnswer("HTTP/1.1 405 "))
        << connection.mReceived.left(200).toStdString();
    connection.mSocket.write("GET /weather/info/full HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_TRUE(connection.waitForAnswer("HTTP/1.1 200 "))
        << connection.mReceived.left(200).toStdString();
}

}  // namespace
