#pragma once

// The application root and its map screen.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/display_settings.h"
#include "utils/src/geo_position.h"
#include "utils/src/json_text.h"

class AppBar;
class DrawerHost;
class Navigator;
class PeliasDataFeature;
class thePeliasSearchWidget;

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

    // The search box's selection handler: the next build centres the map on the feature.
    void pelias_item_selected(const PeliasDataFeature& feature);

    // Moves the map so that the place is its centre, keeping its zoom and rotation. Set by the
    // map; until it is, a chosen place stays pending.
    std::function<void(const GeoPosition& centre)> moveMapCentre;

    [[nodiscard]] int buildCount() const { return mBuildCount; }
    [[nodiscard]] AppBar* appBar() const { return mAppBar; }
    [[nodiscard]] DrawerHost* drawerHost() const { return mDrawerHost; }
    [[nodiscard]] thePeliasSearchWidget* searchWidget() const { return theSearchWidget; }
    // A chosen place that the next build moves the map to.
    [[nodiscard]] const std::optional<GeoPosition>& selectedPoint() const {
        return theSelectedPoint;
    }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void scheduleBuild();
    void build();

    Json mInitialStationDocument;
    AppBar* mAppBar;
    QWidget* mBody;
    thePeliasSearchWidget* theSearchWidget;
    std::optional<GeoPosition> theSelectedPoint;
    DrawerHost* mDrawerHost;
    bool mBuildScheduled = false;
    int mBuildCount = 0;
};
