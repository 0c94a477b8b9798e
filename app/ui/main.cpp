/*
 * Builds the application window, whose navigator has one route that makes the map screen, and the
 * map screen itself. The screen loads its station and camera data, starts background polling whose
 * answers replace those sets, and lays the search box and two buttons over the map in the body.
 * Each change (a data answer, a search selection, a resize or a show) runs its step at once and
 * asks mBuildRequest for a build. build() then refreshes the marker layers, moves the map to a
 * pending place, restacks and places the overlays, and remakes the title and the drawer from
 * Settings. MyApp::of finds the application from any widget through a property on its top-level
 * window.
 */
#include "app/ui/main.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

#include <QGridLayout>
#include <QPushButton>

#include "app/data/WebLoadinginBackground.h"
#include "app/data/feed_sets.h"
#include "app/data/settings.h"
#include "app/ui/app_bar.h"
#include "app/ui/dialog_overlay.h"
#include "app/ui/drawer_host.h"
#include "app/ui/marker_layers.h"
#include "app/ui/navigator.h"
#include "app/ui/pelias_search.h"
#include "kvorlog/src/kvorlog_base.h"
#include "mapview/cluster_layer.h"
#include "mapview/map_view.h"
#include "net/network_access.h"
#include "utils/src/utils_base.h"

namespace {

// Name of the window property that holds the MyApp; ofWindow reads it back.
constexpr const char* kAppProperty = "kelivisioApp";
const QUrl kMakerPage(QStringLiteral("https://www.openstreetmap.org/copyright"));
const QString kMakerNotice = QString::fromUtf8("© OpenStreetMap contributors");
constexpr int kPollIntervalSeconds = 600;
const mapview::Camera kInitialCamera{{60.1695, 24.9354}, 13, 0};

QPushButton* overMapButton(const QString& text, const char* objectName) {
    auto* button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        "QPushButton { background: rgba(255, 255, 255, 200); color: #1565C0; "
        "border: 2px solid transparent; border-radius: 4px; padding: 4px 10px; margin: 8px; "
        "font-size: 14px; } QPushButton:focus { border-color: #1565C0; }");
    return button;
}

// The first window at its usual size where the screen has room for it, and within the screen's
// free area, frame and all, where not (at a device scale of 2 a 1920 x 1080 screen offers
// 960 x 540).
void placeFirstWindow(QWidget& window) {
    // Example: with a free area of 960 x 540 and frame margins of 8 left, right and bottom and 31
    // on top, the client size is 944 x 501, the frame 960 x 540, placed at the free area's
    // top-left corner.
    const QSize usual(1280, 800);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        window.resize(usual);
        return;
    }
    // The frame's margins are known once the native window exists, where the platform can
    // tell them before the window shows.
    window.winId();
    const QMargins frame =
        window.windowHandle() != nullptr ? window.windowHandle()->frameMargins() : QMargins();
    const QRect free = screen->availableGeometry();
    const QSize size = usual.boundedTo(free.size().shrunkBy(frame));
    window.resize(size);
    const QSize outer = size.grownBy(frame);
    // A window's place is that of its frame.
    window.move(free.topLeft() +
                QPoint((free.width() - outer.width()) / 2, (free.height() - outer.height()) / 2));
}

}  // namespace

MyApp::MyApp() {
    mWindow = std::make_unique<QWidget>();
    mWindow->setWindowTitle(QString::fromUtf8(kApplicationTitle));
    // Set before the navigator pushes "/home", so the screen built then can already find the
    // application through MyApp::of.
    mWindow->setProperty(kAppProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    placeFirstWindow(*mWindow);
    auto* layout = new QVBoxLayout(mWindow.get());
    layout->setContentsMargins(0, 0, 0, 0);
    mNavigator = new Navigator(
        {{"/home",
          [](QWidget*) -> QWidget* { return new IlmatieteenlaitosKartta(Json::object()); }}},
        mWindow.get());
    layout->addWidget(mNavigator);
    mNavigator->pushNamed("/home");
}

MyApp::~MyApp() = default;

MyApp* MyApp::of(const QWidget* context) {
    // No widget gives no application.
    if (context == nullptr)
        return nullptr;
    const QWidget* window = context->window();
    return ofWindow(window);
}

Settings& MyApp::settings() {
    // Created on first use; hasSettings tells whether that has happened.
    if (!mSettings)
        mSettings = std::make_unique<Settings>();
    return *mSettings;
}

IlmatieteenlaitosKartta::IlmatieteenlaitosKartta(Json initialStationDocument, QWidget* parent)
    : QWidget(parent),
      mInitialStationDocument(std::move(initialStationDocument)),
      mAppBar(new AppBar(this)),
      mBody(new QWidget(this)),
      theSearchWidget(nullptr),
      mDrawerHost(nullptr) {
    // Over the map at the top-left corner, not in a layout: the map will fill the body.
    theSearchWidget = new thePeliasSearchWidget(
        [this](const PeliasDataFeature& feature) { pelias_item_selected(feature); }, mBody);
    // Shown by the first build, which lays it over the map.
    theSearchWidget->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mAppBar);
    layout->addWidget(mBody, 1);
    // Not added to the layout: the host covers this widget by following its resizes itself.
    mDrawerHost = new DrawerHost(this);
    connect(mAppBar, &AppBar::drawerRequested, mDrawerHost, &DrawerHost::open);
    // The data exists before the map and before any build, which reads it.
    createData();
    createMap();
}

void IlmatieteenlaitosKartta::createData() {
    try {
        ilmatieteenlaitosInstance =
            std::make_shared<const IlmatieteenlaitosData>(mInitialStationDocument);
    } catch (const std::exception& error) {
        traceMe(std::string("Error: ") + error.what());
        ilmatieteenlaitosInstance = std::make_shared<const IlmatieteenlaitosData>(Json::object());
    }
    // Cameras start empty and change only through updateRawMap.
    traficomInstance = std::make_shared<const TraficomCameraData>(Json::array());
    theSaatiedot = std::make_shared<const Saatiedot>(ilmatieteenlaitosInstance, traficomInstance);
    theWebLoading = std::make_unique<WebLoadingAtBackground>(
        INFO_API_URL_WEATHER_INFO_FULL(), kPollIntervalSeconds,
        [this](Json answer) { updateRawMap(std::move(answer)); });
    traceMe("Starting background polling of information");
    theWebLoading->startBackgroundFetch();
    traceMe("Started background polling of information");
}

void IlmatieteenlaitosKartta::createMap() {
    mapview::MapView::Options options;
    options.tileServerUrl = serverAddresses().tileUrl;
    options.initialCamera = kInitialCamera;
    theMap = new mapview::MapView(&net::tileNetworkAccessManager(), options);
    // The controller belongs to the map view and is kept to move and rotate the camera.
    theMapController = &theMap->controller();
    mCameraLayer = new mapview::ClusterLayer(this);
    mStationLayer = new mapview::ClusterLayer(this);
    // Cameras come first in the list, below the station layer.
    theMap->setLayers({mCameraLayer, mStationLayer});
    connect(theMap, &mapview::MapView::mapReady, this, [] { traceMe("Map ready..........."); });
    connect(theMap, &mapview::MapView::tapped, this, [this](mapview::LatLng position) {
        onMapTapped({position.latitude, position.longitude});
    });
    moveMapCentre = [this](const GeoPosition& centre) {
        // Copies the current camera so that only its centre changes, keeping zoom and rotation.
        mapview::Camera camera = theMapController->camera();
        camera.centre = {centre.latitude, centre.longitude};
        theMapController->setCamera(camera);
    };

    mResetRotate = overMapButton(tr("Reset rotate"), "resetRotate");
    connect(mResetRotate, &QPushButton::clicked, this, [this] { theMapController->rotateTo(0); });
    mNotice = overMapButton(kMakerNotice, "makerNotice");
    connect(mNotice, &QPushButton::clicked, this, [this] { launchURL(); });

    // The map fills the body; the buttons lie over it, placed by placeButtons().
    auto* layers = new QGridLayout(mBody);
    layers->setContentsMargins(0, 0, 0, 0);
    layers->addWidget(theMap, 0, 0);
    mResetRotate->setParent(mBody);
    mNotice->setParent(mBody);
    // The buttons are outside any layout, so each resize of the body must place them by hand.
    mBody->installEventFilter(this);
    stackLayers();
}

void IlmatieteenlaitosKartta::stackLayers() {
    // From bottom to top: the map, the search box (with its suggestions), "Reset rotate", the
    // notice. The search box is raised at every build, so the buttons come after it.
    theSearchWidget->raise();
    mResetRotate->raise();
    mNotice->raise();
}

void IlmatieteenlaitosKartta::placeButtons() {
    // "Reset rotate" at the bottom-right corner, the notice at the bottom centre. Where the window
    // is too narrow for both side by side, the notice stands on top of "Reset rotate", so that
    // both stay whole and can be pressed; neither is ever wider than the body.
    const QRect body = mBody->rect();
    // Bounded to the body, so a button never grows wider or taller than a small window.
    const QSize resetSize = mResetRotate->sizeHint().boundedTo(body.size());
    const QRect reset(body.right() + 1 - resetSize.width(), body.bottom() + 1 - resetSize.height(),
                      resetSize.width(), resetSize.height());
    mResetRotate->setGeometry(reset);
    const QSize noticeSize = mNotice->sizeHint().boundedTo(body.size());
    QRect notice((body.width() - noticeSize.width()) / 2, body.bottom() + 1 - noticeSize.height(),
                 noticeSize.width(), noticeSize.height());
    // Example: in a body of 400 x 300, "Reset rotate" of 120 x 40 lies at x 280..399, y 260..299;
    // a notice of 200 x 40 centred at x 100..299 overlaps it, so it moves up to y 220..259.
    if (notice.intersects(reset))
        notice.moveBottom(reset.top() - 1);
    mNotice->setGeometry(notice);
}

bool IlmatieteenlaitosKartta::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mBody && event->type() == QEvent::Resize)
        placeButtons();
    return QWidget::eventFilter(watched, event);
}

void IlmatieteenlaitosKartta::updateRawMap(Json answer) {
    traceMe({"Got RAW update: ", mAnswerText.render(std::move(answer))});
    // Runs done() on every return, including the early one for an answer that is not an object.
    const auto answerTextDone = qScopeGuard([this] { mAnswerText.done(); });
    if (!mAnswerText.value().is_object()) {
        traceMe("Got non-map response from fetching: " + jsonValueText(mAnswerText.value()));
        return;
    }
    // Each member on its own: one that cannot be applied keeps its set and spoils nothing else.
    FeedSets sets{ilmatieteenlaitosInstance, traficomInstance};
    applyFeedAnswer(sets,
                    [this](std::string_view key, std::string_view omitted) {
                        return mAnswerText.take(key, omitted);
                    },
                    {FeedApplying::OnFault::KeepSet, std::source_location::current()});
    ilmatieteenlaitosInstance = std::move(sets.stations);
    traficomInstance = std::move(sets.cameras);
    // Saatiedot is made from the pair, so it is made again whenever either set changes.
    theSaatiedot = std::make_shared<const Saatiedot>(ilmatieteenlaitosInstance, traficomInstance);
    updateUI([] { traceMe("Updated UI: Data changed."); });
}

void IlmatieteenlaitosKartta::onMapTapped(const GeoPosition& position) {
    traceMe("[Main/build] Tapped on map at " + positionText(position) + " ...");
    // Kept in a member and captured by value below, so the panel lives as long as the dialog
    // builder holds it.
    theNearestPanel = theSaatiedot->createWidgetWithNearest(position);
    traceMe("[Main/build] Got saatiedot widget...");
    Navigator* navigator = Navigator::of(this);
    // Without a navigator the panel is made, but nothing is shown.
    if (navigator == nullptr)
        return;
    navigator->showDialog([panel = theNearestPanel](QWidget* dialogContext) -> QWidget* {
        traceMe("[Main/build] Showing saatiedot widget...");
        // A standard alert box: the panel, and one action "X" that closes it.
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(DialogBox::kInsetHorizontal, DialogBox::kInsetVertical,
                                   DialogBox::kInsetHorizontal, DialogBox::kInsetVertical);
        // As large as its content, within the insets, in the middle of the window.
        layout->addWidget(DialogBox::makeAlert(panel->build(dialogContext), dialogContext), 0,
                          Qt::AlignCenter);
        return column;
    });
}

IlmatieteenlaitosKartta::~IlmatieteenlaitosKartta() = default;

void IlmatieteenlaitosKartta::updateUI(const std::function<void()>& step) {
    if (step)
        step();
    scheduleBuild();
}

void IlmatieteenlaitosKartta::launchURL() {
    QDesktopServices::openUrl(kMakerPage);
}

void IlmatieteenlaitosKartta::pelias_item_selected(const PeliasDataFeature& feature) {
    // The feature keeps the answer's [longitude, latitude] order.
    const GeoPosition stored = feature.getPosition();
    // Swaps the two fields: a feature stored as {10, 50} gives a place with latitude 50 and
    // longitude 10.
    const GeoPosition place{stored.longitude, stored.latitude};
    const bool inTheWorld = std::isfinite(place.latitude) && std::isfinite(place.longitude) &&
                            std::abs(place.latitude) <= 90 && std::abs(place.longitude) <= 180;
    // A latitude of 95 or a NaN stops here, and the map keeps its place.
    if (!inTheWorld) {
        traceMe("Error: the chosen place is outside the world: " + positionText(place) +
                "; the map stays where it is");
        return;
    }
    // The place is only stored here and build() moves the map, so several selections in one turn
    // end on the last.
    updateUI([this, place] {
        theSelectedPoint = place;
        traceMe("Pelias: Select " + positionText(place) + " ");
    });
}

void IlmatieteenlaitosKartta::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scheduleBuild();
}

void IlmatieteenlaitosKartta::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    scheduleBuild();
}

void IlmatieteenlaitosKartta::scheduleBuild() {
    mBuildRequest.request();
}

void IlmatieteenlaitosKartta::build() {
    ++mBuildCount;
    Settings& settings = Settings::of(this);
    traceMe("[Main/build] Starting...");
    // Each build hands both layers new markers from the current sets.
    mStationLayer->setMarkers(ilmatieteenlaitosInstance->get_marker_layer(this));
    mCameraLayer->setMarkers(traficomInstance->get_marker_layer(this));
    traceMe("[Main/build] Layers done...");
    if (theSelectedPoint && moveMapCentre) {
        traceMe("[Main/build] Point selected...");
        const GeoPosition centre = *theSelectedPoint;
        // Reset before moving, so a later build does not apply the same place again.
        theSelectedPoint.reset();
        moveMapCentre(centre);
    }
    traceMe("[Main/build] Creating map...");
    // Only the first build finds it hidden, since the constructor hid it.
    if (theSearchWidget->isHidden())
        theSearchWidget->show();
    stackLayers();
    placeButtons();
    mAppBar->setTitle(settings.build_title_widget(this));
    // A new drawer on each build; setDrawer keeps the focus in it if the old one had the focus.
    mDrawerHost->setDrawer(settings.make_drawer(this));
}

MyApp* MyApp::ofWindow(const QWidget* window) {
    // Cache of the last lookup; these QPointers turn null when the window or the application is
    // destroyed, which forces a fresh read.
    static QPointer<QWidget> lastWindow;
    static QPointer<MyApp> lastApp;
    if (lastWindow != nullptr && lastWindow == window && lastApp != nullptr)
        return lastApp;
    // A missing property or an object that is not a MyApp gives null; a null lastApp makes the
    // next call read the property again.
    MyApp* app = qobject_cast<MyApp*>(window->property(kAppProperty).value<QObject*>());
    lastWindow = const_cast<QWidget*>(window);
    lastApp = app;
    return app;
}
