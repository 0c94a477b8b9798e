// The camera picture view's frames: only empty space around each picture (10 inside the frame, 5
// outside it), no line drawn, and a picture narrower than its place standing in the middle.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "app/data/settings.h"
#include "app/data/traficom.h"
#include "app/ui/camera_picture.h"
#include "app/ui/picture_cache.h"
#include "tests/support/trace_capture.h"

namespace {

const QColor kWide(0, 0, 255);
const QColor kNarrow(255, 0, 0);

QImage solid(QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

QString addressOf(const std::string& presetId) {
    return QString::fromStdString(INFO_API_URL_WEATHER_INFO_STATION() + "/" + presetId);
}

// The columns of `image` that hold `color` somewhere: [first, last], or {-1, -1}.
std::pair<int, int> columnsOf(const QImage& image, QColor color) {
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixelColor(x, y) == color) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

QRect rectIn(const QWidget* widget, const QWidget* ancestor) {
    return {widget->mapTo(ancestor, QPoint(0, 0)), widget->size()};
}

class CameraView : public testing::Test {
protected:
    void SetUp() override {
        PictureCache::shared().clear();
        // Loaded from the cache; "gone" is fetched from a closed port and fails.
        PictureCache::shared().insert(addressOf("wide"), solid({300, 80}, kWide));
        PictureCache::shared().insert(addressOf("narrow"), solid({100, 60}, kNarrow));
    }
    void TearDown() override { PictureCache::shared().clear(); }

    std::unique_ptr<TraficomCameraData> cameras() {
        TraceCapture quiet;
        return std::make_unique<TraficomCameraData>(Json::array(
            {{{"id", "C1"},
              {"geometry", {{"coordinates", {25.0, 60.0}}}},
              {"properties",
               {{"name", "vt7_Porvoo"},
                {"presets", {{{"id", "wide"}}, {{"id", "gone"}}, {{"id", "narrow"}}}}}}}}));
    }
};

TEST_F(CameraView, FramesAreEmptySpaceAroundCentredPictures) {
    struct Case {
        const char* name;
        QSize window;  // mobile below 790 wide: the view is the plain column
    };
    for (const Case& c : {Case{"desktop", {1200, 900}}, Case{"mobile", {700, 900}}}) {
        SCOPED_TRACE(c.name);
        QWidget context;
        context.resize(c.window);
        const auto set = cameras();
        TraceCapture quiet;
        std::unique_ptr<QWidget> view(
            set->entries().at(0)->generate_widget(&context, {600, 800})());
        view->resize(600, 800);
        view->show();
        const auto pictures = view->findChildren<CameraPicture*>();
        ASSERT_EQ(pictures.size(), 3);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return pictures[1]->state() == CameraPicture::State::failed; }, 30000));
        QApplication::processEvents();
        quiet.finish();

        QWidget* column = view->objectName() == "cameraColumn"
                              ? view.get()
                              : view->findChild<QWidget*>("cameraColumn");
        ASSERT_NE(column, nullptr);
        auto* title = view->findChild<QLabel*>("cameraStationName");
        std::vector<QRect> frames;
        for (CameraPicture* picture : pictures) {
            QWidget* frame = picture->parentWidget();
            ASSERT_EQ(frame->objectName(), "pictureFrame");
            const QRect inFrame = rectIn(picture, frame);
            // 10 between the frame's edge and the picture.
            EXPECT_EQ(inFrame.top(), 10);
            EXPECT_EQ(frame->height() - 1 - inFrame.bottom(), 10);
            EXPECT_GE(inFrame.left(), 10);
            EXPECT_GE(frame->width() - 1 - inFrame.right(), 10);
            frames.push_back(rectIn(frame, column));

            // Nothing but empty space at the frame's edges: no line around it.
            const QImage image = frame->grab().toImage();
            const QColor space = image.pixelColor(5, 5);
            for (int x = 0; x < image.width(); ++x) {
                for (int y : {0, image.height() - 1})
                    ASSERT_EQ(image.pixelColor(x, y), space) << x << "," << y;
            }
            for (int y = 0; y < image.height(); ++y) {
                for (int x : {0, image.width() - 1})
                    ASSERT_EQ(image.pixelColor(x, y), space) << x << "," << y;
            }
        }
        // 5 outside each frame: 5 under the name, 10 between two frames.
        EXPECT_EQ(frames[0].top() - rectIn(title, column).bottom() - 1, 5);
        EXPECT_EQ(frames[1].top() - frames[0].bottom() - 1, 10);
        EXPECT_EQ(frames[2].top() - frames[1].bottom() - 1, 10);
        // Every picture stands in the middle of the column.
        for (const QColor& color : {kWide, kNarrow}) {
            const QImage image = column->grab().toImage();
            const auto [first, last] = columnsOf(image, color);
            ASSERT_GE(first, 0);
            EXPECT_NEAR(first, image.width() - 1 - last, 1);
        }
    }
}

// The view scrolls only vertically, as the other views: in a box narrower than a long name and
// a picture, the name wraps and the picture is scaled down, and no horizontal bar appears.
TEST_F(CameraView, NarrowBoxScrollsOnlyVertically) {
    QWidget context;
    context.resize(1200, 900);
    const std::string name =
        "vt7_Porvoo_Kulloo ramppi itaan Helsingista tulevalle liikenteelle pohjoisen puolella";
    std::unique_ptr<TraficomCameraData> set;
    {
        TraceCapture quiet;
        set = std::make_unique<TraficomCameraData>(Json::array(
            {{{"id", "C1"},
              {"geometry", {{"coordinates", {25.0, 60.0}}}},
              {"properties",
               {{"name", name}, {"presets", {{{"id", "wide"}}, {{"id", "narrow"}}}}}}}}));
    }
    TraceCapture quiet;
    std::unique_ptr<QWidget> view(set->entries().at(0)->generate_widget(&context, {200, 150})());
    view->show();
    QApplication::processEvents();
    quiet.finish();

    auto* scroller = qobject_cast<QScrollArea*>(view.get());
    ASSERT_NE(scroller, nullptr);
    EXPECT_EQ(scroller->size(), QSize(200, 150));
    EXPECT_FALSE(scroller->horizontalScrollBar()->isVisible());
    EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(scroller->verticalScrollBar()->isVisible());
    const int visibleWidth = scroller->viewport()->width();
    EXPECT_LE(scroller->widget()->width(), visibleWidth);
    auto* title = view->findChild<QLabel*>("cameraStationName");
    EXPECT_EQ(title->text().toStdString(), name);
    EXPECT_LE(rectIn(title, scroller->viewport()).right(), visibleWidth - 1);
    for (CameraPicture* picture : view->findChildren<CameraPicture*>())
        EXPECT_LE(rectIn(picture, scroller->viewport()).right(), visibleWidth - 1);
}

// The picture keeps its own size and stands in the middle of a wider place.
TEST_F(CameraView, PictureNarrowerThanItsPlaceStandsInTheMiddle) {
    CameraPicture picture(addressOf("narrow"));
    picture.resize(400, 60);
    picture.show();
    ASSERT_EQ(picture.state(), CameraPicture::State::loaded);
    const QImage image = picture.grab().toImage();
    const auto [first, last] = columnsOf(image, kNarrow);
    EXPECT_EQ(last - first + 1, 100);
    EXPECT_NEAR(first, image.width() - 1 - last, 1);
}

}  // namespace
