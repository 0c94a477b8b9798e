#pragma once

// The application root and its map screen.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/display_settings.h"
#include "utils/src/json_text.h"

class AppBar;
class DrawerHost;
class Navigator;

// The application root: owns the shared Settings (made on first read) and the window with its
// navigation stack, whose one route "/home" builds a new map screen.
class MyApp final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MyApp)

public:
    static constexpr const char* kApplicationTitle = "Päämenu";

    MyApp();
    ~MyApp() override;

    // The application whose window holds `context`, or null.
    [[nodiscard]] static MyApp* of(const QWidget* context);

    [[nodiscard]] Settings& settings();
    [[nodiscard]] bool hasSettings() const { return mSettings != nullptr; }
    [[nodiscard]] QWidget* window() const { return mWindow.get(); }
    [[nodiscard]] Navigator* navigator() const { return mNavigator; }

private:
    std::unique_ptr<Settings> mSettings;
    std::unique_ptr<QWidget> mWindow;
    Navigator* mNavigator;
};

// The map screen: the app bar, the map with the controls over it, and the side drawer. Created by
// the route "/home"; every build re-derives what depends on state.
class IlmatieteenlaitosKartta final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IlmatieteenlaitosKartta)

public:
    explicit IlmatieteenlaitosKartta(Json initialStationDocument, QWidget* parent = nullptr);
    ~IlmatieteenlaitosKartta() override;

    // Runs the change step at once and schedules one build on the event loop; several requests
    // in one turn of the loop give one build.
    void updateUI(const std::function<void()>& step);

    // Opens the maker's web page in the system's browser.
    void launchURL();

    [[nodiscard]] int buildCount() const { return mBuildCount; }
    [[nodiscard]] AppBar* appBar() const { return mAppBar; }
    [[nodiscard]] DrawerHost* drawerHost() const { return mDrawerHost; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void scheduleBuild();
    void build();

    Json mInitialStationDocument;
    AppBar* mAppBar;
    QWidget* mBody;
    DrawerHost* mDrawerHost;
    bool mBuildScheduled = false;
    int mBuildCount = 0;
};
