// The weather panel's widgets: the measurement table above the camera pictures.

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/data/SaatietoWidget.h"
#include "app/data/settings.h"
#include "app/ui/vertical_scroller.h"
#include "app/ui/view_box.h"
#include "kvorlog/src/kvorlog_base.h"

namespace {

// A vertical scroll view that asks for what it holds: a box it is bounded to, else all of its
// content (QScrollArea would cap its wish at a few dozen lines). The dialog that shows the panel
// takes the size of the panel and narrows it to the space there is.
class ContentScroller final : public QScrollArea {
public:
    [[nodiscard]] QSize sizeHint() const override {
        const QSize box = maximumSize();
        if (box.width() < QWIDGETSIZE_MAX && box.height() < QWIDGETSIZE_MAX)
            return box;
        QSize hint = widget() != nullptr ? widget()->sizeHint() : QSize(0, 0);
        const int frame = 2 * frameWidth();
        hint += QSize(frame + verticalScrollBar()->sizeHint().width(), frame);
        return hint.boundedTo(box);
    }
};

}  // namespace

QWidget* SaatietoWidget::build(QWidget* context) const {
    Settings& settings = Settings::of(context);
    settings.update(context);
    traceMe("[Säätieto/build] Starting...");
    // Half a panel would pass for the weather at the point: while either set is empty, only
    // the notice shows.
    if (!mStation || !mCameraStation) {
        auto* notice = new QLabel(QObject::tr("No weather data yet."));
        notice->setObjectName("noDataNotice");
        notice->setMargin(24);
        traceMe("[Säätieto/build] ends...");
        return notice;
    }
    const View table = mStation->generate_widget(context, settings.stationPanelSize);
    const View pictures = mCameraStation->generate_widget(context, settings.cameraPanelSize);
    traceMe("[Säätieto/build] Got widgets...");

    QWidget* cameraPart = pictures();
    if (!settings.isMobile) {
        traceMe("[Säätieto/build] Addin trafi widget to scroller ..");
        QScrollArea* own = verticalScroller(cameraPart, new ContentScroller);
        own->setObjectName("cameraPartScroller");
        boundToBox(own, cameraPart->maximumSize());
        cameraPart = own;
    }

    auto* column = new QWidget;
    column->setObjectName("saatietoColumn");
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without an alignment a part takes the width offered up to its own and stands centred.
    layout->addWidget(table());
    layout->addWidget(cameraPart);

    QWidget* result = column;
    if (settings.isMobile) {
        traceMe("Adding whole sää widget to scroller...");
        auto* box = new QWidget;
        box->setObjectName("saatietoMobileBox");
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        boxLayout->addWidget(verticalScroller(column));
        result = box;
    }
    traceMe("[Säätieto/build] ends...");
    return result;
}
