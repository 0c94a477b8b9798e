// The program's entry point: the application root in one window, then the event loop.

#include <QApplication>

#include "app/main.h"
#include "app/quit_on_signal.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    quitApplicationOnTerminationSignals();
    MyApp app;
    app.window()->show();
    return application.exec();
}
