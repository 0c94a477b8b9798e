// The program's entry point: the application root in one window, then the event loop.

#include <QApplication>
#include <QIcon>
#include <csignal>

#include "app/ui/main.h"
#include "app/ui/quit_on_signal.h"

int main(int argc, char** argv) {
    // The trace log's reader may go away (a log collector restarting, "| head"): the lines are
    // then lost, and the program goes on rather than dying of SIGPIPE at the next one.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication application(argc, argv);
    // Desktops find the installed entry, and with it the name and icon, by this id.
    QGuiApplication::setDesktopFileName(QStringLiteral("fi.kelivisio.Kelivisio"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("fi.kelivisio.Kelivisio")));
    quitApplicationOnTerminationSignals();
    MyApp app;
    app.window()->show();
    return application.exec();
}
