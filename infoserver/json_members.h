#pragma once

// Reading members of Digitraffic's JSON answers, where any member may be missing or of
// another type than documented.

#include <QString>
#include <nlohmann/json.hpp>
#include <string>

namespace infoserver_json {

// The member `key` of `object`, or null when `object` is no object or has no such member.
inline const nlohmann::ordered_json* member(const nlohmann::ordered_json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// The trimmed text of a string value; empty for anything else.
inline QString text(const nlohmann::ordered_json* value) {
    return value && value->is_string() ? QString::fromStdString(value->get<std::string>()).trimmed()
                                       : QString();
}

}  // namespace infoserver_json
