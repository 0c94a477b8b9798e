// The picture view of one camera station: its name and the current picture of each preset, each
// in a frame. Making the view fetches nothing; each picture loads when it is first shown.

#include <QByteArray>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/data/settings.h"
#include "app/data/traficom.h"
#include "app/ui/camera_picture.h"
#include "app/ui/vertical_scroller.h"
#include "app/ui/view_box.h"
#include "kvorlog/src/kvorlog_base.h"

namespace {

constexpr int kFramePadding = 10;
constexpr int kFrameMargin = 5;

// An id from the server goes into the address as one path segment, encoded.
std::string pictureAddress(const std::string& presetId) {
    return INFO_API_URL_WEATHER_INFO_STATION() + "/" +
           QByteArray::fromStdString(presetId).toPercentEncoding().toStdString();
}

}  // namespace

std::string TraficomCameraStation::create_image_from(const std::string& presetId) {
    std::string address = pictureAddress(presetId);
    traceMe({"Getting image from url: ", address});
    return address;
}

View TraficomCameraStation::generate_widget(QWidget* context, QSizeF size) const {
    Settings& settings = Settings::of(context);
    settings.update(context);
    const Json& presets = get_property("presets");
    // The view's strings are made when it is shown; making them is no small part of a build.
    traceMe({"Creating widget for point: ", mStationName, " (", mStationID, ") ...."});

    std::vector<std::string> addresses;
    if (presets.is_array()) {
        for (const Json& preset : presets) {
            const Json* id = preset.is_object() && preset.contains("id") ? &preset["id"] : nullptr;
            if (id == nullptr || !id->is_string()) {
                traceMe("Error: camera station " + mStationName +
                        " has a preset without a text id: " + jsonValueText(preset));
                continue;
            }
            traceMe({"Preset: ", id->get_ref<const std::string&>()});
            addresses.push_back(create_image_from(id->get_ref<const std::string&>()));
        }
    }
    const bool plain = settings.isMobile;
    traceMe(plain ? "Returning plain child..." : "Embedding in Scrollable area...");
    const QSize box(qRound(size.width()), qRound(size.height()));

    return [name = mStationName, addresses = std::move(addresses), plain, box]() -> QWidget* {
        auto* column = new QWidget;
        column->setObjectName("cameraColumn");
        auto* items = new QVBoxLayout(column);
        items->setContentsMargins(0, 0, 0, 0);
        items->setSpacing(0);
        items->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        auto* title = new QLabel(QString::fromStdString(name));
        title->setObjectName("cameraStationName");
        title->setTextFormat(Qt::PlainText);
        // The views scroll only vertically: a long name wraps rather than widening the column.
        title->setWordWrap(true);
        title->setAlignment(Qt::AlignHCenter);
        items->addWidget(title, 0, Qt::AlignHCenter);
        for (const std::string& address : addresses) {
            // The frame is only empty space: 10 inside it, 5 outside it, nothing drawn, so a
            // picture that fails leaves just space.
            auto* place = new QWidget;
            auto* outside = new QVBoxLayout(place);
            outside->setContentsMargins(kFrameMargin, kFrameMargin, kFrameMargin, kFrameMargin);
            auto* frame = new QWidget;
            frame->setObjectName("pictureFrame");
            auto* inside = new QVBoxLayout(frame);
            inside->setContentsMargins(kFramePadding, kFramePadding, kFramePadding, kFramePadding);
            inside->addWidget(new CameraPicture(QString::fromStdString(address)));
            outside->addWidget(frame, 0, Qt::AlignHCenter);
            items->addWidget(place);
        }
        if (plain)
            return column;
        QScrollArea* scroller = verticalScroller(column);
        scroller->setObjectName("cameraScroller");
        boundToBox(scroller, box);
        return scroller;
    };
}
