/*
 * Checks that an ExpandableDialog, made from a marker face and a content factory, builds no
 * content until tapped, then pushes a dialog overlay onto the window's Navigator. The overlay is
 * closed by its "X" button or by a press outside the box, and is rebuilt when the window is
 * resized. Window gives each test a Navigator holding one page. labelDialog counts factory calls
 * through a caller-owned int, so a test can tell when content was made.
 */
#include "app/ui/ExpandableDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/dialog_overlay.h"
#include "app/ui/navigator.h"
#include "tests/support/trace_capture.h"

namespace {

using Messages = std::vector<std::string>;

// A window with a navigation stack holding one plain page.
struct Window {
    // The navigator is sized by hand to the window, so a dialog overlay covers the whole window
    // and a later resize of the window must resize the navigator too.
    Window() {
        window.resize(1000, 700);
        navigator = new Navigator({}, &window);
        navigator->resize(window.size());
        page = new QWidget;
        // One page is pushed so tests can check that closing a dialog leaves that page on the
        // stack.
        navigator->push(page);
        window.show();
    }
    QWidget window;
    Navigator* navigator;
    QWidget* page;
};

// The factory captures the pointer, so `made` must outlive the dialog. Each call increments it and
// returns a label named "content" for tests to find.
ExpandableDialog labelDialog(int* made) {
    return ExpandableDialog(MarkerFace{QString(QChar(0xE0C8)), 50, QColor(0xFF1E451F)}, [made] {
        ++*made;
        auto* label = new QLabel("station view");
        label->setObjectName("content");
        return label;
    });
}

TEST(ExpandableDialog, FaceStandsTopLeftInItsBox) {
    const MarkerFace face{QString(QChar(0xE3B0)), 50, QColor(0xFF1E451F)};
    // A size of 50 gives a 50 by 50 square whose top-left corner is the box's origin.
    EXPECT_EQ(face.rectInBox(), QRectF(0, 0, 50, 50));
}

TEST(ExpandableDialog, TapOpensDialogWithContentAndCloseButton) {
    Window w;
    int made = 0;
    const ExpandableDialog dialog = labelDialog(&made);
    // The factory only runs on a tap: it has run once after one tap and twice after a resize (see
    // the resize test below).
    EXPECT_EQ(made, 0);  // making the marker makes no content widgets

    TraceCapture capture;
    dialog.onTap(w.page);
    capture.finish();
    // "showing" is traced before "Building", so the tap announces the dialog before its content is
    // made.
    EXPECT_EQ(capture.messages(), (Messages{"[ExpDialog/onTap] showing dialog...",
                                            "[ExpDialog/onTap] Building dialog to show..."}));
    ASSERT_EQ(w.navigator->dialogs().size(), 1u);
    DialogOverlay* overlay = w.navigator->dialogs().back();
    EXPECT_EQ(made, 1);
    EXPECT_NE(overlay->findChild<QLabel*>("content"), nullptr);
    EXPECT_NE(overlay->findChild<DialogBox*>(), nullptr);

    // A press inside the box keeps it open; "X" closes it.
    QTest::mouseClick(overlay->findChild<QLabel*>("content"), Qt::LeftButton);
    EXPECT_EQ(w.navigator->dialogs().size(), 1u);
    auto* close = overlay->findChild<QPushButton*>("closeDialog");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), "X");
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(w.navigator->dialogs().empty());
    EXPECT_EQ(w.navigator->pages().size(), 1u);  // the page underneath stays
}

TEST(ExpandableDialog, PressOnBarrierCloses) {
    Window w;
    int made = 0;
    TraceCapture quiet;
    labelDialog(&made).onTap(w.page);
    QApplication::processEvents();
    DialogOverlay* overlay = w.navigator->dialogs().back();
    // (5, height - 5) is near the overlay's bottom-left corner, outside the centred box, so the
    // press falls on the barrier.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, overlay->height() - 5));
    EXPECT_TRUE(w.navigator->dialogs().empty());
}

TEST(ExpandableDialog, WindowResizeRebuildsDialog) {
    Window w;
    int made = 0;
    TraceCapture capture;
    labelDialog(&made).onTap(w.page);
    // Both are resized because Window sizes the navigator by hand.
    w.window.resize(700, 900);
    w.navigator->resize(700, 900);
    QApplication::processEvents();
    capture.finish();
    // One build from the tap plus one rebuild after the resize gives 2 calls to the factory, and
    // the rebuild's trace line comes last.
    EXPECT_EQ(made, 2);
    EXPECT_EQ(capture.messages().back(), "[ExpDialog/onTap] Building dialog to show...");
}

}  // namespace
