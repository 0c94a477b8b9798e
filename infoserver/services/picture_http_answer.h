#pragma once

// How the information port tells a client what became of a picture it asked for.

#include "infoserver/http/http_answer.h"
#include "infoserver/upstream/picture_answer.h"

namespace infoserver::services {

// 200 with the JPEG; 404 for a preset not in the feed; 504 when the camera took too long, 502
// when its picture could not be had.
[[nodiscard]] http::HttpAnswer pictureHttpAnswer(upstream::PictureAnswer answer);

}  // namespace infoserver::services
