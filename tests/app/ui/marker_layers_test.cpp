// The marker layers of the two station sets: their trace lines, faces and badge colours, and the
// two layers on a real map in a window: face taps open the station's view, the layers never share
// a badge.

#include "app/ui/marker_layers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QGlyphRun>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <algorithm>
#include <string>
#include <vector>

#include "app/data/IlmatieteenlaitosData.h"
#include "app/data/settings.h"
#include "app/data/traficom.h"
#include "app/ui/dialog_overlay.h"
#include "app/ui/navigator.h"
#include "mapview/cluster_layer.h"
#include "mapview/map_view.h"
#include "tests/support/trace_capture.h"

namespace {

using Messages = std::vector<std::string>;
using mapview::ClusterLayer;
using Kind = ClusterLayer::Placed::Kind;

Json stationDocument(int count) {
    Json document = Json::object();
    for (int i = 0; i < count; ++i) {
        document["Station " + std::to_string(i)] = {
            {"location", {24.9354 + i * 0.01, 60.1695}},
            {"Air temperature", {{"value", -3.5}, {"units", "degC"}}}};
    }
    return document;
}

Json cameraFeature(const std::string& id, const std::string& name, double lat, double lon) {
    return {{"id", id},
            {"geometry", {{"type", "Point"}, {"coordinates", {lon, lat, 0.0}}}},
            {"properties", {{"id", id}, {"name", name}, {"presets", {{{"id", id + "01"}}}}}}};
}

// The lines of the Settings updates come between, as every view updates Settings first.
Messages withoutSettingsLines(const Messages& messages) {
    Messages kept;
    for (const std::string& m : messages) {
        if (!m.starts_with("Screen orientation "))
            kept.push_back(m);
    }
    return kept;
}

std::size_t countOf(const Messages& messages, const std::string& prefix) {
    return static_cast<std::size_t>(
        std::count_if(messages.begin(), messages.end(),
                      [&](const std::string& m) { return m.starts_with(prefix); }));
}

// Both sets are built from empty input: the station set takes a JSON object and the camera set a
// JSON array. Each layer still writes its one length line, and nothing else is left once the
// Settings lines are dropped.
TEST(MarkerLayers, EmptySetsGiveLayersWithoutMarkers) {
    QWidget context;
    TraceCapture capture;
    // The context widget is what the layers read their Settings from; it is never shown.
    const auto stations = IlmatieteenlaitosData(Json::object()).get_marker_layer(&context);
    const auto cameras = TraficomCameraData(Json::array()).get_marker_layer(&context);
    // The capture is finished before any expectation reads its messages.
    capture.finish();
    EXPECT_EQ(stations->markerCount(), 0);
    EXPECT_EQ(cameras->markerCount(), 0);
    EXPECT_EQ(withoutSettingsLines(capture.messages()),
              (Messages{"get_marker_layer() theDataEntries len: 0..",
                        "get_marker_layer() theDataEntries len: 0.."}));
}

// The glyphs that `text` comes out as in the Material Icons font, whose ligatures turn an icon's
// name into its glyph.
std::vector<quint32> iconGlyphs(const QString& text) {
    // Pixel size 50 matches the face size the layer tests expect, so the glyphs compared are the
    // ones the faces draw.
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(50);
    QTextLayout layout(text, font);
    // One line is laid out so the glyph runs exist; without createLine the layout has no runs to
    // read.
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    std::vector<quint32> glyphs;
    // A text may shape into several runs, so the glyph indexes of all of them are joined in order.
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (quint32 glyph : run.glyphIndexes())
            glyphs.push_back(glyph);
    }
    return glyphs;
}

TEST(MarkerLayers, FacesAreTheIconsOfTheirNames) {
    // QFontInfo reports the family that was actually matched, so a substitute font is detected
    // here and the test is skipped rather than failed.
    if (QFontInfo(QFont(QStringLiteral("Material Icons"))).family() != "Material Icons")
        GTEST_SKIP() << "the Material Icons font is not installed";
    struct Case {
        const char* name;
        char16_t glyph;
    };
    // Each case pairs an icon name with the glyph constant the layers use for it.
    for (const Case& c : {Case{"location_on", kLocationPinGlyph}, Case{"camera", kCameraGlyph}}) {
        SCOPED_TRACE(c.name);
        const std::vector<quint32> named = iconGlyphs(QString::fromLatin1(c.name));
        ASSERT_EQ(named.size(), 1u);  // the ligature made one glyph
        // The single code point must shape to the same glyph index as the ligature of the name,
        // e.g. "camera" and kCameraGlyph.
        EXPECT_EQ(iconGlyphs(QString(QChar(c.glyph))), named);
    }
}

// With 300 stations the layer writes one length line and one marker line per station, 301 lines in
// all, while each station's table writes its own start line, 300 of them.
TEST(MarkerLayers, StationLayerMakesOneMarkerPerStationInOrderWithItsTraceLines) {
    QWidget context;
    // stationDocument(300) places stations 0.01 degrees of longitude apart, so Station 0 lies at
    // (60.1695, 24.9354) in the trace, latitude first.
    const IlmatieteenlaitosData set(stationDocument(300));
    TraceCapture capture;
    const auto layer = set.get_marker_layer(&context);
    capture.finish();
    const Messages messages = withoutSettingsLines(capture.messages());
    ASSERT_EQ(layer->markerCount(), 300);
    EXPECT_EQ(messages.front(), "get_marker_layer() theDataEntries len: 300..");
    // 301 lines of its own, besides those of each station's table.
    EXPECT_EQ(countOf(messages, "get_marker_layer() ") + countOf(messages, "Generated marker for "),
              301u);
    EXPECT_EQ(countOf(messages, "Staring of get_widget_of_measurements"), 300u);
    // Each marker line follows its station's table lines.
    const auto first = std::find(messages.begin(), messages.end(),
                                 "Generated marker for (60.1695, 24.9354) // Station 0 ..");
    ASSERT_NE(first, messages.end());
    // The first "Station: " line before that marker line must belong to Station 0, which shows a
    // station's table is traced before its marker.
    EXPECT_EQ(*std::find_if(messages.begin(), first,
                            [](const std::string& m) { return m.starts_with("Station: "); }),
              "Station: Station 0 @ (60.1695, 24.9354)");
    // The line right after Station 0's marker line starts the next station's table, so marker and
    // table lines interleave station by station.
    EXPECT_EQ(*(first + 1), "Staring of get_widget_of_measurements");

    EXPECT_EQ(layer->badgeColor(), QColor::fromRgba(0xFF2196F3));
    for (int i = 0; i < layer->markerCount(); ++i) {
        // Markers keep the order of the set's entries: marker i sits at entry i's location.
        EXPECT_EQ(layer->markers()[i].position, set.entries()[i]->location());
        const MarkerFace& face = layer->markers()[i].item.collapsedItem();
        EXPECT_EQ(face.glyph, QString(QChar(0xE0C8)));
        EXPECT_EQ(face.size, 50);
        EXPECT_EQ(face.color, QColor::fromRgba(0xFF1E451F));
        // The face rectangle is local to the marker, at the origin and 50 by 50 for every index,
        // the same size as the face.
        EXPECT_EQ(layer->faceRect(i), QRectF(0, 0, 50, 50));
    }
}

// Two camera features give two widget lines and two marker lines, with the second feature's marker
// line written last.
TEST(MarkerLayers, CameraLayerPutsEachStationsPicturesInAScrollBoxOfThePanelSize) {
    QWidget context;
    // cameraFeature takes latitude before longitude, and the trace below prints them in that same
    // order.
    const TraficomCameraData set(Json::array({cameraFeature("C1", "vt7_Porvoo", 60.39, 25.66),
                                              cameraFeature("C2", "vt4_Oulu", 65.01, 25.47)}));
    TraceCapture capture;
    const auto layer = set.get_marker_layer(&context);
    capture.finish();
    const Messages messages = withoutSettingsLines(capture.messages());
    EXPECT_EQ(messages.front(), "get_marker_layer() theDataEntries len: 2..");
    EXPECT_EQ(countOf(messages, "Creating widget for point: "), 2u);
    EXPECT_EQ(messages.back(), "Generated marker for (65.01, 25.47) // vt4_Oulu ..");
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "Generated marker for (60.39, 25.66) // vt7_Porvoo .."),
              messages.end());

    ASSERT_EQ(layer->markerCount(), 2);
    // The camera badge colour differs from the station layer's, so the two layers never share a
    // badge.
    EXPECT_EQ(layer->badgeColor(), QColor::fromRgba(0xFF044633));
    const MarkerFace& face = layer->markers()[0].item.collapsedItem();
    EXPECT_EQ(face.glyph, QString(QChar(0xE3AF)));  // "camera", not "camera_alt"
    EXPECT_EQ(face.color, QColor::fromRgba(0xFF1E451F));

    // The panel size comes from the Settings of the same context the layer was built with.
    const QSizeF panel = Settings::of(&context).cameraPanelSize;
    // content() returns a factory; calling it builds a fresh widget, which the unique_ptr deletes
    // at the end of the test.
    std::unique_ptr<QWidget> content(layer->markers()[0].item.content()());
    auto* box = qobject_cast<QScrollArea*>(content.get());
    ASSERT_NE(box, nullptr);
    // The scroll box takes exactly the panel size, with horizontal scrolling switched off so only
    // vertical scrolling remains.
    EXPECT_EQ(box->size(), panel.toSize());
    EXPECT_EQ(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_NE(box->findChild<QLabel*>("cameraStationName"), nullptr);
}

// The dialog of a camera marker scrolls in one box, whatever the device class.
TEST(MarkerLayers, CameraDialogHoldsExactlyOneScrollBox) {
    struct Case {
        const char* name;
        QSize window;
        const char* box;  // object name of the one scroll box
    };
    // The window sizes set the device class; only the mobile case names its scroll box
    // differently.
    for (const Case& c : {Case{"desktop", {1200, 900}, "cameraScroller"},
                          Case{"tablet", {900, 1000}, "cameraScroller"},
                          Case{"mobile", {700, 900}, "markerScrollBox"}}) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(c.window);
        // The navigator fills the window and carries the page the layer is built on; tapFace opens
        // its dialog through it.
        auto* navigator = new Navigator({}, &window);
        navigator->resize(window.size());
        auto* page = new QWidget;
        navigator->push(page);
        window.show();
        // The capture only keeps the trace lines of building the layer out of the output; its
        // messages are not checked.
        TraceCapture quiet;
        const auto layer =
            TraficomCameraData(Json::array({cameraFeature("C1", "vt7_Porvoo", 60.39, 25.66)}))
                .get_marker_layer(page);
        layer->tapFace(0, page);
        // One tap opens exactly one dialog, and exactly one QScrollArea is found anywhere inside
        // it.
        ASSERT_EQ(navigator->dialogs().size(), 1u);
        const auto boxes = navigator->dialogs().back()->findChildren<QScrollArea*>();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0]->objectName(), c.box);
        EXPECT_NE(boxes[0]->findChild<QLabel*>("cameraStationName"), nullptr);
    }
}

// A window with a navigation stack whose page is a map with the camera layer under the station
// layer, as the map screen stacks them.
class MarkerLayersOnMap : public ::testing::Test {
protected:
    // The map starts at (60.1695, 24.9354), the position of Station 0 and of the cameras the tests
    // place, so their markers fall inside the viewport.
    void SetUp() override {
        window.resize(900, 700);
        navigator = new Navigator({}, &window);
        navigator->resize(window.size());
        map = new mapview::MapView(nullptr, {{}, {}, {{60.1695, 24.9354}, 13, 0}});
        navigator->push(map);
        window.show();
        // The window must be exposed before the layers are set and markers placed, since placement
        // and the clicks below depend on the map's real on-screen size.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The camera layer is listed first and the station layer second, which the first test
        // checks stays so.
        map->setLayers({&cameraLayer, &stationLayer});
    }

    // Each call replaces the markers of both layers, so a case that leaves one set empty also
    // removes the marker of the case before it.
    void build(const Json& stations, const Json& cameras) {
        TraceCapture quiet;
        stationLayer.setMarkers(IlmatieteenlaitosData(stations).get_marker_layer(map));
        cameraLayer.setMarkers(TraficomCameraData(cameras).get_marker_layer(map));
    }

    std::vector<ClusterLayer::Placed> placed(const ClusterLayer& layer) {
        // Placement depends on the current viewport, so it is computed anew on each call instead
        // of being stored.
        return layer.placed(map->controller().viewport());
    }

    // The middle of a marker's face.
    QPoint faceOf(const ClusterLayer::Placed& marker) {
        // The face's top-left lies 40 px left of and above the marker's screen point, and 25 is
        // half the 50 px face; a marker at (450, 350) gives (435, 335).
        return (marker.screen + QPointF(-40 + 25, -40 + 25)).toPoint();
    }

    QWidget window;
    Navigator* navigator = nullptr;
    mapview::MapView* map = nullptr;
    ClusterLayer cameraLayer;
    ClusterLayer stationLayer;
};

TEST_F(MarkerLayersOnMap, StationAndCameraAtOnePlaceStayTwoMarkers) {
    // A station and a camera at the same coordinates each stay a single Marker in their own layer
    // instead of merging into one cluster.
    build(stationDocument(1), Json::array({cameraFeature("C1", "cam", 60.1695, 24.9354)}));
    for (const ClusterLayer* layer : {&stationLayer, &cameraLayer}) {
        const auto items = placed(*layer);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].kind, Kind::Marker);
    }
    EXPECT_EQ(map->layers(), (QList<mapview::MapLayer*>{&cameraLayer, &stationLayer}));
}

TEST_F(MarkerLayersOnMap, FaceTapOpensTheStationsViewInTheDialog) {
    struct Case {
        const char* name;
        bool camera;
        const char* shows;  // object name of a label of the station's view
        const char* text;
    };
    for (const Case& c : {Case{"station", false, "heading", "Station 0"},
                          Case{"camera", true, "cameraStationName", "vt7_Porvoo"}}) {
        SCOPED_TRACE(c.name);
        // Only one layer has a marker, far from the other's.
        build(c.camera ? Json::object() : stationDocument(1),
              c.camera ? Json::array({cameraFeature("C1", "vt7_Porvoo", 60.1695, 24.9354)})
                       : Json::array());
        const ClusterLayer& layer = c.camera ? cameraLayer : stationLayer;
        // The spy is connected before the click so that any map tap the click might cause is
        // counted.
        QSignalSpy mapTaps(map, &mapview::MapView::tapped);
        TraceCapture capture;
        QTest::mouseClick(map, Qt::LeftButton, {}, faceOf(placed(layer).at(0)));
        capture.finish();
        // Exactly one "showing dialog" line shows the tap opened one dialog, not two.
        EXPECT_EQ(countOf(capture.messages(), "[ExpDialog/onTap] showing dialog..."), 1u);
        ASSERT_EQ(navigator->dialogs().size(), 1u);
        auto* label = navigator->dialogs().back()->findChild<QLabel*>(c.shows);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), c.text);
        // The test waits until the map has no tap pending, since a tap is only reported once that
        // pending state ends; zero taps then shows the face took the click.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !map->pointerGestures().isTapPending(); }));
        EXPECT_EQ(mapTaps.count(), 0);
        // The next case again expects exactly one dialog, so popping here must leave none open.
        navigator->pop();
    }
}

}  // namespace
