#pragma once

// The program's trace log: one console line per call, "<caller description>: <message>".

#include <initializer_list>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

// Fragments of caller descriptions. A line whose caller matches a fragment of logFilterDisable
// and none of logFilterEnable is held back; with both empty every line is written.
extern std::vector<std::string> logFilterEnable;
extern std::vector<std::string> logFilterDisable;

// Writes one trace line naming `where`, by default the call site. A helper that traces on its
// caller's behalf takes the caller's location as a defaulted parameter and passes it on.
void traceMe(std::string_view message,
             const std::source_location& where = std::source_location::current());

// The same for a message given in pieces, written one after the other: a message of a whole
// feed's size is not first copied into a string of its own.
void traceMe(std::initializer_list<std::string_view> message,
             const std::source_location& where = std::source_location::current());

// Writes the message followed by the whole current call stack.
void traceMeBetter(std::string_view message);
