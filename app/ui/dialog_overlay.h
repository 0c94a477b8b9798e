#pragma once

// A modal dialog over the whole window: a dimmed barrier that takes all input and closes the
// dialog when pressed, and the dialog's own widgets, made by its builder when it opens and again
// whenever the window is resized. While it is the topmost dialog, nothing behind it takes keyboard
// or mouse input (shortcuts included): focus moves onto its "X" button, Tab stays inside it,
// Escape closes it as "X" does, and closing gives the focus back to where it was.

#include <QFrame>
#include <QMargins>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/ui/modal_input.h"

// The dialog's box: white, rounded, and it keeps presses inside it from reaching the barrier.
class DialogBox final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DialogBox)

public:
    // Standard inset from the window edges and minimum width of a dialog box.
    static constexpr int kInsetHorizontal = 40;
    static constexpr int kInsetVertical = 24;
    static constexpr int kMinimumWidth = 280;

    // A desktop alert box: the content padded, its actions in a row of their own below, at the
    // right, with a small padding of their own.
    static constexpr QMargins kAlertContentPadding{24, 20, 24, 24};
    static constexpr int kAlertActionsPadding = 8;

    explicit DialogBox(QWidget* parent = nullptr);

    // The text button "X" that closes the dialog of `dialogContext` (pops the topmost entry).
    [[nodiscard]] static QPushButton* makeCloseButton(QWidget* dialogContext);
    // An alert box holding `content` whose one action is "X".
    [[nodiscard]] static DialogBox* makeAlert(QWidget* content, QWidget* dialogContext);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class DialogOverlay final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DialogOverlay)

public:
    // Makes the dialog's widgets; `dialogContext` is the dialog's own place (closing through it
    // pops this entry). Its top-level widget is placed by the builder's layout within the overlay.
    using Builder = std::function<QWidget*(QWidget* dialogContext)>;

    DialogOverlay(Builder builder, QWidget* parent);
    ~DialogOverlay() override;

    [[nodiscard]] QWidget* content() const { return mContent; }

signals:
    // A press on the barrier, or Escape: the navigator pops this entry.
    void dismissRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void focusCloseButton();
    // Visible, and no later dialog of the same parent stands above it.
    [[nodiscard]] bool isTopmost() const;

    Builder mBuilder;
    QPointer<QWidget> mContent;
    // Where the focus was when the dialog opened; it goes back there on close.
    QPointer<QWidget> mFocusBefore;
    // Takes, while this is the topmost dialog, what nothing behind it may receive, and Escape.
    // Gone before the QWidget part of the dialog is torn down, which sends events of its own.
    std::unique_ptr<ModalInputGuard> mInputGuard;
};
