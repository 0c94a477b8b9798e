#pragma once

// Shows a side drawer over its parent: the drawer panel at the left edge and a dimmed barrier over
// the rest that closes it when pressed. While it is open it is as modal as a dialog: nothing
// behind it takes keys, shortcuts, presses or the wheel; the focus moves into the drawer (to its
// focus proxy), Tab stays inside it, Escape closes it, and closing gives the focus back.

#include <QPointer>
#include <QWidget>
#include <memory>

#include "app/ui/modal_input.h"

class DrawerHost final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DrawerHost)

public:
    static constexpr int kDrawerWidth = 304;

    // Covers `parent` entirely while open.
    explicit DrawerHost(QWidget* parent);
    ~DrawerHost() override;

    // Takes ownership of the drawer panel; the previous one is deleted.
    void setDrawer(QWidget* drawer);
    [[nodiscard]] QWidget* drawer() const { return mDrawer; }

    void open();
    void close();
    [[nodiscard]] bool isOpen() const { return isVisible(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fitParent();
    // Open, and no dialog stands above it.
    [[nodiscard]] bool isModal() const;

    QPointer<QWidget> mDrawer;
    // Where the focus was when the drawer opened; it goes back there on close.
    QPointer<QWidget> mFocusBefore;
    // Gone before the QWidget part is torn down, which sends events of its own.
    std::unique_ptr<ModalInputGuard> mInputGuard;
};
