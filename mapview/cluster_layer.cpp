#include "mapview/cluster_layer.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

#include "mapview/camera_fit.h"
#include "mapview/convex_hull.h"
#include "mapview/fan_out.h"
#include "mapview/map_view.h"
#include "mapview/projection.h"

namespace mapview {
namespace {

std::optional<WorldPoint> worldOf(LatLng position) {
    if (!position.isFinite() || std::abs(position.latitude) > 90 ||
        std::abs(position.longitude) > 180)
        return std::nullopt;
    const QPointF world = *latLngToWorld(position);
    return WorldPoint{world.x(), world.y()};
}

// Equal, NaN included, so that an unchanged list with a bad position still counts as unchanged.
bool samePlace(LatLng a, LatLng b) {
    const auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    return same(a.latitude, b.latitude) && same(a.longitude, b.longitude);
}

QPointF toQt(WorldPoint p) {
    return {p.x, p.y};
}

int levelForZoomWithoutMarkers(double zoom) {
    static const ClusterIndex none;
    return none.levelForZoom(zoom);
}

void setUpMotion(QVariantAnimation& motion) {
    motion.setStartValue(0.0);
    motion.setEndValue(1.0);
    motion.setDuration(ClusterLayer::kAnimationMs);
}

}  // namespace

ClusterLayer::ClusterLayer(QObject* parent)
    : MapLayer(parent), mEaseIn(easeInCubic()), mFastOutSlowIn(fastOutSlowIn()) {
    setMarkers(nullptr);
    connect(&mTransition, &LevelTransition::changed, this, &MapLayer::repaintRequested);
    setUpMotion(mFanMotion);
    connect(&mFanMotion, &QVariantAnimation::valueChanged, this, &MapLayer::repaintRequested);
    connect(&mFanMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (mFan)
            mFan->progress = value.toDouble();
    });
    connect(&mFoldMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (mFolding)
            mFolding->progress = value.toDouble();
        emit repaintRequested();
    });
    connect(&mFoldMotion, &QAbstractAnimation::finished, this, [this] {
        mFolding.reset();
        emit repaintRequested();
    });
}

ClusterLayer::~ClusterLayer() = default;

void ClusterLayer::setMarkers(std::shared_ptr<const ClusterMarkers> markers) {
    const int count = markers ? markers->markerCount() : 0;
    std::vector<LatLng> positions(static_cast<std::size_t>(std::max(0, count)));
    for (int i = 0; i < count; ++i)
        positions[i] = markers->markerPosition(i);
    if (mClustering &&
        std::equal(positions.begin(), positions.end(), mClustering->positions.begin(),
                   mClustering->positions.end(), samePlace)) {
        mMarkers = std::move(markers);
        emit repaintRequested();
        return;
    }

    endEverything();
    std::vector<WorldPoint> world;
    std::vector<int> list;
    world.reserve(positions.size());
    list.reserve(positions.size());
    for (int i = 0; i < count; ++i) {
        if (const auto place = worldOf(positions[i])) {
            world.push_back(*place);
            list.push_back(i);
        }
    }
    mClustering =
        std::make_unique<Clustering>(std::move(world), std::move(list), std::move(positions));
    mMarkers = std::move(markers);
    mTransition.showAt(levelForZoomWithoutMarkers(mZoom.value_or(0)));
    emit repaintRequested();
}

const ClusterIndex& ClusterLayer::index() const {
    return mClustering->index;
}

int ClusterLayer::listMarker(int indexMarker) const {
    return mClustering->listMarker[indexMarker];
}

std::optional<int> ClusterLayer::fannedCluster() const {
    if (!mFan)
        return std::nullopt;
    return mFan->cluster;
}

bool ClusterLayer::isAnimating() const {
    const auto running = [](const QAbstractAnimation& a) {
        return a.state() == QAbstractAnimation::Running;
    };
    return mTransition.isRunning() || running(mFanMotion) || running(mFoldMotion) ||
           (mCameraMove != CameraMove::None && mController && mController->isAnimating());
}

void ClusterLayer::attached(MapView& view) {
    mView = &view;
    mController = &view.controller();
    connect(mController, &MapController::animationEnded, this, &ClusterLayer::cameraAnimationEnded,
            Qt::UniqueConnection);
}

void ClusterLayer::detached(MapView& view) {
    if (mView != &view)
        return;
    disconnect(mController, nullptr, this, nullptr);
    mView = nullptr;
    mController = nullptr;
}

void ClusterLayer::viewportChanged(const MapViewport& viewport) {
    const double zoom = viewport.camera().zoom;
    const bool first = !mZoom;
    if (!first && *mZoom != zoom)
        foldBack();
    mZoom = zoom;
    const int level = levelForZoomWithoutMarkers(zoom);
    if (first)
        mTransition.showAt(level);  // nothing was shown before: no change to animate
    else if (level != mTransition.level())
        mTransition.changeTo(level, mClustering && !mClustering->listMarker.empty());
}

void ClusterLayer::cameraAnimationEnded() {
    if (mCameraMove == CameraMove::None)
        return;
    mCameraMove = CameraMove::None;
    if (!mHull.empty()) {
        mHull.clear();
        emit repaintRequested();
    }
}

void ClusterLayer::endEverything() {
    mTransition.finish();
    mFanMotion.stop();
    mFoldMotion.stop();
    mFan.reset();
    mFolding.reset();
    mHull.clear();
    const bool moving =
        mCameraMove != CameraMove::None && mController && mController->isAnimating();
    mCameraMove = CameraMove::None;
    // A flight cut short would leave the map anywhere: it lands at once.
    if (moving)
        mController->setCamera(mCameraTarget);
}

// ---- Taps ----

std::optional<ClusterLayer::Hit> ClusterLayer::hitAt(QPointF screen,
                                                     const MapViewport& viewport) const {
    layout(viewport);
    QTransform unturn;
    unturn.rotate(-viewport.camera().bearingDegrees);
    const double half = ClusterMarkers::kBoxSizePx / 2;
    // The topmost first: the reverse of the painting order.
    for (auto layer = std::rbegin(kPaintOrder); layer != std::rend(kPaintOrder); ++layer) {
        for (auto it = mPlaced.crbegin(); it != mPlaced.crend(); ++it) {
            if (layerOf(*it) != *layer || it->opacity <= 0)
                continue;
            const QPointF local = unturn.map(screen - it->screen);
            if (it->kind == Placed::Kind::Badge) {
                if (std::hypot(local.x(), local.y()) <= kBadgeSizePx / 2)
                    return Hit{*it, false};
            } else if (std::abs(local.x()) <= half && std::abs(local.y()) <= half) {
                const QPointF inBox = local + QPointF(half, half);
                return Hit{*it, mMarkers->faceRect(it->id).contains(inBox)};
            }
        }
    }
    return std::nullopt;
}

bool ClusterLayer::hitTest(QPointF screen, const MapViewport& viewport) const {
    return hitAt(screen, viewport).has_value();
}

void ClusterLayer::pressed(QPointF, const MapViewport&) {
    mBusyAtPress = isAnimating();
}

bool ClusterLayer::tap(QPointF screen, const MapViewport& viewport) {
    const bool busy = mBusyAtPress || isAnimating();
    mBusyAtPress = false;
    const auto hit = hitAt(screen, viewport);
    if (!hit)
        return false;
    if (hit->placed.kind != Placed::Kind::Badge && hit->onFace) {
        mMarkers->tapFace(hit->placed.id, mView.data());
        return true;
    }
    if (busy)
        return true;  // still taken: the map under it must not see it either
    const Camera& camera = viewport.camera();
    if (hit->placed.kind == Placed::Kind::Badge)
        tapBadge(hit->placed.id, viewport);
    else
        moveCamera({mMarkers->markerPosition(hit->placed.id), camera.zoom, camera.bearingDegrees},
                   CameraMove::Centring);
    return true;
}

void ClusterLayer::tapBadge(int cluster, const MapViewport& viewport) {
    if (mFan && mFan->cluster == cluster) {
        foldBack();
        return;
    }
    const ClusterIndex& index = mClustering->index;
    const ClusterIndex::Cluster& tapped = index.clusters()[cluster];
    const Camera& camera = viewport.camera();
    const QPointF northWest(tapped.bounds.minX, tapped.bounds.minY);
    const QPointF southEast(tapped.bounds.maxX, tapped.bounds.maxY);
    const LatLng nw = worldToLatLng(northWest);
    const LatLng se = worldToLatLng(southEast);
    const auto fit =
        cameraFittingBounds({se.latitude, nw.longitude, nw.latitude, se.longitude}, viewport.size(),
                            {kFlyInsetPx, 0, kFlyMaxZoom, camera.bearingDegrees});
    if (!fit)
        return;
    // Zooming cannot divide a cluster that is still whole at the highest level, nor one whose
    // fit stops at the zoom limit when the level shown is already that limit or deeper: the
    // clusters are those of the level (the zoom rounded up), so flying from 14.2 to 15 changes
    // nothing on screen.
    const ClusterIndex::Item deepest = index.itemOf(tapped.anchorMarker, index.options().maxLevel);
    const bool wholeAtTop = deepest.isCluster && index.clusters()[deepest.id].count == tapped.count;
    const int level = index.levelForZoom(camera.zoom);
    const bool atLimit = fit->zoom <= level && level >= kFlyMaxZoom;
    if (wholeAtTop || atLimit) {
        fanOut(cluster, viewport);
        return;
    }
    foldBack();
    std::vector<QPointF> points;
    for (int marker : index.markersOf(cluster))
        points.push_back(toQt(index.markers()[marker]));
    moveCamera(*fit, CameraMove::Flight);
    mHull = convexHull(std::move(points));
    emit repaintRequested();
}

void ClusterLayer::fanOut(int cluster, const MapViewport& viewport) {
    foldBack();
    const ClusterIndex& index = mClustering->index;
    Fan fan;
    fan.cluster = cluster;
    fan.centre = index.clusters()[cluster].bounds.centre();
    for (int marker : index.markersOf(cluster))
        fan.markers.push_back(mClustering->listMarker[marker]);
    fan.offsets = fanOutOffsets(static_cast<int>(fan.markers.size()));
    mFan = std::move(fan);
    mFanMotion.start();
    const Camera& camera = viewport.camera();
    moveCamera({worldToLatLng(toQt(mFan->centre)), camera.zoom, camera.bearingDegrees},
               CameraMove::Centring);
}

void ClusterLayer::foldBack() {
    if (!mFan)
        return;
    mFanMotion.stop();
    mFoldMotion.stop();
    mFolding = std::move(mFan);
    mFan.reset();
    const double progress = mFolding->progress;
    if (progress <= 0) {
        mFolding.reset();
        emit repaintRequested();
        return;
    }
    mFoldMotion.setStartValue(progress);
    mFoldMotion.setEndValue(0.0);
    mFoldMotion.setDuration(std::max(1, static_cast<int>(std::lround(kAnimationMs * progress))));
    mFoldMotion.start();
}

void ClusterLayer::moveCamera(const Camera& target, CameraMove kind) {
    if (!mController)
        return;
    mController->animateTo(target, kAnimationMs, mFastOutSlowIn);
    mCameraMove = kind;
    mCameraTarget = target;
}

}  // namespace mapview
