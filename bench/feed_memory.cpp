// feed_memory: what the process keeps after one large information-server answer. A map screen's
// poller fetches answers from a plain HTTP server on loopback and applies them: two ordinary
// answers, one large one (about 20 MB as pretty text), one ordinary one again. The resident size
// is taken after the second ordinary answer and after the last one: as it is, and after the
// allocator has given its free pages back (jemalloc's purge, or malloc_trim), which leaves what
// the program itself holds. The trace log goes to a file. The last line is JSON.
// Usage: feed_memory [trace file]

#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "app/data/WebLoadinginBackground.h"
#include "app/ui/main.h"
#include "app/ui/navigator.h"
#include "bench/feed_bench_support.h"

namespace {

// A feed as the information server sends it: `stations` weather stations with 12 measurements
// each, `cameras` camera stations with 3 presets each.
std::string answerBody(int stations, int cameras) {
    return bench::feedBody(
        {stations, 12, cameras, 3},
        [](int s) {
            return bench::LonLat{20.6 + (s % 97) * 0.11, 59.8 + (s % 89) * 0.109};
        },
        [](int s, int m) { return (s * 12 + m) % 600 * 0.1 - 30; },
        [](int c) {
            return bench::LonLat{20.6 + (c % 101) * 0.107, 59.8 + (c % 83) * 0.117};
        });
}

// Answers each request with the next body once it is given; until then the request waits.
class FeedServer : public QTcpServer {
public:
    FeedServer() {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    mRequest += socket->readAll();
                    if (mRequest.contains("\r\n\r\n")) {
                        mRequest.clear();
                        mWaiting = socket;
                        answerIfReady();
                    }
                });
            }
        });
    }
    void give(const std::string& body) {
        mBody = QByteArray::fromStdString(body);
        answerIfReady();
    }

private:
    void answerIfReady() {
        if (mWaiting == nullptr || mBody.isNull())
            return;
        mWaiting->write(
            "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n"
            "Connection: close\r\nContent-Length: " +
            QByteArray::number(mBody.size()) + "\r\n\r\n" + mBody);
        mWaiting->disconnectFromHost();
        mWaiting = nullptr;
        mBody = QByteArray();
    }
    QByteArray mRequest;
    QPointer<QTcpSocket> mWaiting;
    QByteArray mBody;
};

double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1e6;
}

// Lets the allocator give back the pages it keeps free.
void purgeAllocator() {
    using Mallctl = int (*)(const char*, void*, size_t*, void*, size_t);
    if (auto mallctl = reinterpret_cast<Mallctl>(dlsym(RTLD_DEFAULT, "mallctl"))) {
        mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0);  // MALLCTL_ARENAS_ALL
    } else {
        malloc_trim(0);
    }
}

}  // namespace

int main(int argc, char** argv) try {
    bench::screenWithoutServers();
    QApplication application(argc, argv);
    const std::string tracePath = argc > 1 ? argv[1] : "/tmp/feed_memory-trace.log";
    const std::string ordinary = answerBody(50, 80);
    const std::string large = answerBody(10800, 15600);

    const int console = bench::tracesToFile(tracePath);

    MyApp app;
    app.window()->resize(1280, 800);
    app.window()->show();
    auto* screen = qobject_cast<IlmatieteenlaitosKartta*>(app.navigator()->top());
    FeedServer server;
    int applied = 0;
    std::size_t largePretty = 0;
    WebLoadingAtBackground poller(
        "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/weather/info/full", 0,
        [&](Json answer) {
            if (largePretty == 0 && answer["stations"].size() > 1000)
                largePretty = do_pretty_json_from_object(answer).size();
            screen->updateRawMap(std::move(answer));
            ++applied;
        });
    poller.startBackgroundFetch();
    const auto apply = [&](const std::string& body) {
        const int before = applied;
        server.give(body);
        while (applied == before)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();  // the build after it
    };
    apply(ordinary);
    apply(ordinary);
    const double before = residentMegabytes();
    purgeAllocator();
    const double beforePurged = residentMegabytes();
    apply(large);
    const double withLarge = residentMegabytes();
    apply(ordinary);
    const double after = residentMegabytes();
    purgeAllocator();
    const double afterPurged = residentMegabytes();

    bench::tracesToConsole(console);
    std::printf(
        "{\"large_answer_pretty_mb\": %.1f, \"rss_before_mb\": %.1f, "
        "\"rss_before_purged_mb\": %.1f, \"rss_with_large_mb\": %.1f, "
        "\"rss_after_mb\": %.1f, \"rss_after_purged_mb\": %.1f}\n",
        double(largePretty) / 1e6, before, beforePurged, withLarge, after, afterPurged);
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "feed_memory: %s\n", error.what());
    return 1;
}
