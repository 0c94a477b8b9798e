// Requests sent together on one connection are all answered, with work that grows with their
// number and no faster; a client that takes no answers holds the server's memory within a bound
// and is closed after the idle time-out.

#include <gtest/gtest.h>

#include <QFile>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTest>

#include "infoserver/feed/demo_feed.h"
#include "tests/infoserver/infoserver_test_support.h"

using namespace infoserver::feed;
using namespace infoserver::http;

namespace {

constexpr int kDeadline = 120000;  // only so that a broken server fails instead of hanging

std::unique_ptr<QSslSocket> connection(quint16 port) {
    auto socket = std::make_unique<QSslSocket>();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(testCaFile());
    socket->setSslConfiguration(tls);
    socket->connectToHostEncrypted("localhost", port);
    return socket;
}

QByteArray request(int i) {
    return "GET /nothing/" + QByteArray::number(i) + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
}

// Sends `count` requests at once and reads every answer; returns the answers.
QByteArray pipelined(quint16 port, int count) {
    auto socket = connection(port);
    QByteArray all;
    for (int i = 0; i < count; ++i)
        all += request(i);
    socket->write(all);
    QByteArray received;
    QObject::connect(socket.get(), &QIODevice::readyRead, [&] { received += socket->readAll(); });
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return received.count("HTTP/1.1 404") >= count; }, kDeadline));
    return received;
}

qint64 statusKiB(const QByteArray& field) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Starts the peak resident size afresh from the size now, so that what earlier tests in the
// same process held does not count.
void resetPeakResident() {
    QFile clearRefs("/proc/self/clear_refs");
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

TEST(Pipelining, ManyRequestsAreAnsweredWithWorkInProportion) {
    DemoFeed feed(testDataFolder());
    InProcessServer server(feed);

    qint64 examined[2] = {};
    const int counts[2] = {500, 2000};
    for (int run = 0; run < 2; ++run) {
        const qint64 before = server.infoBytesExamined();
        const QByteArray answers = pipelined(server.infoPort(), counts[run]);
        examined[run] = server.infoBytesExamined() - before;
        ASSERT_EQ(answers.count("HTTP/1.1 404"), counts[run]);
    }
    // Four times the requests, four times the work: each byte is looked at about once.
    const double ratio = static_cast<double>(examined[1]) / static_cast<double>(examined[0]);
    EXPECT_GT(ratio, 3.8);
    EXPECT_LT(ratio, 4.2);
    EXPECT_LE(examined[1], 2 * 2000 * request(1999).size());
}

TEST(Pipelining, AClientThatReadsNothingHoldsLittleAndIsClosed) {
    DemoFeed feed(testDataFolder());
    ConnectionLimits limits;
    limits.idleTimeout = std::chrono::seconds(2);
    InProcessServer server(feed, limits);

    resetPeakResident();
    const qint64 residentBefore = statusKiB("VmRSS");
    // 500 feeds of about 260 kB each are asked for and none is read: the client's socket takes
    // at most 64 kB, the rest waits in the kernel and then in the server.
    auto socket = connection(server.infoPort());
    socket->setReadBufferSize(64 * 1024);
    const QByteArray feedRequest = "GET /weather/info/full HTTP/1.1\r\nHost: localhost\r\n\r\n";
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket->isEncrypted(); }, kDeadline));
    socket->write(feedRequest.repeated(500));
    // The client, reading nothing, cannot see the end; the server can.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.infoConnections() == 0; }, kDeadline));

    // The server stopped reading requests long before the last...
    EXPECT_LT(server.infoBytesExamined(), 2 * 200 * feedRequest.size());
    // ... and the answers never held more than a few MB (all 500 would be 130 MB).
    EXPECT_LT(statusKiB("VmHWM") - residentBefore, 64 * 1024);
    // The server answers others.
    EXPECT_EQ(httpsFetch(server.infoUrl("/weather/info/full")).status, 200);
}

}  // namespace
