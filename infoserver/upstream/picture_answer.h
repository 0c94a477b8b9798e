#pragma once

// What a data source answers to a request for a preset's picture, in no protocol's terms: the
// port that serves it decides how each outcome is told to the client.

#include <QByteArray>
#include <functional>

namespace infoserver::upstream {

struct PictureAnswer {
    enum class Outcome {
        Jpeg,           // `jpeg` holds the picture
        UnknownPreset,  // the id is not in the feed
        TooSlow,        // the camera did not answer in time
        Failed,         // the camera's answer could not be had or was no picture
    };
    Outcome outcome = Outcome::Jpeg;
    QByteArray jpeg;

    [[nodiscard]] static PictureAnswer picture(QByteArray jpeg) {
        return {Outcome::Jpeg, std::move(jpeg)};
    }
    [[nodiscard]] static PictureAnswer none(Outcome why) { return {why, {}}; }
};

// Takes the answer; may be called at any later time.
using PictureReply = std::function<void(PictureAnswer)>;

}  // namespace infoserver::upstream
