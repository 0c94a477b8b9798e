// The clustered marker layer on a real map view: what stands where at each level, the taps on
// badges and markers, fan-out and fold-back, the hull of a flight, rebuilds and bad positions.

#include "mapview/cluster_layer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>

#include "mapview/camera_fit.h"
#include "mapview/map_view.h"
#include "mapview/projection.h"
#include "tests/mapview/map_window.h"

namespace mapview {
namespace {

using Kind = ClusterLayer::Placed::Kind;
const QSize kSize(400, 300);
constexpr QRgb kFaceColor = 0xFF803000;

// A marker list whose faces are squares at the top-left of the box; it remembers its face taps.
class SquareMarkers final : public ClusterMarkers {
public:
    // The marker's index in this list is its id in the layer.
    explicit SquareMarkers(std::vector<LatLng> positions) : mPositions(std::move(positions)) {}

    int markerCount() const override { return static_cast<int>(mPositions.size()); }
    LatLng markerPosition(int marker) const override { return mPositions[marker]; }
    QRectF faceRect(int) const override { return {0, 0, 50, 50}; }
    // The fill covers exactly the rect that faceRect reports, so taps and pixels inside that 50 x
    // 50 square belong to the face.
    void paintFace(QPainter& painter, int, QPointF boxTopLeft) const override {
        painter.fillRect(QRectF(boxTopLeft, QSizeF(50, 50)), QColor::fromRgba(kFaceColor));
        // Real faces are glyphs of an icon font, which has no digits.
        if (faceUsesIconFont)
            painter.setFont(QFont(QStringLiteral("Material Icons"), 40));
    }
    void tapFace(int marker, QWidget* context) const override {
        faceTaps->push_back({marker, context});
    }
    QColor badgeColor() const override { return QColor::fromRgba(0xFF2196F3); }

    bool faceUsesIconFont = false;
    // Held through a pointer so that the const tapFace can record into it. The test reads the same
    // vector through the marker list that show returns.
    std::shared_ptr<std::vector<std::pair<int, QWidget*>>> faceTaps =
        std::make_shared<std::vector<std::pair<int, QWidget*>>>();

private:
    std::vector<LatLng> mPositions;
};

// Reads fixture positions stored as [lat, lon].
std::vector<LatLng> loadSet(const std::string& name) {
    std::ifstream file(std::string(KELIVISIO_FIXTURES) + "/clusters/" + name + ".json");
    std::vector<LatLng> positions;
    for (const auto& p : nlohmann::json::parse(file))
        positions.push_back({p[0], p[1]});
    return positions;
}

// count copies of one place, for clusters whose markers coincide.
std::vector<LatLng> repeated(LatLng place, int count) {
    return std::vector<LatLng>(static_cast<std::size_t>(count), place);
}

LatLng centreOf(const std::vector<LatLng>& positions) {
    // The extremes start inverted, so the first point sets all four.
    double south = 90, north = -90, west = 180, east = -180;
    for (const LatLng& p : positions) {
        south = std::min(south, p.latitude);
        north = std::max(north, p.latitude);
        west = std::min(west, p.longitude);
        east = std::max(east, p.longitude);
    }
    // The middle of the box in the world, as the badge stands.
    return worldToLatLng((*latLngToWorld({north, west}) + *latLngToWorld({south, east})) / 2);
}

// Rotates a screen offset by the bearing, as items turn with the map. For example, (40, 0) at 90
// degrees gives (0, 40), since Qt's y axis points down.
QPointF turned(QPointF offset, double bearingDegrees) {
    return QTransform().rotate(bearingDegrees).map(offset);
}

double distance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

class ClusterLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Under a bar, as in the application: what the map draws is seen where it lies.
        window = std::make_unique<testing::MapWindow>(view, kSize);
        // Clicks and pictures need a window that is actually shown.
        ASSERT_TRUE(window->exposed);
        view.setLayers({&layer});
    }

    // The camera is set before the markers arrive, and settle lets any move from the new list
    // finish. The list is returned so that face taps can be read.
    std::shared_ptr<SquareMarkers> show(std::vector<LatLng> positions, Camera camera) {
        view.controller().setCamera(camera);
        auto markers = std::make_shared<SquareMarkers>(std::move(positions));
        layer.setMarkers(markers);
        settle();
        return markers;
    }

    // Waits for both the layer's own animation and the controller's camera move.
    void settle() {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !layer.isAnimating() && !view.controller().isAnimating(); }, 5000));
    }

    // Filters the layer's current items by kind; nullopt keeps all of them.
    std::vector<ClusterLayer::Placed> placed(std::optional<Kind> kind = std::nullopt) {
        std::vector<ClusterLayer::Placed> result;
        for (const auto& p : layer.placed(view.controller().viewport())) {
            if (!kind || p.kind == *kind)
                result.push_back(p);
        }
        return result;
    }

    // The press and release land on the screen point rounded to whole pixels.
    void click(QPointF screen) { QTest::mouseClick(&view, Qt::LeftButton, {}, screen.toPoint()); }

    // What the window shows of the map.
    QImage render() { return window->shown(); }

    const Camera& camera() { return view.controller().camera(); }

    // Each test starts at zoom 13 with bearing 0.
    MapView view{nullptr, {{}, {}, {{60.17, 24.94}, 13, 0}}};
    ClusterLayer layer;
    std::unique_ptr<testing::MapWindow> window;
};

TEST_F(ClusterLayerTest, PairAFewMetresApartIsOneBadgeUpToLevel20AndTwoMarkersAbove) {
    const auto pair = loadSet("edge_pair3m");
    struct Case {
        double zoom;
        Kind kind;
        std::size_t items;
    };
    // Zoom -2 clamps to level 1. Any zoom above 20 rounds up to level 21, where the pair splits
    // into two markers.
    for (const Case& c :
         {Case{-2, Kind::Badge, 1}, Case{1, Kind::Badge, 1}, Case{6.5, Kind::Badge, 1},
          Case{13, Kind::Badge, 1}, Case{20, Kind::Badge, 1}, Case{20.01, Kind::Marker, 2},
          Case{23, Kind::Marker, 2}}) {
        SCOPED_TRACE(c.zoom);
        show(pair, {centreOf(pair), c.zoom, 0});
        const auto items = placed();
        ASSERT_EQ(items.size(), c.items);
        for (const auto& item : items) {
            EXPECT_EQ(item.kind, c.kind);
            EXPECT_EQ(item.count, c.kind == Kind::Badge ? 2 : 1);
            EXPECT_DOUBLE_EQ(item.opacity, 1);
        }
    }
}

TEST_F(ClusterLayerTest, BadgeTapFansAPairOutOnACircleFirstToTheRightAndASecondTapFolds) {
    const auto pair = loadSet("edge_pair3m");
    // Runs at bearings 0 and 30 to check that the fan turns with the map.
    for (double bearing : {0.0, 30.0}) {
        SCOPED_TRACE(bearing);
        QSignalSpy mapTaps(&view, &MapView::tapped);
        // The pair off the centre of the view: the tap brings it there, at the same zoom.
        const Camera before{
            {centreOf(pair).latitude + 0.001, centreOf(pair).longitude - 0.002}, 13, bearing};
        show(pair, before);
        const auto badge = placed(Kind::Badge).at(0);
        click(badge.screen);
        EXPECT_TRUE(layer.fannedCluster().has_value());
        settle();
        // Compared exactly, because centring on a cluster keeps the zoom.
        EXPECT_EQ(camera().zoom, 13);
        EXPECT_NEAR(camera().centre.latitude, centreOf(pair).latitude, 1e-9);
        EXPECT_NEAR(camera().centre.longitude, centreOf(pair).longitude, 1e-9);

        const auto centre = placed(Kind::Badge).at(0);
        EXPECT_NEAR(centre.opacity, ClusterLayer::kFannedBadgeOpacity, 1e-9);
        const auto fanned = placed(Kind::FannedMarker);
        ASSERT_EQ(fanned.size(), 2u);
        // Marker 0 goes first, 40 pixels to the right along the map's turned x axis, and the
        // second goes 40 pixels to the left.
        EXPECT_EQ(fanned[0].id, 0);
        const QPointF right = centre.screen + turned({40, 0}, bearing);
        const QPointF left = centre.screen + turned({-40, 0}, bearing);
        EXPECT_NEAR(distance(fanned[0].screen, right), 0, 1e-6);
        EXPECT_NEAR(distance(fanned[1].screen, left), 0, 1e-6);
        // The faint badge shows where it stands, on the spot that folds the fan back.
        const QColor shownThere =
            render().pixelColor((centre.screen + turned({-5, 15}, bearing)).toPoint());
        const QColor badgeColour = QColor::fromRgba(0xFF2196F3);
        const QColor background = QColor::fromRgba(MapView::kBackground);
        // The expected channel value under the fan opacity, under + a * (over - under). For
        // example, with a = 0.5, over = 255 and under = 55, it gives 155.
        const auto faint = [](int over, int under) {
            return under + ClusterLayer::kFannedBadgeOpacity * (over - under);
        };
        EXPECT_NEAR(shownThere.red(), faint(badgeColour.red(), background.red()), 3);
        EXPECT_NEAR(shownThere.green(), faint(badgeColour.green(), background.green()), 3);
        EXPECT_NEAR(shownThere.blue(), faint(badgeColour.blue(), background.blue()), 3);

        // A tap on the faint badge folds the fan back.
        click(centre.screen);
        settle();
        EXPECT_FALSE(layer.fannedCluster().has_value());
        EXPECT_TRUE(placed(Kind::FannedMarker).empty());
        EXPECT_DOUBLE_EQ(placed(Kind::Badge).at(0).opacity, 1);
        // Waits for the gesture to decide about the pending tap, then checks that the badge took
        // both clicks and none reached the map.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view.pointerGestures().isTapPending(); }));
        EXPECT_EQ(mapTaps.count(), 0);
    }
}

TEST_F(ClusterLayerTest, EightAtOnePlaceFanOutOnACircleNineOnASpiral) {
    for (int count : {8, 9}) {
        SCOPED_TRACE(count);
        const auto same = repeated({61.4978, 23.761}, count);
        show(same, {same[0], 12, 0});
        click(placed(Kind::Badge).at(0).screen);
        settle();
        const QPointF centre = placed(Kind::Badge).at(0).screen;
        const auto fanned = placed(Kind::FannedMarker);
        ASSERT_EQ(static_cast<int>(fanned.size()), count);
        double nearest = 1e9, farthest = 0;
        for (const auto& marker : fanned) {
            nearest = std::min(nearest, distance(marker.screen, centre));
            farthest = std::max(farthest, distance(marker.screen, centre));
        }
        // Eight markers sit on one circle of radius 40. Nine spread out, with more than 20 pixels
        // between the nearest and the farthest.
        if (count == 8) {
            EXPECT_NEAR(nearest, 40, 1e-6);
            EXPECT_NEAR(farthest, 40, 1e-6);
        } else {
            EXPECT_GT(farthest - nearest, 20);
        }
        // Folds back so the next count starts without a fan.
        click(centre);
        settle();
    }
}

TEST_F(ClusterLayerTest, BadgeIsACircleInTheLayerColourWithItsWhiteCount) {
    // Three and four markers: apart at level 12, one cluster at level 5.
    std::vector<LatLng> markers;
    for (int i = 0; i < 3; ++i)
        markers.push_back({60.0, 24.0 + i * 1e-4});
    for (int i = 0; i < 4; ++i)
        markers.push_back({60.0, 24.2 + i * 1e-4});
    show(markers, {{60.0, 24.1}, 5, 0});
    const auto badges = placed(Kind::Badge);
    ASSERT_EQ(badges.size(), 1u);
    EXPECT_EQ(badges[0].count, 7);

    const QImage image = render();
    const QPoint centre = badges[0].screen.toPoint();
    // Pixels 15 pixels from the centre lie inside the 40-pixel circle, while 23 pixels out and the
    // diagonal (17, 17), about 24 pixels out, lie outside it.
    EXPECT_EQ(image.pixel(centre + QPoint(0, 15)), 0xFF2196F3u);
    EXPECT_EQ(image.pixel(centre + QPoint(15, 0)), 0xFF2196F3u);
    EXPECT_NE(image.pixel(centre + QPoint(23, 0)), 0xFF2196F3u);  // a circle of 40
    EXPECT_NE(image.pixel(centre + QPoint(17, 17)), 0xFF2196F3u);
    // Counts pixels with a high red channel in a 17 x 17 square around the centre. More than five
    // means the count's text was drawn.
    int white = 0;
    for (int y = -8; y <= 8; ++y) {
        for (int x = -8; x <= 8; ++x)
            white += qRed(image.pixel(centre + QPoint(x, y))) > 200;
    }
    EXPECT_GT(white, 5);

    // At zoom 12 the cluster splits into two badges whose counts still add up to 7.
    show(markers, {{60.0, 24.1}, 12, 0});
    ASSERT_EQ(placed(Kind::Badge).size(), 2u);
    EXPECT_EQ(placed(Kind::Badge)[0].count + placed(Kind::Badge)[1].count, 7);
}

TEST_F(ClusterLayerTest, BadgeCountIsWrittenWhateverFontTheFacesUse) {
    // A lone marker, painted before the badge, and a pair that forms the badge.
    std::vector<LatLng> markers{{60.3, 24.5}, {60.0, 24.0}, {60.0, 24.0001}};
    view.controller().setCamera({{60.1, 24.25}, 9, 0});
    auto faces = std::make_shared<SquareMarkers>(markers);
    // The lone marker's face leaves the icon font set on the painter. The badge is drawn after it,
    // so its count shows only if the badge sets its own font.
    faces->faceUsesIconFont = true;
    layer.setMarkers(faces);
    settle();
    const auto badges = placed(Kind::Badge);
    ASSERT_EQ(badges.size(), 1u);
    ASSERT_EQ(placed(Kind::Marker).size(), 1u);
    const QImage image = render();
    int white = 0;
    for (int y = -8; y <= 8; ++y) {
        for (int x = -8; x <= 8; ++x)
            white += qRed(image.pixel(badges[0].screen.toPoint() + QPoint(x, y))) > 200;
    }
    EXPECT_GT(white, 5);
}

// Three markers together at level 9 and apart from level 11 on.
const std::vector<LatLng> kTriangle{{60.0, 25.0}, {60.0, 25.25}, {60.1, 25.125}};

TEST_F(ClusterLayerTest, BadgeTapFliesToTheMarkersAndShowsTheHullUntilTheZoomEnds) {
    show(kTriangle, {{60.05, 25.1}, 9, 0});
    const auto badges = placed(Kind::Badge);
    ASSERT_EQ(badges.size(), 1u);
    // The click starts the flight, and the three-point hull shows in kHullColor while it runs.
    click(badges[0].screen);
    EXPECT_TRUE(layer.isAnimating());
    ASSERT_EQ(layer.hull().size(), 3u);
    // Inside the triangle, just above its base, clear of the badge.
    const auto& viewport = view.controller().viewport();
    // The third marker lies north of the other two, so 8 pixels above the middle of the base is
    // inside the triangle.
    const QPointF base =
        (*viewport.latLngToScreen(kTriangle[0]) + *viewport.latLngToScreen(kTriangle[1])) / 2;
    EXPECT_EQ(render().pixel((base + QPointF(0, -8)).toPoint()), ClusterLayer::kHullColor);

    settle();
    EXPECT_TRUE(layer.hull().empty());
    EXPECT_NE(render().pixel((base + QPointF(0, -8)).toPoint()), ClusterLayer::kHullColor);
    // The flight ends at the camera that fits the triangle's bounding box with these paddings. A
    // zoom above 10 means the markers stand apart, so there is no badge.
    const auto expected =
        cameraFittingBounds({60.0, 25.0, 60.1, 25.25}, QSizeF(kSize), {50, 0, 15, 0});
    ASSERT_TRUE(expected);
    EXPECT_GT(camera().zoom, 10);
    EXPECT_NEAR(camera().zoom, expected->zoom, 1e-9);
    EXPECT_NEAR(camera().centre.latitude, expected->centre.latitude, 1e-9);
    EXPECT_NEAR(camera().centre.longitude, expected->centre.longitude, 1e-9);
    EXPECT_EQ(placed(Kind::Marker).size(), 3u);
    EXPECT_TRUE(placed(Kind::Badge).empty());
}

TEST_F(ClusterLayerTest, FlightStopsAtZoom15AndFromThereTheClusterFansOut) {
    // 28 m apart: one cluster up to level 17, two markers at level 20.
    const std::vector<LatLng> close{{60.0, 25.0}, {60.0, 25.0005}};
    struct Case {
        const char* name;
        double zoom;
        double zoomAfter;
        bool fans;
    };
    // The level is the zoom rounded up: from 14.2 the level is already 15.
    for (const Case& c :
         {Case{"flies_in", 12, 15, false}, Case{"at_the_limit", 15, 15, true},
          Case{"above_the_limit", 16.5, 16.5, true},
          Case{"level_15_below_zoom_15", 14.2, 14.2, true}, Case{"level_14", 14, 15, false}}) {
        SCOPED_TRACE(c.name);
        show(close, {centreOf(close), c.zoom, 0});
        click(placed(Kind::Badge).at(0).screen);
        settle();
        // Compared exactly: a flight from below level 15 ends at zoom 15, and otherwise the zoom
        // stays and the cluster fans out instead.
        EXPECT_EQ(camera().zoom, c.zoomAfter);
        EXPECT_EQ(layer.fannedCluster().has_value(), c.fans);
        if (c.fans) {
            // Folds the fan back before the next case.
            click(placed(Kind::Badge).at(0).screen);
            settle();
        }
    }
}

TEST_F(ClusterLayerTest, TapsOnAMarker) {
    const LatLng place{60.17, 24.95};
    struct Case {
        const char* name;
        QPointF inBox;  // from the box's top-left corner, in the map's frame
        bool face;
        bool centres;
        bool reachesMap;
    };
    const Case cases[] = {
        {"face", {25, 25}, true, false, false},
        {"box_outside_the_face", {70, 70}, false, true, false},
        {"box_corner_outside_the_face", {78, 2}, false, true, false},
        {"outside_the_box", {100, 40}, false, false, true},
    };
    for (double bearing : {0.0, 90.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " bearing " + std::to_string(bearing));
            const Camera before{{60.171, 24.948}, 14, bearing};
            auto markers = show({place}, before);
            QSignalSpy mapTaps(&view, &MapView::tapped);
            // placed gives the box's centre, and subtracting (40, 40) makes inBox an offset from
            // it, so the box is 80 x 80. A face tap is handed to the list; elsewhere in the box
            // the camera centres on the marker; outside the box the tap reaches the map.
            const QPointF at =
                placed(Kind::Marker).at(0).screen + turned(c.inBox - QPointF(40, 40), bearing);
            click(at);
            EXPECT_EQ(markers->faceTaps->size(), c.face ? 1u : 0u);
            if (c.face) {
                // The context handed to tapFace is the view itself.
                EXPECT_EQ(markers->faceTaps->at(0).second, &view);
            }
            // The map's tap is counted only after the gesture has resolved.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !view.pointerGestures().isTapPending(); }));
            EXPECT_EQ(mapTaps.count(), c.reachesMap ? 1 : 0);
            settle();
            EXPECT_EQ(camera().zoom, 14);
            if (c.centres) {
                EXPECT_NEAR(camera().centre.latitude, place.latitude, 1e-9);
                EXPECT_NEAR(camera().centre.longitude, place.longitude, 1e-9);
            } else {
                EXPECT_EQ(camera(), before);
            }
        }
    }
}

TEST_F(ClusterLayerTest, BadgeTapsAreIgnoredWhileAnAnimationRuns) {
    const auto pair = loadSet("edge_pair3m");
    show(pair, {centreOf(pair), 13, 0});
    const QPointF badge = placed(Kind::Badge).at(0).screen;
    click(badge);
    ASSERT_TRUE(layer.isAnimating());
    // This second click arrives during the fan-out animation, so the cluster stays fanned.
    click(badge);  // would fold back
    settle();
    EXPECT_TRUE(layer.fannedCluster().has_value());

    // During a flight, a press on the badge stops the map but its tap starts nothing new.
    click(badge);
    settle();
    show(kTriangle, {{60.05, 25.1}, 9, 0});
    const QPointF triangle = placed(Kind::Badge).at(0).screen;
    // The second click on the triangle stops the flight short of the fit, and nothing new starts:
    // the zoom stays below the fit, the hull goes and nothing is fanned.
    click(triangle);
    ASSERT_TRUE(layer.isAnimating());
    click(triangle);
    settle();
    const auto fit = cameraFittingBounds({60.0, 25.0, 60.1, 25.25}, QSizeF(kSize), {50, 0, 15, 0});
    EXPECT_LT(camera().zoom, fit->zoom - 1e-6);
    EXPECT_TRUE(layer.hull().empty());
    EXPECT_FALSE(layer.fannedCluster().has_value());
}

TEST_F(ClusterLayerTest, FannedClusterFoldsBackWhenAnotherFansOutOrTheZoomChanges) {
    const LatLng a{60.17, 24.93};
    const LatLng b{60.17, 24.95};
    // Two spots, a twice and b three times, give two badges at zoom 14.
    show({a, a, b, b, b}, {{60.17, 24.94}, 14, 0});
    auto badges = placed(Kind::Badge);
    ASSERT_EQ(badges.size(), 2u);
    click(badges[0].screen);
    settle();
    const int first = *layer.fannedCluster();
    badges = placed(Kind::Badge);
    const auto other = badges[0].id == first ? badges[1] : badges[0];
    click(other.screen);
    settle();
    EXPECT_EQ(*layer.fannedCluster(), other.id);
    // The newly fanned cluster spreads all of its markers, and the first one has folded.
    EXPECT_EQ(static_cast<int>(placed(Kind::FannedMarker).size()), other.count);

    // Zoom 14.2 is level 15, not level 14, so the fan folds at once, before the move settles.
    view.controller().setCamera({camera().centre, 14.2, 0});
    EXPECT_FALSE(layer.fannedCluster().has_value());
    settle();
    EXPECT_TRUE(placed(Kind::FannedMarker).empty());
}

TEST_F(ClusterLayerTest, RebuildAtTheSamePositionsKeepsTheFanOthersEndIt) {
    const auto pair = loadSet("edge_pair3m");
    show(pair, {centreOf(pair), 13, 0});
    click(placed(Kind::Badge).at(0).screen);
    ASSERT_TRUE(layer.isAnimating());
    const int fanned = *layer.fannedCluster();
    // A list at the same positions keeps the same cluster, so the fan and its animation carry on.
    layer.setMarkers(std::make_shared<SquareMarkers>(pair));
    EXPECT_TRUE(layer.isAnimating());
    EXPECT_EQ(layer.fannedCluster(), fanned);
    settle();
    EXPECT_EQ(placed(Kind::FannedMarker).size(), 2u);

    auto moved = pair;
    moved[1].latitude += 1e-6;
    // A shift of 1e-6 degrees is enough to end the fan at once.
    layer.setMarkers(std::make_shared<SquareMarkers>(moved));
    EXPECT_FALSE(layer.fannedCluster().has_value());
    EXPECT_TRUE(placed(Kind::FannedMarker).empty());
}

// A list that arrives during the flight to a cluster neither lands it at once nor changes what
// it flies over: the camera ends where the flight would have ended, then the new clusters show.
TEST_F(ClusterLayerTest, NewMarkersDuringAFlightWaitUntilItEnds) {
    const std::vector<LatLng> far{{61.5, 23.76}, {61.5, 23.77}, {61.49, 23.76}, {61.49, 23.77}};
    show(kTriangle, {{60.05, 25.1}, 9, 0});
    click(placed(Kind::Badge).at(0).screen);
    ASSERT_TRUE(layer.isAnimating());
    const Camera before = camera();
    auto newcomers = std::make_shared<SquareMarkers>(far);
    // The new list waits for the flight: the layer keeps the old list and index, the hull stays
    // and the camera does not jump.
    layer.setMarkers(newcomers);
    EXPECT_TRUE(view.controller().isAnimating());
    EXPECT_EQ(camera(), before);  // no jump
    EXPECT_EQ(layer.hull().size(), 3u);
    EXPECT_NE(layer.markers(), newcomers.get());
    EXPECT_EQ(layer.index().markers().size(), kTriangle.size());

    settle();
    const auto expected =
        cameraFittingBounds({60.0, 25.0, 60.1, 25.25}, QSizeF(kSize), {50, 0, 15, 0});
    ASSERT_TRUE(expected);
    EXPECT_NEAR(camera().zoom, expected->zoom, 1e-9);
    EXPECT_NEAR(camera().centre.latitude, expected->centre.latitude, 1e-9);
    EXPECT_NEAR(camera().centre.longitude, expected->centre.longitude, 1e-9);
    EXPECT_TRUE(layer.hull().empty());
    // Once the flight settles, the camera is at the fit and the new list and index are in place.
    EXPECT_EQ(layer.markers(), newcomers.get());
    EXPECT_EQ(layer.index().markers().size(), far.size());
    // Far from here: nothing of the triangle stays on the screen.
    EXPECT_TRUE(placed().empty());
}

TEST_F(ClusterLayerTest, MarkersWithoutAPlaceOnTheMapAreLeftOut) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // NaN, latitude 95, longitude 200 and the infinities are left out, so the index keeps two of
    // the seven positions.
    const std::vector<LatLng> positions{{60.17, 24.94}, {nan, 24.9},  {95, 24.9},    {60.1, 200},
                                        {60.1, inf},    {-inf, 24.9}, {60.17, 24.96}};
    show(positions, {{60.17, 24.95}, 14, 0});
    EXPECT_EQ(layer.index().markers().size(), 2u);
    // listMarker maps index marker 1 back to list position 6. The ids placed reports are list
    // positions, here 0 and 6.
    EXPECT_EQ(layer.listMarker(1), 6);
    const auto markers = placed(Kind::Marker);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(std::min(markers[0].id, markers[1].id), 0);
    EXPECT_EQ(std::max(markers[0].id, markers[1].id), 6);
    // Paints once with the left-out positions still in the list.
    render();
}

TEST_F(ClusterLayerTest, ZoomingInSplitsOutOfTheBadgeAndZoomingOutMergesIntoIt) {
    const std::vector<LatLng> two{kTriangle[0], kTriangle[1]};
    show(two, {centreOf(two), 9, 0});
    // The badge stands at the middle of the two, where the camera looks.
    const QPointF badge(kSize.width() / 2.0, kSize.height() / 2.0);
    EXPECT_NEAR(distance(placed(Kind::Badge).at(0).screen, badge), 0, 1e-6);

    // At the start of the zoom-in, the markers stand on the badge at opacity 0 with the badge
    // whole. After settling, each marker is at its own screen point and the badge is gone.
    view.controller().setCamera({centreOf(two), 11, 0});
    ASSERT_TRUE(layer.isAnimating());
    // At the start the markers stand at the badge, unseen, and the badge is still whole.
    for (const auto& marker : placed(Kind::Marker)) {
        EXPECT_NEAR(distance(marker.screen, badge), 0, 1e-6);
        EXPECT_DOUBLE_EQ(marker.opacity, 0);
    }
    EXPECT_DOUBLE_EQ(placed(Kind::Badge).at(0).opacity, 1);
    settle();
    ASSERT_EQ(placed(Kind::Marker).size(), 2u);
    EXPECT_TRUE(placed(Kind::Badge).empty());
    const auto& viewport = view.controller().viewport();
    EXPECT_NEAR(distance(placed(Kind::Marker)[0].screen, *viewport.latLngToScreen(two[0])), 0,
                1e-6);

    // Zooming back out runs the other way: the badge starts at opacity 0 and the markers start at
    // full opacity, ending in a single badge.
    view.controller().setCamera({centreOf(two), 9, 0});
    ASSERT_TRUE(layer.isAnimating());
    EXPECT_DOUBLE_EQ(placed(Kind::Badge).at(0).opacity, 0);
    for (const auto& marker : placed(Kind::Marker))
        EXPECT_DOUBLE_EQ(marker.opacity, 1);
    settle();
    EXPECT_TRUE(placed(Kind::Marker).empty());
    EXPECT_EQ(placed(Kind::Badge).size(), 1u);
}

}  // namespace
}  // namespace mapview
