/*
 * Tests the card that a measurement station builds for its readings: generate_widget traces its
 * steps and returns a View, a callable that builds a new card on each call and makes no widgets
 * until it is called. The size of the context window picks the layout, so a 400x800 window gives
 * one entry per row and a 1280x800 window gives entries in pairs. The helpers read a card back
 * through the object names of its parts: rows named "dataRow", pairs named "pairRow", and the
 * "name", "value" and "unit" labels in each row. TraceCapture keeps the construction trace out of
 * the output and, where checked, holds its lines.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/data/IlmatieteenlaitosData.h"
#include "app/data/settings.h"
#include "tests/support/trace_capture.h"

namespace {

using Messages = std::vector<std::string>;

// Wraps the given text in a document with location [24.96, 60.2] for the station "Kumpula". The
// text must be bare members with no leading comma, or empty braces-free JSON will not parse.
std::unique_ptr<IlmatieteenlaitosMeasurementStation> station(const std::string& measurements) {
    TraceCapture quiet;
    return std::make_unique<IlmatieteenlaitosMeasurementStation>(
        "Kumpula", Json::parse(R"({"location": [24.96, 60.2],)" + measurements + "}"));
}

// The texts of one line: for each entry "name|valueunit".
std::vector<std::string> lineTexts(QWidget* line) {
    std::vector<std::string> texts;
    // For a "pairRow" this finds each of its entries; a pair with no entries gives an empty list,
    // which is how the empty last line of an even table shows up.
    for (auto* row : line->findChildren<QWidget*>("dataRow")) {
        // Gives a label's text by object name, e.g. "Air temperature" | "3.2" + "°C" becomes "Air
        // temperature|3.2°C".
        auto text = [row](const char* name) {
            return row->findChild<QLabel*>(name)->text().toStdString();
        };
        texts.push_back(text("name") + "|" + text("value") + text("unit"));
    }
    // A single row is itself the "dataRow", and findChildren does not include the widget it is
    // called on, so its own labels are read here.
    if (line->objectName() == "dataRow") {
        auto text = [line](const char* name) {
            return line->findChild<QLabel*>(name)->text().toStdString();
        };
        texts.push_back(text("name") + "|" + text("value") + text("unit"));
    }
    return texts;
}

// The table's lines below the heading and divider, each as its entries' texts.
std::vector<std::vector<std::string>> tableLines(QWidget* card) {
    auto* scroller = card->findChild<QScrollArea*>();
    std::vector<std::vector<std::string>> lines;
    // children() keeps the order in which the widgets were added, so the lines come out top to
    // bottom as the table was built.
    for (QObject* child : scroller->widget()->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget == nullptr)
            continue;
        // Only rows and pairs count; the heading, the divider and any layout objects are skipped
        // by their names or by the cast above.
        if (widget->objectName() == "dataRow" || widget->objectName() == "pairRow") {
            lines.push_back(lineTexts(widget));
        }
    }
    return lines;
}

class MeasurementTable : public testing::Test {
protected:
    // A window of the given size sets the device class and orientation of the table.
    QWidget* windowOf(int width, int height) {
        // Each call replaces the fixture's window, deleting the one before. The window is never
        // shown; only its size is read.
        mWindow = std::make_unique<QWidget>();
        mWindow->resize(width, height);
        return mWindow.get();
    }
    std::unique_ptr<QWidget> mWindow;
};

TEST_F(MeasurementTable, PortraitRowsWithDisplayUnits) {
    // The units cover the ones the table rewrites and variants that differ only in case or a
    // trailing space.
    auto kumpula = station(R"j("Air temperature": {"value": 3.2, "units": "degC"},
                              "Wind direction": {"value": 180, "units": "deg"},
                              "Cloud amount": {"value": 5, "units": "1/8"},
                              "Pressure (msl)": {"value": "NaN", "units": "hPa"},
                              "Odd": {"value": 1, "units": "DegC"},
                              "Blank": {"value": 2, "units": "degC "},
                              "Humidity": {"value": 77.0, "units": "%"})j");
    QWidget* context = windowOf(400, 800);
    TraceCapture capture;
    // The portrait window (400x800) with an offered width of 290 gives a mobile, portrait card.
    const View view = kumpula->generate_widget(context, {290, 600});
    capture.finish();
    // The trace order is fixed: orientation, device, table start, station with latitude first,
    // then the measurements as indented JSON.
    EXPECT_EQ(capture.messages()[0], "Screen orientation portrait...");
    EXPECT_EQ(capture.messages()[1], "Device: Mobile");
    EXPECT_EQ(capture.messages()[2], "Staring of get_widget_of_measurements");
    EXPECT_EQ(capture.messages()[3], "Station: Kumpula @ (60.2, 24.96)");
    EXPECT_EQ(capture.messages()[4].substr(0, 21), "{\n  \"Air temperature\"");

    // Calling the view builds the card; the unique_ptr owns and deletes it.
    std::unique_ptr<QWidget> card(view());
    EXPECT_EQ(card->findChild<QLabel*>("heading")->text(), "Kumpula");
    EXPECT_EQ(card->findChild<QLabel*>("heading")->font().pixelSize(), 13);
    EXPECT_EQ(card->findChild<QLabel*>("value")->font().pixelSize(), 10);
    EXPECT_TRUE(card->findChild<QLabel*>("value")->font().bold());
    EXPECT_NE(card->findChild<QFrame*>("divider"), nullptr);
    EXPECT_EQ(card->width(), 290);
    using Line = std::vector<std::string>;
    // The rows keep the document's order, not an alphabetical one. degC becomes °C, deg becomes °,
    // and 1/8 becomes /8, so 5 reads 5/8; NaN becomes N/A with no unit; "DegC" and "degC " stay as
    // written.
    EXPECT_EQ(tableLines(card.get()), (std::vector<Line>{{"Air temperature|3.2°C"},
                                                         {"Wind direction|180°"},
                                                         {"Cloud amount|5/8"},
                                                         {"Pressure (msl)|N/A"},
                                                         {"Odd|1DegC"},
                                                         {"Blank|2degC "},
                                                         {"Humidity|77.0%"}}));
}

TEST_F(MeasurementTable, LandscapePairsEntries) {
    using Line = std::vector<std::string>;
    struct Case {
        const char* name;
        std::string measurements;
        std::vector<Line> lines;
    };
    // Entries are paired two per line: five entries end in a single entry, four end in an empty
    // pair line, and a value that is not an object still shows as one entry with no unit.
    const std::vector<Case> cases = {
        {"Five",
         R"("A": {"value": 1, "units": "m"}, "B": {"value": 2, "units": "m"},
            "C": {"value": 3, "units": "m"}, "D": {"value": 4, "units": "m"},
            "E": {"value": 5, "units": "m"})",
         {{"A|1m", "B|2m"}, {"C|3m", "D|4m"}, {"E|5m"}}},
        {"Four",
         R"("A": {"value": 1, "units": "m"}, "B": {"value": 2, "units": "m"},
            "C": {"value": 3, "units": "m"}, "D": {"value": 4, "units": "m"})",
         {{"A|1m", "B|2m"}, {"C|3m", "D|4m"}, {}}},
        {"OneNotAnObject", R"("x": 0)", {{"x|0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = station(c.measurements);
        QWidget* context = windowOf(1280, 800);
        TraceCapture quiet;
        std::unique_ptr<QWidget> card(s->generate_widget(context, {1280, 250})());
        quiet.finish();
        // In landscape the card takes the full offered width of 1280, with larger fonts than in
        // portrait: 20 px for the heading and 17 px for the names.
        EXPECT_EQ(card->width(), 1280);
        EXPECT_EQ(card->findChild<QLabel*>("heading")->font().pixelSize(), 20);
        EXPECT_EQ(card->findChild<QLabel*>("name")->font().pixelSize(), 17);
        EXPECT_EQ(tableLines(card.get()), c.lines);
    }
}

// The empty last line of an even table shows nothing and takes no space: the table ends where
// its last entry does.
TEST_F(MeasurementTable, EmptyLastLineTakesNoSpace) {
    // Each case's members start with a comma because they follow the location member directly;
    // "None" leaves only the location.
    struct Case {
        const char* name;
        std::string measurements;
    };
    const std::vector<Case> cases = {
        {"Two", R"(, "A": {"value": 1, "units": "m"}, "B": {"value": 2, "units": "m"})"},
        {"None", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<IlmatieteenlaitosMeasurementStation> s;
        {
            TraceCapture quiet;
            s = std::make_unique<IlmatieteenlaitosMeasurementStation>(
                "Kumpula", Json::parse(R"({"location": [24.96, 60.2])" + c.measurements + "}"));
        }
        QWidget* context = windowOf(1280, 800);
        TraceCapture quiet;
        std::unique_ptr<QWidget> card(s->generate_widget(context, {1280, 250})());
        quiet.finish();
        // The card is shown and events are processed so that the layout sets real geometry before
        // it is measured.
        card->show();
        QApplication::processEvents();
        QWidget* column = card->findChild<QScrollArea*>()->widget();
        // The lowest of what the column shows: the last entry, or the divider.
        int bottom = -1;
        for (QWidget* child : column->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Hidden or zero-height children, such as the empty last pair line, are left out of
            // the lowest edge.
            if (child->isVisible() && child->height() > 0)
                bottom = std::max(bottom, child->geometry().bottom());
        }
        ASSERT_GE(bottom, 0);
        // QRect::bottom() is top + height − 1, hence the + 1. An entry at y 100 and 20 px high
        // gives 119, and with an 8 px bottom margin the hint must be 128, so the empty line adds
        // neither height nor spacing.
        EXPECT_EQ(column->sizeHint().height(),
                  bottom + 1 + column->layout()->contentsMargins().bottom());
    }
}

TEST_F(MeasurementTable, NoMeasurementsShowsHeadingAndDivider) {
    TraceCapture quiet;
    // A station whose document holds only a location has no entries at all.
    auto bare = std::make_unique<IlmatieteenlaitosMeasurementStation>(
        "Bare", Json::parse(R"({"location": [25, 60]})"));
    // Each windowOf call replaces the window, so each card is built while its own window still
    // exists.
    std::unique_ptr<QWidget> portrait(bare->generate_widget(windowOf(400, 800), {290, 600})());
    std::unique_ptr<QWidget> landscape(bare->generate_widget(windowOf(1280, 800), {1280, 250})());
    quiet.finish();
    EXPECT_TRUE(tableLines(portrait.get()).empty());
    // Zero entries count as even, so landscape still gives one empty pair line while portrait
    // gives no rows.
    EXPECT_EQ(tableLines(landscape.get()), (std::vector<std::vector<std::string>>{{}}));
    EXPECT_EQ(landscape->findChild<QLabel*>("heading")->text(), "Bare");
}

// The heading stands centred over the table and the divider spans it, with rows or without.
TEST_F(MeasurementTable, HeadingCentredAndDividerAcrossTheTable) {
    struct Case {
        const char* name;
        std::string measurements;
        QSize window;
        int width;
    };
    const std::vector<Case> cases = {
        {"PortraitNoRows", "", {400, 800}, 290},
        {"PortraitRows", R"(, "A": {"value": 1, "units": "m"})", {400, 800}, 290},
        {"LandscapeNoRows", "", {1280, 800}, 1280},
        {"LandscapeRows", R"(, "A": {"value": 1, "units": "m"})", {1280, 800}, 1280},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceCapture quiet;
        auto s = std::make_unique<IlmatieteenlaitosMeasurementStation>(
            "Bare", Json::parse(R"({"location": [25, 60])" + c.measurements + "}"));
        std::unique_ptr<QWidget> card(s->generate_widget(
            windowOf(c.window.width(), c.window.height()), QSizeF(c.width, 600))());
        quiet.finish();
        card->show();
        QApplication::processEvents();
        auto* heading = card->findChild<QLabel*>("heading");
        auto* divider = card->findChild<QFrame*>("divider");
        QWidget* column = card->findChild<QScrollArea*>()->widget();
        ASSERT_EQ(card->width(), c.width);
        // The heading's rectangle is mapped into the column's coordinates so its centre can be
        // compared with the column's middle, allowing 1 px for rounding.
        const QRect headingRect(heading->mapTo(column, QPoint(0, 0)), heading->size());
        EXPECT_NEAR(headingRect.center().x(), column->width() / 2.0, 1);
        // The divider must span the column less the margins; the left margin stands for both
        // sides.
        EXPECT_GE(divider->width(),
                  column->width() - 2 * column->layout()->contentsMargins().left());
    }
}

// A dialog narrower than the window narrows the table to the space it offers, never wider.
TEST_F(MeasurementTable, NarrowedToTheSpaceOfferedNeverWidened) {
    auto s = station(R"("A": {"value": 1, "units": "m"})");
    TraceCapture quiet;
    // The view is made once and called for each offered width, which shows that one View can build
    // several cards.
    const View view = s->generate_widget(windowOf(1280, 800), {1280, 250});
    quiet.finish();
    for (const int offered : {600, 2000}) {
        SCOPED_TRACE(offered);
        QWidget parent;
        auto* layout = new QVBoxLayout(&parent);
        layout->setContentsMargins(0, 0, 0, 0);
        // The card goes into a layout with no margins, so its width is exactly what the parent
        // gives it; it is deleted with the parent at the end of each pass.
        QWidget* card = view();
        layout->addWidget(card);
        parent.resize(offered, 400);
        parent.show();
        QApplication::processEvents();
        // The offered width caps the card and the card's own width of 1280 caps the offer: 600
        // gives 600 and 2000 gives 1280.
        EXPECT_EQ(card->width(), std::min(offered, 1280));
    }
}

TEST_F(MeasurementTable, MakingTheViewMakesNoWidgets) {
    auto s = station(R"("A": {"value": 1, "units": "m"})");
    QWidget* context = windowOf(1280, 800);
    // The context's descendants are counted before and after, so any widget built while making the
    // view would show up as a difference.
    const int before = context->findChildren<QWidget*>().size();
    TraceCapture quiet;
    const View view = s->generate_widget(context, {1280, 250});
    quiet.finish();
    EXPECT_EQ(context->findChildren<QWidget*>().size(), before);
    // A non-empty View proves a card can still be built later.
    EXPECT_TRUE(static_cast<bool>(view));
}

}  // namespace

namespace {

// A road station of the live feed: its readings, then the forecast of its road.
TEST_F(MeasurementTable, RoadStationShowsItsWarningAmountsTrendAndForecast) {
    // Strings with empty units show as they are, NaN with °C becomes N/A, and °C/h and mm are left
    // unchanged, all in the document's order.
    auto road = station(R"j("Observed": {"value": "17.12. 10:05", "units": ""},
        "Road surface temperature": {"value": "NaN", "units": "°C"},
        "Road surface temperature trend": {"value": -0.6, "units": "°C/h"},
        "Road condition": {"value": "Ice", "units": ""},
        "Warning": {"value": "Alarm", "units": ""},
        "Water on the road": {"value": 0.04, "units": "mm"},
        "Form of precipitation": {"value": "Freezing drizzle", "units": ""},
        "Road condition in 2 h": {"value": "Normal", "units": ""},
        "Road temperature in 6 h": {"value": "NaN", "units": "°C"})j");
    QWidget* context = windowOf(400, 800);
    TraceCapture quiet;
    std::unique_ptr<QWidget> card(road->generate_widget(context, {290, 600})());
    quiet.finish();
    using Line = std::vector<std::string>;
    EXPECT_EQ(tableLines(card.get()),
              (std::vector<Line>{{"Observed|17.12. 10:05"},
                                 {"Road surface temperature|N/A"},
                                 {"Road surface temperature trend|-0.6°C/h"},
                                 {"Road condition|Ice"},
                                 {"Warning|Alarm"},
                                 {"Water on the road|0.04mm"},
                                 {"Form of precipitation|Freezing drizzle"},
                                 {"Road condition in 2 h|Normal"},
                                 {"Road temperature in 6 h|N/A"}}));
}

}  // namespace
