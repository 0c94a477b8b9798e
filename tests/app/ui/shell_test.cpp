// The application window: route, map screen builds, title and drawer, exit.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <csignal>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/ui/app_bar.h"
#include "app/ui/drawer_host.h"
#include "app/ui/dynamicList.h"
#include "app/ui/main.h"
#include "app/ui/navigator.h"
#include "app/ui/pelias_search.h"
#include "mapview/map_view.h"
#include "tests/app/ui/screen_test_support.h"
#include "tests/support/https_test_server.h"
#include "tests/support/trace_capture.h"

namespace {

using Messages = std::vector<std::string>;

TEST(Shell, OneWindowOneScreenOneSettings) {
    MyApp app;
    EXPECT_EQ(app.window()->windowTitle(), QString::fromUtf8("Päämenu"));
    ASSERT_EQ(app.navigator()->pages().size(), 1u);
    EXPECT_FALSE(app.hasSettings());  // made by the first build, not before
    TraceCapture capture;
    app.window()->show();
    settle();
    capture.finish();
    EXPECT_TRUE(app.hasSettings());
    EXPECT_EQ(&Settings::of(topScreen(app)), &app.settings());
    EXPECT_EQ(topScreen(app)->buildCount(), 1);
}

TEST(Shell, EveryWindowFindsItsOwnApplication) {
    MyApp first;
    const QWidget inFirst(first.window());
    const QWidget loose;
    {
        MyApp second;
        const QWidget inSecond(second.window());
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(MyApp::of(&inFirst), &first);
            EXPECT_EQ(MyApp::of(&inSecond), &second);
            EXPECT_EQ(MyApp::of(&loose), nullptr);
        }
    }
    // A later application may get the memory of the one that went; it still finds itself.
    MyApp third;
    const QWidget inThird(third.window());
    EXPECT_EQ(MyApp::of(&inThird), &third);
    EXPECT_EQ(MyApp::of(&inFirst), &first);
}

TEST(Shell, EveryBuildWritesItsLinesInOrder) {
    MyApp app;
    app.window()->resize(1280, 800);
    TraceCapture capture;
    app.window()->show();
    settle();
    topScreen(app)->updateUI([] {});
    settle();
    capture.finish();
    // The station layer, then the camera layer, each updating the settings; the title last.
    const Messages oneBuild{"[Main/build] Starting...",
                            "Screen orientation landscape...",
                            "get_marker_layer() theDataEntries len: 0..",
                            "Screen orientation landscape...",
                            "get_marker_layer() theDataEntries len: 0..",
                            "[Main/build] Layers done...",
                            "[Main/build] Creating map...",
                            "Screen orientation landscape..."};
    Messages two = oneBuild;
    two.insert(two.end(), oneBuild.begin(), oneBuild.end());
    // The search box, shown by the first build, writes lines of its own.
    Messages screenLines;
    for (const std::string& message : capture.messages()) {
        if (std::find(oneBuild.begin(), oneBuild.end(), message) != oneBuild.end())
            screenLines.push_back(message);
    }
    EXPECT_EQ(screenLines, two);
}

TEST(Shell, BurstOfResizesGivesOneBuild) {
    MyApp app;
    app.window()->show();
    settle();
    IlmatieteenlaitosKartta* screen = topScreen(app);
    const int before = screen->buildCount();
    TraceCapture capture;
    for (int i = 0; i < 10; ++i)
        app.window()->resize(800 + 10 * i, 600);
    screen->updateUI([] {});
    settle();
    capture.finish();
    EXPECT_EQ(screen->buildCount(), before + 1);
}

TEST(Shell, UpdateUiRunsTheStepAtOnce) {
    MyApp app;
    app.window()->show();
    settle();
    bool ran = false;
    topScreen(app)->updateUI([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(Shell, TitleAndDrawerEntryOpenANewScreen) {
    MyApp app;
    app.window()->show();
    TraceCapture quiet;
    settle();
    IlmatieteenlaitosKartta* first = topScreen(app);
    ASSERT_NE(first->appBar()->title(), nullptr);
    auto* title = qobject_cast<QPushButton*>(first->appBar()->title());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Kelivisio 3.6.1-rc1");

    QTest::mouseClick(title, Qt::LeftButton);
    settle();
    ASSERT_EQ(app.navigator()->pages().size(), 2u);
    IlmatieteenlaitosKartta* second = topScreen(app);
    EXPECT_NE(second, first);
    EXPECT_EQ(app.navigator()->pages().front(), first);  // the first stays underneath

    // The drawer: the green header with the title line, one entry that opens "/home".
    second->appBar()->drawerButton()->click();
    ASSERT_TRUE(second->drawerHost()->isOpen());
    QWidget* drawer = second->drawerHost()->drawer();
    auto* header = drawer->findChild<QLabel*>("drawerHeader");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text(), "Kelivisio 3.6.1-rc1");
    EXPECT_TRUE(header->styleSheet().contains("font-size: 24px"));
    auto* entries = drawer->findChild<QListWidget*>("drawerEntries");
    ASSERT_EQ(entries->count(), 1);
    EXPECT_EQ(entries->item(0)->text(), "Kelivisio");
    const QRect entry = entries->visualItemRect(entries->item(0));
    QTest::mouseClick(entries->viewport(), Qt::LeftButton, {}, entry.center());
    settle();
    EXPECT_EQ(app.navigator()->pages().size(), 3u);
}

// The drawer's one entry takes the keyboard's focus when the drawer opens, but is not
// selected: it is drawn as a plain row, and Enter still opens "/home".
TEST(Shell, DrawerEntryHasTheFocusWithoutBeingSelected) {
    MyApp app;
    app.window()->resize(1000, 700);
    app.window()->show();
    QApplication::setActiveWindow(app.window());
    TraceCapture quiet;
    settle();
    quiet.finish();
    IlmatieteenlaitosKartta* screen = topScreen(app);
    screen->appBar()->drawerButton()->click();
    settle();
    auto* entries = screen->drawerHost()->drawer()->findChild<QListWidget*>("drawerEntries");
    ASSERT_NE(entries, nullptr);
    EXPECT_TRUE(entries->hasFocus());
    EXPECT_EQ(entries->currentRow(), 0);
    EXPECT_TRUE(entries->selectedItems().isEmpty());
    EXPECT_FALSE(entries->item(0)->isSelected());
    // No pixel of the row in a selection colour.
    const QImage row =
        entries->viewport()->grab(entries->visualItemRect(entries->item(0))).toImage();
    int selectionPixels = 0;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QRgb highlight = entries->palette().color(group, QPalette::Highlight).rgb();
        for (int y = 0; y < row.height(); ++y) {
            for (int x = 0; x < row.width(); ++x)
                selectionPixels += row.pixel(x, y) == highlight;
        }
    }
    EXPECT_EQ(selectionPixels, 0);
    QTest::keyClick(entries, Qt::Key_Return);
    settle();
    EXPECT_EQ(app.navigator()->pages().size(), 2u);
}

// The first window opens within the screen's free area, frame and all, however small the screen
// is for the usual size of 1280 x 800 (here the offscreen screen, smaller than that, as a
// 1920 x 1080 one is at a scale of 2).
TEST(Shell, FirstWindowOpensWithinTheScreen) {
    MyApp app;
    app.window()->show();
    TraceCapture quiet;
    settle();
    quiet.finish();
    QWidget* window = app.window();
    const QRect free = window->screen()->availableGeometry();
    ASSERT_FALSE(free.contains(QRect(free.topLeft(), QSize(1280, 800))));
    EXPECT_TRUE(free.contains(window->frameGeometry()))
        << window->frameGeometry().width() << "x" << window->frameGeometry().height();
    EXPECT_TRUE(free.contains(window->geometry()));
    // As large as the room allows.
    const QSize frame = window->frameGeometry().size() - window->size();
    EXPECT_EQ(window->size(), QSize(1280, 800).boundedTo(free.size() - frame));
}

// Every control that Tab reaches shows where the focus is: its look with the focus differs from
// its look without it. The menu button is one of them, and Enter or Space opens the drawer.
TEST(Shell, EveryTabStopShowsItsFocusAndTheMenuButtonOpensByKey) {
    MyApp app;
    app.window()->resize(1000, 700);
    app.window()->show();
    QApplication::setActiveWindow(app.window());
    TraceCapture quiet;
    settle();
    quiet.finish();
    QWidget* window = app.window();
    IlmatieteenlaitosKartta* screen = topScreen(app);
    const auto look = [&](QWidget* widget) {
        const QRect around =
            QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()).adjusted(-3, -3, 3, 3) &
            window->rect();
        return window->grab().toImage().copy(around);
    };
    // The stops of the window as it is, then while searching, when the suggestion list shows.
    std::vector<QWidget*> stops;
    const auto walkTheTabStops = [&] {
        std::vector<QWidget*> walked;
        for (int i = 0; i < 20; ++i) {
            QWidget* from =
                QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window;
            QTest::keyClick(from, Qt::Key_Tab);
            settle();
            QWidget* stop = QApplication::focusWidget();
            ASSERT_NE(stop, nullptr);
            if (std::find(walked.begin(), walked.end(), stop) != walked.end())
                break;
            walked.push_back(stop);
            SCOPED_TRACE(stop->metaObject()->className() + std::string(" ") +
                         stop->objectName().toStdString());
            const QImage focused = look(stop);
            stop->clearFocus();
            settle();
            const QImage unfocused = look(stop);
            EXPECT_TRUE(focused != unfocused) << "no sign of the focus";
            stop->setFocus(Qt::TabFocusReason);
            settle();
        }
        stops.insert(stops.end(), walked.begin(), walked.end());
    };
    walkTheTabStops();
    {
        TraceCapture searching;
        QTest::keyClicks(screen->searchWidget()->field(), "Kuo");
        settle();
        ASSERT_TRUE(screen->searchWidget()->list()->isVisible());
    }
    walkTheTabStops();
    QToolButton* menu = screen->appBar()->drawerButton();
    for (QWidget* control : std::initializer_list<QWidget*>{
             menu, screen->appBar()->title(), screen->searchWidget()->field(), screen->mapView(),
             screen->resetRotateButton(), screen->noticeButton()})
        EXPECT_NE(std::find(stops.begin(), stops.end(), control), stops.end());

    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        menu->setFocus(Qt::TabFocusReason);
        settle();
        ASSERT_TRUE(menu->hasFocus());
        QTest::keyClick(menu, key);
        settle();
        EXPECT_TRUE(screen->drawerHost()->isOpen());
        screen->drawerHost()->close();
        settle();
    }
}

TEST(Shell, DrawerBarrierCloses) {
    MyApp app;
    app.window()->resize(1000, 700);
    app.window()->show();
    TraceCapture quiet;
    settle();
    DrawerHost* host = topScreen(app)->drawerHost();
    host->open();
    QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(DrawerHost::kDrawerWidth + 100, 300));
    EXPECT_FALSE(host->isOpen());
}

// Whether the process runs kelivisio and has a handler of its own for `signal` (the SigCgt mask
// of /proc/<pid>/status).
bool catchesSignal(pid_t pid, int signal) {
    const std::string process = "/proc/" + std::to_string(pid);
    std::ifstream comm(process + "/comm");
    std::string name;
    if (!std::getline(comm, name) || name != "kelivisio")
        return false;
    std::ifstream status(process + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("SigCgt:"))
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

// Waits until the process catches `signal`; false when it ended or the deadline passed first.
bool waitUntilCatches(pid_t pid, int signal) {
    bool ended = false;
    const bool caught = QTest::qWaitFor(
        [&] {
            ended = ::waitpid(pid, nullptr, WNOHANG) != 0;
            return ended || catchesSignal(pid, signal);
        },
        60000);
    return caught && !ended;
}

// The program ends with status 0 on SIGTERM and SIGINT.
TEST(Shell, TerminationSignalsExitCleanly) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::execl(KELIVISIO_BINARY_DIR "/app/kelivisio", "kelivisio", nullptr);
            ::_exit(127);
        }
        // Signal only once the program has its handler, whatever the machine's speed.
        ASSERT_TRUE(waitUntilCatches(child, signal));
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// The program goes on when the reader of its trace log has gone (a log collector restarting,
// "| head"): the lines are lost, the program is not. Its first lines come before any connection.
TEST(Shell, OutlivesTheReaderOfItsTraceLog) {
    HttpsTestServer server([](const QHttpServerRequest& request, QHttpServerResponder& responder) {
        if (request.url().path() == "/weather/info/full") {
            responder.write(QByteArray(R"({"stations": {"X": {"location": [25, 60]}}})"),
                            "application/json");
        } else {
            responder.write(QHttpServerResponder::StatusCode::NotFound);
        }
    });
    const auto seen = [&](const QString& prefix) {
        return std::any_of(
            server.requests().begin(), server.requests().end(),
            [&](const auto& request) { return request.url.path().startsWith(prefix); });
    };
    // Everything the child needs is made before the fork.
    std::vector<std::string> environment = {
        "KELIVISIO_INFO_API_URL=" + server.url().toStdString(),
        "KELIVISIO_TILE_URL=" + server.url("/tiles").toStdString(),
        "KELIVISIO_EXTRA_CA_CERTS=" + HttpsTestServer::caCertificatePath().toStdString()};
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view text(*variable);
        if (!text.starts_with("KELIVISIO_INFO_API_URL=") &&
            !text.starts_with("KELIVISIO_TILE_URL=") &&
            !text.starts_with("KELIVISIO_EXTRA_CA_CERTS="))
            environment.emplace_back(text);
    }
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    int trace[2];
    ASSERT_EQ(::pipe(trace), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(trace[1], STDOUT_FILENO);
        ::close(trace[0]);
        ::close(trace[1]);
        ::signal(SIGPIPE, SIG_DFL);  // as a shell starts it, whatever this process does
        ::execle(KELIVISIO_BINARY_DIR "/app/kelivisio", "kelivisio", nullptr, envp.data());
        ::_exit(127);
    }
    // Nobody reads the trace log: every line the program writes meets a closed pipe.
    ::close(trace[0]);
    ::close(trace[1]);
    bool ended = false;
    int status = 0;
    // The feed is asked for and the first build asks for tiles, each after many lines.
    const bool working = QTest::qWaitFor(
        [&] {
            ended = ::waitpid(child, &status, WNOHANG) == child;
            return ended || (seen("/weather/info/full") && seen("/tiles/"));
        },
        60000);
    if (!ended) {
        ::kill(child, SIGTERM);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
    }
    EXPECT_TRUE(working);
    ASSERT_FALSE(ended) << "ended early with status " << status;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
