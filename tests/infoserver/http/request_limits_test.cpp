// The server refuses a request whose body would be large, or of unknown length, as soon as its
// head has come, without waiting for (or reading) the body.

#include <gtest/gtest.h>

#include <QSslConfiguration>
#include <QSslSocket>
#include <QTest>

#include "tests/infoserver/infoserver_test_support.h"

namespace {

constexpr int kDeadline = 120000;  // only so that a broken server fails instead of hanging

// Holds one encrypted connection that trusts the test CA. Every byte that arrives is appended to
// mReceived, so the wait functions look at everything received so far. The readyRead lambda
// captures this, so a Connection must stay where it was made.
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
    // Returns true once statusLine appears anywhere in what has arrived, or false when kDeadline
    // runs out.
    bool waitForAnswer(const QByteArray& statusLine) {
        return QTest::qWaitFor([&] { return mReceived.contains(statusLine); }, kDeadline);
    }
    bool waitForClose() {
        return QTest::qWaitFor([&] { return mSocket.state() == QAbstractSocket::UnconnectedState; },
                               kDeadline);
    }
    QSslSocket mSocket;
    QByteArray mReceived;
};

// The third head is 70000 bytes of one field with no end, which is over the 64 KiB head limit. Its
// 431 must therefore come before any end of head.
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
    // The server's log must report the 413 case with the declared size and the 65536 limit.
    EXPECT_TRUE(waitForLine(server.process(),
                            QRegularExpression("\\[info\\] refused a request from \\S+: body of "
                                               "300000000 bytes over 65536 \\(413\\)"),
                            &server.seen())
                    .hasMatch())
        << server.seen().toStdString();
}

// If the body were read as a second head, its 300000000-byte length would draw a 413 and a close
// instead of a 405. The GET that follows it shows the connection still serves.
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

// 52 is the exact size of smuggled. A reader that took 52 as the length would swallow smuggled as
// a body, while one that took 0, or ended the head elsewhere, would answer it as a second request.
TEST(RequestLimits, HeadsThatCouldBeReadTwoWaysAreRefusedWithNoSecondAnswer) {
    ServerProcess server({});
    ASSERT_TRUE(server.isReady()) << server.seen().toStdString();
    const QByteArray post = "POST /weather/info/full HTTP/1.1\r\nHost: localhost\r\n";
    // Each head is followed by what a reader that took another length, or another end, would
    // answer as a second request.
    const QByteArray smuggled = "GET /weather/info/full HTTP/1.1\r\nHost: localhost\r\n\r\n";
    QByteArray manyFields;
    // 101 generated fields plus Host and Content-Length go past the field limit.
    for (int i = 0; i < 101; ++i)
        manyFields += "X-" + QByteArray::number(i) + ": a\r\n";
    const struct {
        QByteArray head;
        QByteArray statusLine;
    } cases[] = {
        {post + "Content-Length : 52\r\n\r\n", "HTTP/1.1 400 "},
        {post + "Content-Length: 52\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 400 "},
        {post + "Content-Length: 0x34\r\n\r\n", "HTTP/1.1 400 "},
        {post + "Transfer-Encoding: chunked\r\nContent-Length: 52\r\n\r\n", "HTTP/1.1 411 "},
        {post + "X-A: b\r\n Content-Length: 52\r\n\r\n", "HTTP/1.1 400 "},
        {post + "X-A: b\rContent-Length: 52\r\n\r\n", "HTTP/1.1 400 "},
        {post + manyFields + "Content-Length: 52\r\n\r\n", "HTTP/1.1 431 "},
    };
    for (const auto& [head, statusLine] : cases) {
        SCOPED_TRACE(head.left(120).toStdString());
        Connection connection(server.infoPort());
        ASSERT_TRUE(QTest::qWaitFor([&] { return connection.mSocket.isEncrypted(); }, kDeadline));
        // In two reads: the head's first half, and once that has gone out, the rest.
        const qsizetype half = head.size() / 2;
        connection.mSocket.write(head.first(half));
        // Waiting until both the plain and the encrypted write buffers are empty keeps the client
        // from sending the second half together with the first.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return connection.mSocket.bytesToWrite() == 0 &&
                       connection.mSocket.encryptedBytesToWrite() == 0;
            },
            kDeadline));
        connection.mSocket.write(head.sliced(half) + smuggled);
        EXPECT_TRUE(connection.waitForAnswer(statusLine))
            << connection.mReceived.left(200).toStdString();
        EXPECT_TRUE(connection.waitForClose());
        // Exactly one status line, the refusal, means the smuggled GET got no answer.
        EXPECT_EQ(connection.mReceived.count("HTTP/1.1 "), 1)
            << connection.mReceived.left(300).toStdString();
    }
}

}  // namespace
