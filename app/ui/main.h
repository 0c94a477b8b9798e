#pragma once

// The application root and its map screen.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/data/IlmatieteenlaitosData.h"
#include "app/data/SaatietoWidget.h"
#include "app/data/settings.h"
#include "app/data/traficom.h"
#include "app/ui/build_request.h"
#include "utils/src/geo_position.h"
#include "utils/src/json/json_text.h"
#include "utils/src/utils_base.h"

class AppBar;
class DrawerHost;
class Navigator;
class QPushButton;
class WebLoadingAtBackground;
namespace mapview {
class ClusterLayer;
class MapController;
class MapView;
}  // namespace mapview
class PeliasDataFeature;
class thePeliasSearchWidget;

// main() is in app/kelivisio_main.cpp; this file is the root and the map screen it shows.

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
    // The application that a window's property names. Every view of a build asks, and a window
    // keeps its application: the last window's is remembered.
    [[nodiscard]] static MyApp* ofWindow(const QWidget* window);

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

    // Applies one answer of the information server: each of "stations" and "cameras" that it
    // has replaces that set on its own (one that cannot be applied leaves that set as it was),
    // then a new pair is made and the screen redrawn.
    void updateRawMap(Json answer);

    // A tap on the map: the nearest-weather panel for that point in a dialog.
    void onMapTapped(const GeoPosition& position);

    // The search box's selection handler: the next build centres the map on the feature.
    void pelias_item_selected(const PeliasDataFeature& feature);

    // Moves the map so that the place is its centre, keeping its zoom and rotation. Set by the
    // map; until it is, a chosen place stays pending.
    std::function<void(const GeoPosition& centre)> moveMapCentre;

    [[nodiscard]] int buildCount() const { return mBuildCount; }
    [[nodiscard]] AppBar* appBar() const { return mAppBar; }
    [[nodiscard]] DrawerHost* drawerHost() const { return mDrawerHost; }
    [[nodiscard]] thePeliasSearchWidget* searchWidget() const { return theSearchWidget; }
    [[nodiscard]] mapview::MapView* mapView() const { return theMap; }
    [[nodiscard]] mapview::MapController* mapController() const { return theMapController; }
    [[nodiscard]] mapview::ClusterLayer* stationLayer() const { return mStationLayer; }
    [[nodiscard]] mapview::ClusterLayer* cameraLayer() const { return mCameraLayer; }
    [[nodiscard]] QPushButton* resetRotateButton() const { return mResetRotate; }
    [[nodiscard]] QPushButton* noticeButton() const { return mNotice; }
    [[nodiscard]] const std::shared_ptr<const IlmatieteenlaitosData>& weatherStations() const {
        return ilmatieteenlaitosInstance;
    }
    [[nodiscard]] const std::shared_ptr<const TraficomCameraData>& cameraStations() const {
        return traficomInstance;
    }
    [[nodiscard]] const std::shared_ptr<const Saatiedot>& saatiedot() const { return theSaatiedot; }
    // A chosen place that the next build moves the map to.
    [[nodiscard]] const std::optional<GeoPosition>& selectedPoint() const {
        return theSelectedPoint;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void stackLayers();
    void placeButtons();
    void scheduleBuild();
    void build();
    void createData();
    void createMap();

    Json mInitialStationDocument;
    AppBar* mAppBar;
    QWidget* mBody;
    mapview::MapView* theMap = nullptr;
    mapview::MapController* theMapController = nullptr;
    // The camera stations under the weather stations; each build hands them new markers.
    mapview::ClusterLayer* mCameraLayer = nullptr;
    mapview::ClusterLayer* mStationLayer = nullptr;
    QPushButton* mResetRotate = nullptr;
    QPushButton* mNotice = nullptr;
    std::shared_ptr<const IlmatieteenlaitosData> ilmatieteenlaitosInstance;
    std::shared_ptr<const TraficomCameraData> traficomInstance;
    std::shared_ptr<const Saatiedot> theSaatiedot;
    // The last answer's pretty text, which also gives the texts of its station and camera
    // documents for their own trace lines.
    PrettyJsonText mAnswerText;
    std::unique_ptr<WebLoadingAtBackground> theWebLoading;
    std::shared_ptr<const SaatietoWidget> theNearestPanel;
    thePeliasSearchWidget* theSearchWidget;
    std::optional<GeoPosition> theSelectedPoint;
    DrawerHost* mDrawerHost;
    BuildRequest mBuildRequest{this, [this] { build(); }};
    int mBuildCount = 0;
};
