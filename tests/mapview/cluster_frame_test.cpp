// One frame of a cluster layer: which item a point hits (badges as circles, markers as turned
// boxes with a face, layers before order of adding) and what the frame paints.

#include "mapview/cluster_frame.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <memory>

#include "mapview/map_layer.h"
#include "mapview/map_view.h"
#include "tests/mapview/image_difference.h"
#include "tests/mapview/map_window.h"

namespace mapview {
namespace {

using Kind = ClusterFrame::Placed::Kind;
using Layer = ClusterFrame::Layer;
constexpr QRgb kFaceColor = 0xFF803000;
constexpr QRgb kBadgeColor = 0xFF2196F3;

// Faces are 50 x 50 squares at the top-left of the box.
class SquareFaces final : public ClusterMarkers {
public:
    int markerCount() const override { return 10; }
    LatLng markerPosition(int) const override { return {}; }
    QRectF faceRect(int) const override { return {0, 0, 50, 50}; }
    void paintFace(QPainter& painter, int, QPointF boxTopLeft) const override {
        painter.fillRect(QRectF(boxTopLeft, QSizeF(50, 50)), QColor::fromRgba(kFaceColor));
    }
    void tapFace(int, QWidget*) const override {}
    QColor badgeColor() const override { return QColor::fromRgba(kBadgeColor); }
};

QPointF turned(QPointF offset, double bearingDegrees) {
    return QTransform().rotate(bearingDegrees).map(offset);
}

// A marker; a badge over its box, added before it; a badge on its own; a badge that has faded out;
// a fanned-out marker whose box reaches the centre of the faded badge of its cluster.
ClusterFrame sampleFrame() {
    ClusterFrame frame;
    frame.add({Kind::Badge, 7, 5, {120, 100}, 1}, Layer::Badges);
    frame.add({Kind::Badge, 6, 2, {250, 60}, 1}, Layer::Badges);
    frame.add({Kind::Marker, 3, 1, {100, 100}, 1}, Layer::Markers);
    frame.add({Kind::Badge, 8, 2, {100, 250}, 0}, Layer::Badges);
    frame.add({Kind::FannedMarker, 4, 1, {340, 200}, 1}, Layer::FannedMarkers);
    frame.add({Kind::Badge, 9, 3, {300, 200}, 0.3}, Layer::FanCentre);
    return frame;
}

TEST(ClusterFrame, PointHitsTheTopmostItemThatShowsThere) {
    const SquareFaces faces;
    const ClusterFrame frame = sampleFrame();
    struct Case {
        const char* name;
        QPointF from;    // the item's centre
        QPointF offset;  // in the map's frame
        std::optional<Kind> kind;
        int id;
        bool onFace;
    };
    const Case cases[] = {
        {"face", {100, 100}, {-25, -25}, Kind::Marker, 3, true},
        {"box_outside_the_face", {100, 100}, {-15, 30}, Kind::Marker, 3, false},
        {"badge_above_the_marker_added_after_it", {120, 100}, {-12, 0}, Kind::Badge, 7, false},
        {"badge_edge", {250, 60}, {19.5, 0}, Kind::Badge, 6, false},
        {"beyond_the_badge", {250, 60}, {21, 0}, std::nullopt, 0, false},
        {"beyond_the_box", {100, 100}, {-41, 0}, std::nullopt, 0, false},
        {"faded_out_badge", {100, 250}, {0, 0}, std::nullopt, 0, false},
        {"fan_centre_above_its_markers", {300, 200}, {0, 0}, Kind::Badge, 9, false},
        {"fanned_marker", {340, 200}, {25, 0}, Kind::FannedMarker, 4, false},
    };
    for (const double bearing : {0.0, 90.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " bearing " + std::to_string(bearing));
            const auto hit = frame.hitAt(c.from + turned(c.offset, bearing), bearing, faces);
            ASSERT_EQ(hit.has_value(), c.kind.has_value());
            if (!hit)
                continue;
            EXPECT_EQ(hit->placed.kind, *c.kind);
            EXPECT_EQ(hit->placed.id, c.id);
            EXPECT_EQ(hit->onFace, c.onFace);
        }
    }
}

TEST(ClusterFrame, PaintsTheHullUnderLayersOfMarkersAndBadges) {
    const SquareFaces faces;
    const ClusterFrame frame = sampleFrame();
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    const QPolygonF hull({{180, 140}, {260, 140}, {220, 180}});
    frame.paint(painter, 0, faces, hull);
    painter.end();
    struct Case {
        const char* name;
        QPoint at;
        QRgb color;
    };
    const Case cases[] = {
        {"hull", {220, 150}, ClusterFrame::kHullColor},
        {"face", {80, 80}, kFaceColor},
        {"badge_over_the_face", {104, 104}, kBadgeColor},
        {"box_outside_the_face", {130, 130}, 0xFF000000},
        {"faded_out_badge", {100, 265}, 0xFF000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(image.pixel(c.at), c.color);
    }
    // The count in white on the badge.
    int white = 0;
    for (int y = -8; y <= 8; ++y) {
        for (int x = -8; x <= 8; ++x)
            white += qRed(image.pixel(QPoint(120 + x, 100 + y))) > 200;
    }
    EXPECT_GT(white, 5);
    // The faded badge of the fan shows its colour at 30 % over the fanned marker's face.
    const QRgb mixed = image.pixel(310, 190);
    EXPECT_NE(mixed, kFaceColor);
    EXPECT_GT(qBlue(mixed), 0);
}

// Faces with text, as the application's are: text under an opacity is what the frame draws
// aside before blending.
class TextFaces final : public ClusterMarkers {
public:
    int markerCount() const override { return 10; }
    LatLng markerPosition(int) const override { return {}; }
    QRectF faceRect(int) const override { return {10, 10, 60, 60}; }
    void paintFace(QPainter& painter, int, QPointF boxTopLeft) const override {
        QFont font;
        font.setPixelSize(40);
        painter.setFont(font);
        painter.setPen(QColor::fromRgba(kFaceColor));
        painter.drawText(faceRect(0).translated(boxTopLeft), Qt::AlignCenter, QStringLiteral("W"));
    }
    void tapFace(int, QWidget*) const override {}
    QColor badgeColor() const override { return QColor::fromRgba(kBadgeColor); }
};

// A half-faded marker or badge looks as if drawn under the painter's opacity.
TEST(ClusterFrame, FadedItemsLookAsDrawnUnderTheOpacity) {
    const TextFaces faces;
    const double kOpacity = 0.45;
    const struct {
        const char* name;
        Kind kind;
        double bearing;
        int largestDifference;  // of a colour channel
    } cases[] = {
        {"marker", Kind::Marker, 0, 2},
        {"badge", Kind::Badge, 0, 2},
        {"turned_marker", Kind::Marker, 30, 2},
        {"turned_badge", Kind::Badge, -75, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClusterFrame frame;
        const QPointF at(100.3, 80.6);
        frame.add({c.kind, 1, 12, at, kOpacity}, Layer::Markers);
        QImage image(200, 160, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QImage expected = image;
        {
            QPainter painter(&image);
            frame.paint(painter, c.bearing, faces, {});
        }
        {
            // Drawn directly, as a frame of opaque items draws them.
            ClusterFrame opaque;
            opaque.add({c.kind, 1, 12, at, 1}, Layer::Markers);
            QImage item(image.size(), QImage::Format_ARGB32_Premultiplied);
            item.fill(Qt::transparent);
            QPainter itemPainter(&item);
            opaque.paint(itemPainter, c.bearing, faces, {});
            itemPainter.end();
            QPainter painter(&expected);
            painter.setOpacity(kOpacity);
            painter.drawImage(0, 0, item);
        }
        QImage white = image;
        white.fill(Qt::white);
        EXPECT_GT(testing::difference(expected, white).pixels, 100);
        EXPECT_LE(testing::difference(image, expected).largest, c.largestDifference);
    }
}

// One frame of items painted over the map, as a cluster layer paints its frame; the items turn
// with the map.
class FrameLayer final : public MapLayer {
public:
    void paint(QPainter& painter, const MapViewport& viewport) override {
        frame.paint(painter, viewport.camera().bearingDegrees, faces, {});
    }

    ClusterFrame frame;
    TextFaces faces;
};

// Where the pixels that differ from the map's background lie, weighed by how much they differ.
QPointF centreOfDifference(const QImage& image) {
    const QRgb background = MapView::kBackground;
    double sum = 0;
    QPointF weighted;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const double d = std::abs(qRed(p) - qRed(background)) +
                             std::abs(qGreen(p) - qGreen(background)) +
                             std::abs(qBlue(p) - qBlue(background));
            sum += d;
            weighted += QPointF(x + 0.5, y + 0.5) * d;
        }
    }
    return sum > 0 ? weighted / sum : QPointF(-1, -1);
}

struct WindowCase {
    std::string name;
    QPoint offset;     // of the map in its window
    qreal pixelRatio;  // 0: as the window shows it on screen
    double bearing;
    Kind kind;
    friend void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.name; }
};

std::vector<WindowCase> windowCases() {
    std::vector<WindowCase> cases;
    for (const QPoint offset : {QPoint(0, 0), QPoint(0, 56), QPoint(30, 56)}) {
        for (const qreal ratio : {0.0, 1.0, 2.0}) {
            for (const double bearing : {0.0, 30.0}) {
                for (const Kind kind : {Kind::Badge, Kind::Marker}) {
                    cases.push_back({"at_" + std::to_string(offset.x()) + "_" +
                                         std::to_string(offset.y()) + "_" +
                                         testing::pictureName(ratio) +
                                         (bearing == 0 ? "_straight" : "_turned") +
                                         (kind == Kind::Badge ? "_badge" : "_marker"),
                                     offset, ratio, bearing, kind});
                }
            }
        }
    }
    return cases;
}

class FadedItemsInAWindow : public ::testing::TestWithParam<WindowCase> {};

// A marker or badge under an opacity lands where it stands at full opacity and where the frame
// puts it, wherever the map lies in its window and whatever the pixel ratio.
TEST_P(FadedItemsInAWindow, LandOnTheirPlace) {
    const WindowCase& c = GetParam();
    const QSize size(300, 200);
    const QPointF at(140.3, 90.6);
    MapView view(nullptr, {{}, {}, {{60.17, 24.94}, 13, c.bearing}});
    FrameLayer layer;
    view.setLayers({&layer});
    testing::MapWindow window(view, size, c.offset);
    ASSERT_TRUE(window.exposed);
    const QImage empty = window.picture(c.pixelRatio);
    const qreal ratio = empty.devicePixelRatio();

    // Where the item stands: drawn at full opacity into an image of the map's own.
    QImage bare(empty.size(), QImage::Format_ARGB32);
    bare.setDevicePixelRatio(ratio);
    bare.fill(MapView::kBackground);
    {
        ClusterFrame opaque;
        opaque.add({c.kind, 1, 12, at, 1}, Layer::Markers);
        QPainter painter(&bare);
        opaque.paint(painter, c.bearing, layer.faces, {});
    }
    const QPointF place = centreOfDifference(bare);
    ASSERT_GT(place.x(), 0);

    layer.frame.add({c.kind, 1, 12, at, 1}, Layer::Markers);
    const QImage full = window.picture(c.pixelRatio);
    for (const double opacity : {1.0, 0.8, 0.45, 0.3}) {
        SCOPED_TRACE(opacity);
        layer.frame.clear();
        layer.frame.add({c.kind, 1, 12, at, opacity}, Layer::Markers);
        const QImage faded = window.picture(c.pixelRatio);
        const QPointF landed = centreOfDifference(faded);
        EXPECT_LE(std::abs(landed.x() - place.x()), 1) << landed.x() << " " << place.x();
        EXPECT_LE(std::abs(landed.y() - place.y()), 1) << landed.y() << " " << place.y();
        // Pixel by pixel, the item at full opacity blended over the map.
        QImage expected = empty;
        {
            QImage item = full;
            item.setDevicePixelRatio(1);
            expected.setDevicePixelRatio(1);
            QPainter painter(&expected);
            painter.setOpacity(opacity);
            painter.drawImage(0, 0, item);
        }
        EXPECT_LE(testing::difference(faded, expected).largest, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Offsets, FadedItemsInAWindow, ::testing::ValuesIn(windowCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace mapview
