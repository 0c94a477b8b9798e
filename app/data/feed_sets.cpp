#include "app/data/feed_sets.h"

#include <exception>
#include <string>

#include "app/data/feed_answer.h"
#include "kvorlog/src/kvorlog_base.h"

namespace {

// `cut`, or when none was cut, the text rendered from `value` into `rendered`.
std::string_view textOr(std::string_view cut, const Json& value, std::string& rendered) {
    return cut.empty() ? std::string_view(rendered = do_pretty_json_from_object(value)) : cut;
}

// Builds the member's set with `build` into `set`; a fault keeps `set` as it was.
template <class Build>
void applyMember(const char* what, const FeedApplying& how, Build&& build) {
    try {
        build();
    } catch (const std::exception& error) {
        if (how.onFault == FeedApplying::OnFault::Throw)
            throw;
        if (how.traceFrom) {
            traceMe(std::string("Error: the ") + what +
                        " of the answer were not applied: " + error.what(),
                    *how.traceFrom);
        }
    }
}

}  // namespace

void applyFeedAnswer(FeedSets& sets, const TakeFeedMember& take, const FeedApplying& how) {
    // A member comes with the texts cut for it; a text member is read into a document of its
    // own, for which none was cut.
    if (auto stations = take("stations", "location")) {
        if (how.traceFrom) {
            traceMe("Station Raw type: " + std::string(jsonTypeName(stations->value)),
                    *how.traceFrom);
        }
        applyMember("stations", how, [&] {
            Json document = stationDocumentFrom(std::move(stations->value));
            if (how.traceFrom) {
                std::string rendered;
                traceMe({"Ilmatieteenlaitos data update: // ",
                         textOr(stations->text, document, rendered), " //"},
                        *how.traceFrom);
            }
            sets.stations = std::make_shared<const IlmatieteenlaitosData>(
                std::move(document), std::move(stations->memberTexts));
        });
    }
    if (auto cameras = take("cameras", {})) {
        applyMember("cameras", how, [&] {
            if (how.traceFrom) {
                std::string rendered;
                traceMe({"TrafiCOM data update: // ",
                         textOr(cameras->text, cameras->value, rendered), " //"},
                        *how.traceFrom);
            }
            sets.cameras = std::make_shared<const TraficomCameraData>(
                cameraDocumentFrom(std::move(cameras->value)), std::move(cameras->memberTexts));
        });
    }
}
