#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace kvorlog {

// Turns a compiler's or demangler's function signature into the dotted qualified name of the
// trace log: "std::string Kartta::update(int) const::<lambda()>" -> "Kartta.update.<fn>".
// Return types, parameter lists, qualifiers, template notes and anonymous namespaces are dropped.
[[nodiscard]] std::string qualifiedFunctionName(std::string_view signature);

// "<source> <line>:<column> in <function>", the line and column left out when unknown (0).
[[nodiscard]] std::string callerDescription(const std::source_location& where);

// The source unit part alone: the file name relative to the source root.
[[nodiscard]] std::string_view sourceUnitOf(const std::source_location& where);

}  // namespace kvorlog
