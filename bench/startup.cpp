// startup: the time from starting a kelivisio process to the first frame of its map screen
// drawn, offscreen, with every server address on a closed loopback port (no data, no tiles).
// The parent starts itself again in child mode several times; the child builds the real
// application and reports when the map has painted once. Also the child's own split of that
// time: up to main, up to the window shown, up to the first frame. Median of the runs; the last
// line is JSON. Usage: startup [runs]

#include <QApplication>
#include <QEvent>
#include <QTcpServer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ui/main.h"
#include "app/ui/navigator.h"
#include "bench/bench_support.h"
#include "mapview/map_view.h"

namespace {

using bench::Clock;
using bench::median;
using bench::msSince;

// Reports, once, after the map's first paint has returned.
class FirstFrame final : public QObject {
public:
    FirstFrame(Clock::time_point mainStart, double shownMs)
        : mMainStart(mainStart), mShownMs(shownMs) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !mSeen) {
            mSeen = true;
            QTimer::singleShot(0, [this] {
                std::printf("drawn %.3f %.3f\n", mShownMs, msSince(mMainStart));
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return false;
    }

private:
    Clock::time_point mMainStart;
    double mShownMs;
    bool mSeen = false;
};

int child(int argc, char** argv) {
    const auto mainStart = Clock::now();
    QApplication application(argc, argv);
    MyApp app;
    auto* screen = qobject_cast<IlmatieteenlaitosKartta*>(app.navigator()->top());
    app.window()->show();
    FirstFrame report(mainStart, msSince(mainStart));
    screen->mapView()->installEventFilter(&report);
    return application.exec();
}

// A loopback port that nothing listens on while the runs go.
int closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--child")
        return child(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    int port = 0;
    {
        int fakeArgc = 1;
        QCoreApplication core(fakeArgc, argv);
        port = closedPort();
    }
    const std::string closed = "https://localhost:" + std::to_string(port);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("KELIVISIO_INFO_API_URL", closed.c_str(), 1);
    setenv("KELIVISIO_TILE_URL", closed.c_str(), 1);
    setenv("KELIVISIO_ROUTING_HOST", "localhost", 1);
    setenv("KELIVISIO_PELIAS_PORT", std::to_string(port).c_str(), 1);

    std::vector<double> total, toMain, toShown;
    for (int run = 0; run < runs + 1; ++run) {  // the first run warms the file cache
        const auto start = Clock::now();
        const std::string command = std::string(argv[0]) + " --child 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            return 1;
        char line[256] = {};
        double shown = 0, drawn = 0;
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            if (std::sscanf(line, "drawn %lf %lf", &shown, &drawn) == 2)
                break;
        }
        const double elapsed = msSince(start);
        pclose(pipe);
        if (drawn == 0) {
            std::fprintf(stderr, "the child drew no frame\n");
            return 1;
        }
        if (run == 0)
            continue;
        total.push_back(elapsed);
        toMain.push_back(elapsed - drawn);
        toShown.push_back(shown);
    }
    std::printf(
        "start to first frame: median %.1f ms over %d runs (to main %.1f ms, main to "
        "window shown %.1f ms)\n",
        median(total), runs, median(toMain), median(toShown));
    std::printf(
        "{\"runs\": %d, \"first_frame_median_ms\": %.3f, \"to_main_median_ms\": %.3f, "
        "\"to_window_shown_median_ms\": %.3f}\n",
        runs, median(total), median(toMain), median(toShown));
    return 0;
}
