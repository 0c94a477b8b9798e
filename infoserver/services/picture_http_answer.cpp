/*
 * Turns the outcome of a picture request into an HTTP answer, moving the JPEG bytes into a 200 and
 * giving each failure its own status and text.
 */
#include "infoserver/services/picture_http_answer.h"

namespace infoserver::services {

http::HttpAnswer pictureHttpAnswer(upstream::PictureAnswer answer) {
    using Outcome = upstream::PictureAnswer::Outcome;
    switch (answer.outcome) {
        case Outcome::Jpeg:
            return http::HttpAnswer::jpeg(std::move(answer.jpeg));
        case Outcome::UnknownPreset:
            return http::HttpAnswer::text(404, QStringLiteral("no such preset"));
        case Outcome::TooSlow:
            return http::HttpAnswer::text(504,
                                          QStringLiteral("the camera took too long to answer"));
        case Outcome::Failed:
            // Failed leaves the switch and gets the 502 below; any value not listed here ends
            // there too.
            break;
    }
    return http::HttpAnswer::text(502, QStringLiteral("the camera picture could not be fetched"));
}

}  // namespace infoserver::services
