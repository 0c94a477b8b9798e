/*
 * Keeps a stack of pages in a QStackedLayout, with the topmost page current, and a separate stack
 * of DialogOverlay widgets above them, which pop empties first. Pages come from named route
 * builders or from push. Every change to either stack emits pagesChanged.
 */
#include "app/ui/navigator.h"

#include <QStackedLayout>

#include "kvorlog/src/kvorlog_base.h"

Navigator::Navigator(std::map<QString, RouteBuilder> routes, QWidget* parent)
    : QWidget(parent), mRoutes(std::move(routes)), mLayout(new QStackedLayout(this)) {
    mLayout->setContentsMargins(0, 0, 0, 0);
}

Navigator* Navigator::of(const QWidget* context) {
    for (const QWidget* widget = context; widget != nullptr; widget = widget->parentWidget()) {
        // The walk starts at the context itself, so passing the navigator returns it. The
        // const_cast is needed because qobject_cast takes a non-const pointer here.
        if (auto* navigator = qobject_cast<Navigator*>(const_cast<QWidget*>(widget))) {
            return navigator;
        }
    }
    return nullptr;
}

bool Navigator::pushNamed(const QString& name) {
    auto route = mRoutes.find(name);
    if (route == mRoutes.end()) {
        traceMe("Error: no route named " + name.toStdString());
        return false;
    }
    // The builder gets the navigator as its context, so the page it builds can be placed under it.
    push(route->second(this));
    return true;
}

void Navigator::push(QWidget* page) {
    // Reparenting makes the navigator own the page, so the page is deleted with it.
    page->setParent(this);
    mPages.push_back(page);
    mLayout->addWidget(page);
    mLayout->setCurrentWidget(page);
    emit pagesChanged();
}

DialogOverlay* Navigator::showDialog(DialogOverlay::Builder builder) {
    auto* dialog = new DialogOverlay(std::move(builder), this);
    mDialogs.push_back(dialog);
    connect(dialog, &DialogOverlay::dismissRequested, this, [this, dialog] {
        // Only the newest dialog may close itself; a dismiss request from a dialog lying under a
        // newer one is ignored.
        if (!mDialogs.empty() && mDialogs.back() == dialog)
            pop();
    });
    emit pagesChanged();
    return dialog;
}

void Navigator::pop() {
    if (!mDialogs.empty()) {
        DialogOverlay* dialog = mDialogs.back();
        mDialogs.pop_back();
        dialog->hide();
        // deleteLater rather than delete, because pop can run inside the dialog's own
        // dismissRequested handler.
        dialog->deleteLater();
        emit pagesChanged();
        return;
    }
    // The first page is never removed, so mPages.back() below always names a page.
    if (mPages.size() <= 1)
        return;
    QWidget* page = mPages.back();
    mPages.pop_back();
    mLayout->removeWidget(page);
    page->deleteLater();
    mLayout->setCurrentWidget(mPages.back());
    emit pagesChanged();
}
