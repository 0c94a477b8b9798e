#pragma once

// Where the information port gets its data: the whole feed, and the picture of one preset.
// The data changes once per period (a refresh of the sources, a step of the made-up weather),
// so the port makes each answer once per period and serves it from memory until the next.

#include <QDateTime>
#include <QString>

#include "infoserver/upstream/picture_answer.h"
#include "utils/src/json/json_text.h"

namespace infoserver::feed {

struct DataPeriod {
    QDateTime startUtc;  // when the data served now was made; a new start means new data
    QDateTime endUtc;    // when new data is expected
};

class FeedSource {
public:
    virtual ~FeedSource() = default;

    // {"stations": {...}, "cameras": [...]} as served in the current period.
    [[nodiscard]] virtual Json feed() = 0;

    // Answers with the preset's JPEG, or UnknownPreset for an id that is not in the feed.
    virtual void picture(const QString& presetId, upstream::PictureReply reply) = 0;

    [[nodiscard]] virtual DataPeriod period() const = 0;
    [[nodiscard]] virtual QDateTime nowUtc() const { return QDateTime::currentDateTimeUtc(); }
};

}  // namespace infoserver::feed
