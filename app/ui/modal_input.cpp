/*
 * While a predicate supplied by the caller holds, an event filter on the whole application turns
 * Escape in the modal part's window into a call to dismiss. It also swallows keys, shortcuts,
 * presses, the wheel and context menus aimed at widgets of that window outside the modal part.
 * Events of other windows pass through, and so do moves and releases. focusNextWithin works on its
 * own: it walks the window's focus chain so that Tab never leaves the modal widget.
 */
#include "app/ui/modal_input.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QShortcut>
#include <QWidget>

ModalInputGuard::ModalInputGuard(QWidget* modal, std::function<bool()> isActive,
                                 std::function<void()> dismiss)
    : mModal(modal), mIsActive(std::move(isActive)), mDismiss(std::move(dismiss)) {
    // A filter on qApp sees each object's events before the object does, so it also catches
    // window-level shortcuts that a filter on the modal part would miss.
    qApp->installEventFilter(this);
}

bool ModalInputGuard::eventFilter(QObject* watched, QEvent* event) {
    // While inactive, every event passes untouched, and the only cost is one predicate call per
    // event.
    if (!mIsActive())
        return false;
    // Escape counts only without modifiers; Shift+Escape, for instance, is not a dismiss and goes
    // on to isBlocked.
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Escape sent to any widget of the modal part's window, inside the modal part or not,
        // dismisses and is consumed.
        if (widget != nullptr && widget->window() == mModal->window()) {
            mDismiss();
            return true;
        }
    }
    return isBlocked(watched, event);
}

bool ModalInputGuard::isBlocked(QObject* watched, const QEvent* event) const {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::ContextMenu:
            break;
        default:
            // Moves and releases finish what began before the modal part opened.
            return false;
    }
    // The widget that owns the receiver: a shortcut's or an action's parent.
    QObject* owner = watched;
    // Shortcuts and actions are not widgets, so their parent widget decides whether they are
    // inside the modal part.
    if (qobject_cast<QShortcut*>(watched) != nullptr || qobject_cast<QAction*>(watched) != nullptr)
        owner = watched->parent();
    auto* widget = qobject_cast<QWidget*>(owner);
    if (widget == nullptr || widget->window() != mModal->window())
        return false;  // another window, or no widget at all
    // The modal part and all of its descendants keep their input; every other widget of the same
    // window is refused.
    return widget != mModal && !mModal->isAncestorOf(widget);
}

bool ModalInputGuard::focusNextWithin(QWidget* modal, bool next) {
    QWidget* start = modal->window()->focusWidget();
    // If the focus is outside the modal part, or nowhere, the walk starts at the modal widget
    // itself.
    if (start == nullptr || !modal->isAncestorOf(start))
        start = modal;
    QWidget* candidate = start;
    do {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        // A candidate must lie inside the modal part, be visible and enabled, and accept Tab
        // focus; a widget with only ClickFocus is passed over.
        if (modal->isAncestorOf(candidate) && candidate->isVisible() && candidate->isEnabled() &&
            (candidate->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (candidate != start);
    // True even when nothing qualified, so Tab is still swallowed and cannot move the focus out of
    // the modal part.
    return true;  // nothing else to take it: the focus stays where it is
}
