#pragma once

// The station and camera sets that an information-server answer replaces, and applying an
// answer to them: member by member, each set built whole from its member, or kept as it was
// when its member cannot be applied.

#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string_view>

#include "app/data/IlmatieteenlaitosData.h"
#include "app/data/traficom.h"
#include "utils/src/utils_base.h"

struct FeedSets {
    std::shared_ptr<const IlmatieteenlaitosData> stations;
    std::shared_ptr<const TraficomCameraData> cameras;
};

// Takes the member `key` out of the answer with the texts cut for it (those of its members less
// their member `omitted`); nothing when the answer has no such member.
using TakeFeedMember =
    std::function<std::optional<PrettyPart>(std::string_view key, std::string_view omitted)>;

struct FeedApplying {
    enum class OnFault {
        KeepSet,  // the member's set stays, with an "Error: " trace line
        Throw,    // the applying ends with the member's error
    };
    OnFault onFault = OnFault::KeepSet;
    // The update and error lines are written as from here (the screen that applies the
    // answer); without it none is written.
    std::optional<std::source_location> traceFrom;
};

// Applies the answer's "stations" and then its "cameras" to `sets`; a member that the answer
// lacks leaves its set as it is.
void applyFeedAnswer(FeedSets& sets, const TakeFeedMember& take, const FeedApplying& how);
