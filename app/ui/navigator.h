#pragma once

// A window's navigation stack: pages (map screens) on top of one another, the topmost shown and
// filling the navigator, and modal dialogs above them. Pages are opened by route name.

#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

#include "app/ui/dialog_overlay.h"

class QStackedLayout;

class Navigator final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Navigator)

public:
    using RouteBuilder = std::function<QWidget*(QWidget* context)>;

    explicit Navigator(std::map<QString, RouteBuilder> routes, QWidget* parent = nullptr);

    // The navigator that holds `context`, or null.
    [[nodiscard]] static Navigator* of(const QWidget* context);

    // Builds the page of a route and puts it on top; false for a name with no route.
    bool pushNamed(const QString& name);
    void push(QWidget* page);
    // Opens a modal dialog over the whole navigator, above every page and earlier dialog.
    DialogOverlay* showDialog(DialogOverlay::Builder builder);
    // Removes the topmost entry: the newest dialog if one is open, else the topmost page (the
    // last page stays).
    void pop();

    [[nodiscard]] const std::vector<QWidget*>& pages() const { return mPages; }
    [[nodiscard]] QWidget* top() const { return mPages.empty() ? nullptr : mPages.back(); }
    [[nodiscard]] const std::vector<DialogOverlay*>& dialogs() const { return mDialogs; }

signals:
    void pagesChanged();

private:
    std::map<QString, RouteBuilder> mRoutes;
    QStackedLayout* mLayout;
    std::vector<QWidget*> mPages;
    std::vector<DialogOverlay*> mDialogs;
};
