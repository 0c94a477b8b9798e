#pragma once

// Keeps the input of a window away from everything but its modal part (a dialog, the side
// drawer). Keys and shortcuts go to whatever has the focus or to the window; only a filter of the
// whole application sees them all before anything behind the modal part can act on them.

#include <QObject>
#include <functional>

class QWidget;

class ModalInputGuard final : public QObject {
    Q_DISABLE_COPY_MOVE(ModalInputGuard)

public:
    // While `isActive` says so, nothing of `modal`'s window outside `modal` takes keys,
    // shortcuts, presses, the wheel or a context menu, and Escape calls `dismiss`.
    ModalInputGuard(QWidget* modal, std::function<bool()> isActive, std::function<void()> dismiss);

    // Tab and Backtab within `modal`: along the window's focus chain to the next widget of it that
    // takes Tab focus; the chain is a ring, so Tab wraps round. True: the key is taken.
    static bool focusNextWithin(QWidget* modal, bool next);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Input that `watched` must not take.
    [[nodiscard]] bool isBlocked(QObject* watched, const QEvent* event) const;

    QWidget* mModal;
    std::function<bool()> mIsActive;
    std::function<void()> mDismiss;
};
