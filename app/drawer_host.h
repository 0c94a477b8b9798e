#pragma once

// Shows a side drawer over its parent: the drawer panel at the left edge and a dimmed barrier over
// the rest that closes it when pressed.

#include <QPointer>
#include <QWidget>

class DrawerHost final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DrawerHost)

public:
    static constexpr int kDrawerWidth = 304;

    // Covers `parent` entirely while open.
    explicit DrawerHost(QWidget* parent);

    // Takes ownership of the drawer panel; the previous one is deleted.
    void setDrawer(QWidget* drawer);
    [[nodiscard]] QWidget* drawer() const { return mDrawer; }

    void open();
    void close();
    [[nodiscard]] bool isOpen() const { return isVisible(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fitParent();

    QPointer<QWidget> mDrawer;
};
