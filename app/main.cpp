/*
 * Sets up the application root and its map screen. MyApp creates the window and tags it with a
 * property pointing back to itself, so any widget inside can reach the application and its lazily
 * made Settings. It then pushes the "/home" route. The map screen turns every state change, resize
 * and show into one coalesced build on the event loop. That build applies a pending place choice
 * and refreshes the title and drawer from Settings.
 */
#include "app/main.h"

#include <QDesktopServices>
#include <QResizeEvent>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "app/app_bar.h"
#include "app/drawer_host.h"
#include "app/navigator.h"
#include "app/pelias_search.h"
#include "kvorlog/src/kvorlog_base.h"

namespace {

constexpr const char* kAppProperty = "kelivisioApp";
const QUrl kMakerPage(QStringLiteral("https://www.openstreetmap.org/copyright"));

}  // namespace

MyApp::MyApp() {
    mWindow = std::make_unique<QWidget>();
    mWindow->setWindowTitle(QString::fromUtf8(kApplicationTitle));
    // MyApp::of reads this property back from any widget's window().
    mWindow->setProperty(kAppProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    mWindow->resize(1280, 800);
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
    if (context == nullptr)
        return nullptr;
    const QWidget* window = context->window();
    // A window without the property yields a null QObject, and qobject_cast passes it on as null.
    return qobject_cast<MyApp*>(window->property(kAppProperty).value<QObject*>());
}

Settings& MyApp::settings() {
    if (!mSettings)
        mSettings = std::make_unique<Settings>();
    return *mSettings;
}

Settings& Settings::of(const QWidget* context) {
    if (MyApp* app = MyApp::of(context))
        return app->settings();
    // A view shown outside the application's window (a test) still gets one shared record.
    static Settings detached;
    return detached;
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
    // The drawer host is not in the layout: it sizes itself to this widget and stays hidden until
    // the app bar requests the drawer.
    mDrawerHost = new DrawerHost(this);
    connect(mAppBar, &AppBar::drawerRequested, mDrawerHost, &DrawerHost::open);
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
    const GeoPosition place{stored.longitude, stored.latitude};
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
    if (mBuildScheduled)
        return;
    mBuildScheduled = true;
    // With this widget as context, the queued build is dropped if the screen is destroyed first.
    // The flag is cleared before build(), so a request made during a build schedules another one.
    QTimer::singleShot(0, this, [this] {
        mBuildScheduled = false;
        build();
    });
}

void IlmatieteenlaitosKartta::build() {
    ++mBuildCount;
    Settings& settings = Settings::of(this);
    traceMe("[Main/build] Starting...");
    traceMe("[Main/build] Layers done...");
    if (theSelectedPoint && moveMapCentre) {
        traceMe("[Main/build] Point selected...");
        const GeoPosition centre = *theSelectedPoint;
        // The point is cleared before the move, so it is applied once even if moveMapCentre asks
        // for another build.
        theSelectedPoint.reset();
        moveMapCentre(centre);
    }
    traceMe("[Main/build] Creating map...");
    if (theSearchWidget->isHidden())
        theSearchWidget->show();
    theSearchWidget->raise();
    mAppBar->setTitle(settings.build_title_widget(this));
    // Every build hands the host a fresh drawer, and setDrawer deletes the previous one later.
    mDrawerHost->setDrawer(settings.make_drawer(this));
}
