#pragma once

// What every fuzz target shares: a quiet trace log, a QApplication where widgets are needed, and
// an input split into a header line and a body.

#include <cstddef>
#include <cstdint>
#include <string_view>

// Holds back every trace line (the code that makes them still runs) and points every server
// address at a closed loopback port, so that no input reaches the network.
void quietFuzzing();

// Makes the one offscreen QApplication of the process, after quietFuzzing. It and the widgets
// that a target keeps for the whole run are never destroyed: the process ends without tearing
// Qt down, as libFuzzer's runs end.
void startQtApplication();

// The first line of the input (without its line end) and the bytes after it.
struct HeaderAndBody {
    std::string_view header;
    std::string_view body;
};
[[nodiscard]] HeaderAndBody splitFirstLine(const std::uint8_t* data, std::size_t size);
