#pragma once

// The map screen's app bar: the drawer button at the left and a title view that each build of the
// screen replaces.

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QToolButton;

class AppBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppBar)

public:
    static constexpr int kHeight = 56;

    explicit AppBar(QWidget* parent = nullptr);

    // Takes ownership of the title view; the previous one is deleted.
    void setTitle(QWidget* title);
    [[nodiscard]] QWidget* title() const { return mTitle; }
    [[nodiscard]] QToolButton* drawerButton() const { return mDrawerButton; }

signals:
    void drawerRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QHBoxLayout* mLayout;
    QToolButton* mDrawerButton;
    QPointer<QWidget> mTitle;
};
