// One frame of a cluster layer: which item a point hits (badges as circles, markers as turned
// boxes with a face, layers before order of adding) and what the frame paints.

#include "mapview/cluster_frame.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "tests/mapview/image_difference.h"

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

}  // namespace
}  // namespace mapview
