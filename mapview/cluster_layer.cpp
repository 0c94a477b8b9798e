/*
 * Keeps the clustering of the current marker list and turns viewport changes and taps into
 * animations and camera moves. setMarkers projects positions to world points, drops those without
 * a valid place, and builds the index, its grid and the index-to-list map together; a list at
 * unchanged positions only swaps the list. viewportChanged picks the level for the zoom and has
 * LevelTransition show it or animate to it. Each paint, hit test or placed() lays out a fresh
 * frame from LevelTransition's placements in the enlarged view box, plus the fan. A badge tap
 * flies to the cluster or fans it out; a marker tap centres on it.
 */
#include "mapview/cluster_layer.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "mapview/camera_fit.h"
#include "mapview/convex_hull.h"
#include "mapview/map_view.h"
#include "mapview/projection.h"

namespace mapview {
namespace {

// How far beyond the screen an item may stand and still reach into it: half a marker's box
// (turned) and the widest fan-out.
constexpr double kViewMarginPx = 160;

// Out-of-range or non-finite coordinates are refused before projecting, and a refusal by
// latLngToWorld counts too, so only points ClusterIndex accepts reach it.
std::optional<WorldPoint> worldOf(LatLng position) {
    if (!position.isFinite() || std::abs(position.latitude) > 90 ||
        std::abs(position.longitude) > 180)
        return std::nullopt;
    const std::optional<QPointF> world = latLngToWorld(position);
    if (!world)
        return std::nullopt;
    return WorldPoint{world->x(), world->y()};
}

// Equal, NaN included, so that an unchanged list with a bad position still counts as unchanged.
bool samePlace(LatLng a, LatLng b) {
    // `x == y` is false for two NaNs, so they are matched separately.
    const auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    return same(a.latitude, b.latitude) && same(a.longitude, b.longitude);
}

QPointF toQt(WorldPoint p) {
    return {p.x, p.y};
}

// The level depends only on the options, not the markers, so a default-built index answers for any
// zoom, even before a list exists.
int levelForZoomWithoutMarkers(double zoom) {
    static const ClusterIndex none;
    return none.levelForZoom(zoom);
}

}  // namespace

ClusterLayer::ClusterLayer(QObject* parent) : MapLayer(parent) {
    // Builds an empty Clustering, so mClustering is set before the first real list arrives.
    setMarkers(nullptr);
    connect(&mTransition, &LevelTransition::changed, this, &MapLayer::repaintRequested);
    connect(&mFans, &FanOutController::changed, this, &MapLayer::repaintRequested);
    connect(&mFlight, &ClusterFlight::changed, this, &MapLayer::repaintRequested);
    // A list that arrived during a flight is applied once it ends; std::exchange empties the
    // waiting slot before setMarkers runs, so it is not queued again.
    connect(&mFlight, &ClusterFlight::moveEnded, this, [this] {
        if (mWaitingMarkers)
            setMarkers(*std::exchange(mWaitingMarkers, std::nullopt));
    });
}

ClusterLayer::~ClusterLayer() = default;

void ClusterLayer::setMarkers(std::shared_ptr<const ClusterMarkers> markers) {
    if (mFlight.isMoving()) {
        // Landing at once would make the camera jump; the new clusters come once it stops.
        mWaitingMarkers = std::move(markers);
        return;
    }
    // This list replaces any that was waiting.
    mWaitingMarkers.reset();
    const int count = markers ? markers->markerCount() : 0;
    // A negative count is treated as no markers.
    std::vector<LatLng> positions(static_cast<std::size_t>(std::max(0, count)));
    for (int i = 0; i < count; ++i)
        positions[i] = markers->markerPosition(i);
    // The four-iterator std::equal also compares lengths, so the same positions in the same order,
    // dropped ones included, keep the index, fan and animations and only swap the list, e.g. for
    // new faces.
    if (mClustering &&
        std::equal(positions.begin(), positions.end(), mClustering->positions.begin(),
                   mClustering->positions.end(), samePlace)) {
        mMarkers = std::move(markers);
        emit repaintRequested();
        return;
    }

    // Animations, fan and flight refer to clusters of the old index by id, so they end before it
    // is replaced.
    endEverything();
    std::vector<WorldPoint> world;
    std::vector<int> list;
    world.reserve(positions.size());
    list.reserve(positions.size());
    // `list` records the list index of each kept marker, so index marker i is list marker list[i];
    // e.g. if marker 1 of three has a NaN latitude, list is {0, 2}.
    for (int i = 0; i < count; ++i) {
        if (const auto place = worldOf(positions[i])) {
            world.push_back(*place);
            list.push_back(i);
        }
    }
    mClustering =
        std::make_unique<Clustering>(std::move(world), std::move(list), std::move(positions));
    mMarkers = std::move(markers);
    // A new index starts at its level without animation, using the last zoom seen, or 0 before any
    // viewport.
    mTransition.showAt(levelForZoomWithoutMarkers(mZoom.value_or(0)));
    emit repaintRequested();
}

const ClusterIndex& ClusterLayer::index() const {
    return mClustering->index;
}

int ClusterLayer::listMarker(int indexMarker) const {
    return mClustering->listMarker[indexMarker];
}

bool ClusterLayer::isAnimating() const {
    return mTransition.isRunning() || mFans.isRunning() || mFlight.isMoving();
}

void ClusterLayer::attached(MapView& view) {
    mView = &view;
    mFlight.attach(view.controller());
}

void ClusterLayer::detached(MapView& view) {
    // A detach from a view this layer is not on is ignored.
    if (mView != &view)
        return;
    mFlight.detach();
    mView = nullptr;
    // With the flight detached no moveEnded will come, so a waiting list is applied now.
    if (mWaitingMarkers) {
        auto waiting = std::move(*mWaitingMarkers);
        mWaitingMarkers.reset();
        setMarkers(std::move(waiting));
    }
}

void ClusterLayer::viewportChanged(const MapViewport& viewport) {
    const double zoom = viewport.camera().zoom;
    const bool first = !mZoom;
    // Any zoom change folds back a fanned cluster.
    if (!first && *mZoom != zoom)
        mFans.foldBack();
    mZoom = zoom;
    const int level = levelForZoomWithoutMarkers(zoom);
    if (first)
        mTransition.showAt(level);  // nothing was shown before: no change to animate
    else if (level != mTransition.level())
        mTransition.changeTo(level, mClustering && !mClustering->listMarker.empty());
}

void ClusterLayer::endEverything() {
    // Transition, fans and flight are stopped together so that none is left pointing into an index
    // about to change.
    mTransition.finish();
    mFans.clear();
    mFlight.land();
}

// ---- A frame ----

const std::vector<ClusterLayer::Placed>& ClusterLayer::placed(const MapViewport& viewport) const {
    layout(viewport);
    return mFrame.placed();
}

void ClusterLayer::layout(const MapViewport& viewport) const {
    mFrame.clear();
    // Nothing is laid out without a list or without any marker that has a place.
    if (!mMarkers || !mClustering || mClustering->listMarker.empty())
        return;
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The box starts inverted so the first corner sets it; bounding all four corners also covers a
    // rotated view.
    WorldBox box{inf, inf, -inf, -inf};
    for (const QPointF corner : viewport.screenCornersInWorld()) {
        box = {std::min(box.minX, corner.x()), std::min(box.minY, corner.y()),
               std::max(box.maxX, corner.x()), std::max(box.maxY, corner.y())};
    }
    // The pixel margin becomes world units at the camera's zoom.
    const double margin = kViewMarginPx / pixelsPerWorldAtZoom(viewport.camera().zoom);
    box = {box.minX - margin, box.minY - margin, box.maxX + margin, box.maxY + margin};

    const ClusterIndex& index = mClustering->index;
    mPlacements.clear();
    mTransition.place(index, mClustering->grid, box, mPlacements);
    for (const LevelTransition::Placement& placement : mPlacements) {
        const ClusterIndex::Item item = placement.item;
        if (item.isCluster) {
            // A badge's opacity also takes the fan's fade, and the fan controller picks its layer,
            // so a fanned cluster's badge can lie above its spread markers.
            mFrame.add({Placed::Kind::Badge, item.id, index.clusters()[item.id].count,
                        viewport.worldToScreen(toQt(placement.place)),
                        placement.opacity * mFans.badgeOpacity(item.id)},
                       mFans.badgeLayer(item.id));
        } else {
            // Markers are reported by their list index, which ClusterMarkers expects.
            mFrame.add({Placed::Kind::Marker, mClustering->listMarker[item.id], 1,
                        viewport.worldToScreen(toQt(placement.place)), placement.opacity},
                       ClusterFrame::Layer::Markers);
        }
    }
    // The fanned-out markers are added after the level's items.
    mFans.addTo(mFrame, viewport);
}

void ClusterLayer::paint(QPainter& painter, const MapViewport& viewport) {
    layout(viewport);
    const std::vector<QPointF>& hull = mFlight.hull();
    if (!mMarkers || (mFrame.placed().empty() && hull.empty()))
        return;
    mHullOnScreen.clear();
    // A hull of fewer than three corners draws nothing; the screen polygon is reused between
    // frames.
    if (hull.size() >= 3) {
        for (const QPointF corner : hull)
            mHullOnScreen.append(viewport.worldToScreen(corner));
    }
    mFrame.paint(painter, viewport.camera().bearingDegrees, *mMarkers, mHullOnScreen);
}

// ---- Taps ----

std::optional<ClusterFrame::Hit> ClusterLayer::hitAt(QPointF screen,
                                                     const MapViewport& viewport) const {
    layout(viewport);
    if (!mMarkers)
        return std::nullopt;
    return mFrame.hitAt(screen, viewport.camera().bearingDegrees, *mMarkers);
}

bool ClusterLayer::hitTest(QPointF screen, const MapViewport& viewport) const {
    return hitAt(screen, viewport).has_value();
}

void ClusterLayer::pressed(QPointF, const MapViewport&) {
    // The press may stop a flight, so whether anything was running is kept for the tap that
    // follows.
    mBusyAtPress = isAnimating();
}

bool ClusterLayer::tap(QPointF screen, const MapViewport& viewport) {
    const bool busy = mBusyAtPress || isAnimating();
    mBusyAtPress = false;
    const auto hit = hitAt(screen, viewport);
    if (!hit)
        return false;
    // A tap on a marker's face goes to the list even while animating.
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
        mFlight.centreOn(
            {mMarkers->markerPosition(hit->placed.id), camera.zoom, camera.bearingDegrees});
    return true;
}

void ClusterLayer::tapBadge(int cluster, const MapViewport& viewport) {
    // A second tap on the fanned cluster's badge folds it back.
    if (mFans.fannedCluster() == cluster) {
        mFans.foldBack();
        return;
    }
    const ClusterIndex& index = mClustering->index;
    const ClusterIndex::Cluster& tapped = index.clusters()[cluster];
    const Camera& camera = viewport.camera();
    const QPointF northWest(tapped.bounds.minX, tapped.bounds.minY);
    const QPointF southEast(tapped.bounds.maxX, tapped.bounds.maxY);
    const LatLng nw = worldToLatLng(northWest);
    const LatLng se = worldToLatLng(southEast);
    // World y grows southward, so the bounds' minimum corner is north-west; the box is passed as
    // south, west, north, east, fitted with an inset and capped at kFlyMaxZoom.
    const auto fit =
        cameraFittingBounds({se.latitude, nw.longitude, nw.latitude, se.longitude}, viewport.size(),
                            {kFlyInsetPx, 0, kFlyMaxZoom, camera.bearingDegrees});
    // With no camera that fits, the tap does nothing.
    if (!fit)
        return;
    // Zooming cannot divide a cluster that is still whole at the highest level, nor one whose
    // fit stops at the zoom limit when the level shown is already that limit or deeper: the
    // clusters are those of the level (the zoom rounded up), so flying from 14.2 to 15 changes
    // nothing on screen.
    const ClusterIndex::Item deepest = index.itemOf(tapped.anchorMarker, index.options().maxLevel);
    // Levels nest, so the anchor's cluster at maxLevel holds every marker of the tapped one
    // exactly when their counts match.
    const bool wholeAtTop = deepest.isCluster && index.clusters()[deepest.id].count == tapped.count;
    const int level = index.levelForZoom(camera.zoom);
    // E.g. at zoom 14.2 level 15 is shown; a fit capped at 15 gives 15 <= 15 and 15 >= 15, so the
    // cluster fans out.
    const bool atLimit = fit->zoom <= level && level >= kFlyMaxZoom;
    if (wholeAtTop || atLimit) {
        fanOut(cluster, viewport);
        return;
    }
    mFans.foldBack();
    std::vector<QPointF> points;
    for (int marker : index.markersOf(cluster))
        points.push_back(toQt(index.markers()[marker]));
    // The camera flies to the fitted view while the convex hull of the cluster's markers is shown.
    mFlight.flyTo(*fit, convexHull(std::move(points)));
}

void ClusterLayer::fanOut(int cluster, const MapViewport& viewport) {
    const ClusterIndex& index = mClustering->index;
    // The fan spreads from the badge's place, and the camera centres there at the same zoom and
    // bearing.
    const WorldPoint centre = index.clusters()[cluster].bounds.centre();
    std::vector<int> markers;
    for (int marker : index.markersOf(cluster))
        markers.push_back(mClustering->listMarker[marker]);
    mFans.fanOut(cluster, centre, std::move(markers));
    const Camera& camera = viewport.camera();
    mFlight.centreOn({worldToLatLng(toQt(centre)), camera.zoom, camera.bearingDegrees});
}

}  // namespace mapview
