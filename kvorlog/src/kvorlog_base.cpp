#include "kvorlog/src/kvorlog_base.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <limits.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <unordered_map>

#include "kvorlog/src/caller_description.h"

std::vector<std::string> logFilterEnable;
std::vector<std::string> logFilterDisable;

namespace {

bool passesFilters(const std::string& caller) {
    if (logFilterEnable.empty() && logFilterDisable.empty())
        return true;
    bool enabled = false;
    bool disabled = false;
    for (const auto& fragment : logFilterEnable) {
        if (caller.find(fragment) != std::string::npos)
            enabled = true;
    }
    for (const auto& fragment : logFilterDisable) {
        if (caller.find(fragment) != std::string::npos)
            disabled = true;
    }
    return enabled || !disabled;
}

// The description depends only on the call site, and one site traces thousands of times a
// second: it is made once per site (per thread, so that no lock is needed). Sites are told apart
// by the addresses of the compiler's name strings and by line and column.
const std::string& callerDescriptionOf(const std::source_location& where) {
    struct Site {
        const char* file;
        const char* function;
        std::uint_least32_t line;
        std::uint_least32_t column;
        bool operator==(const Site&) const = default;
    };
    struct SiteHash {
        std::size_t operator()(const Site& site) const {
            std::size_t hash = std::hash<const void*>()(site.function);
            hash = hash * 31 + std::hash<const void*>()(site.file);
            return hash * 31 + (std::size_t(site.line) << 16 ^ site.column);
        }
    };
    thread_local std::unordered_map<Site, std::string, SiteHash> descriptions;
    // A small direct-mapped table in front of the map: most lines come from a few dozen sites.
    struct Recent {
        Site site{};
        const std::string* description = nullptr;
    };
    thread_local std::array<Recent, 256> recent;
    const Site site{where.file_name(), where.function_name(), where.line(), where.column()};
    Recent& slot = recent[SiteHash()(site) % recent.size()];
    if (slot.description != nullptr && slot.site == site)
        return *slot.description;
    auto found = descriptions.find(site);
    if (found == descriptions.end())
        found = descriptions.emplace(site, kvorlog::callerDescription(where)).first;
    slot = {site, &found->second};  // map nodes stay put, so the pointer stays good
    return found->second;
}

// One writev(2) per line, so that lines never interleave, straight from the pieces: no copy of a
// message is made, some of which are a whole answer's size. The loop only finishes a partial
// write. A line that cannot be written (the reader of the log has gone) is lost.
void writeLine(std::string_view caller, std::initializer_list<std::string_view> message) {
    thread_local std::vector<iovec> pieces;
    pieces.clear();
    const auto add = [](std::string_view piece) {
        pieces.push_back({const_cast<char*>(piece.data()), piece.size()});
    };
    add(caller);
    add(": ");
    for (std::string_view piece : message)
        add(piece);
    add("\n");
    iovec* next = pieces.data();
    std::size_t count = pieces.size();
    while (count > 0) {
        const ssize_t written =
            ::writev(STDOUT_FILENO, next, static_cast<int>(std::min<std::size_t>(count, IOV_MAX)));
        if (written <= 0) {
            if (written < 0 && errno == EINTR)
                continue;
            return;
        }
        auto left = static_cast<std::size_t>(written);
        while (count > 0 && left >= next->iov_len) {
            left -= next->iov_len;
            ++next;
            --count;
        }
        if (count > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + left;
            next->iov_len -= left;
        }
    }
}

std::string demangle(std::string_view mangled) {
    std::string name(mangled);
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : name;
}

struct StackFrame {
    std::string location;  // empty when the frame did not split
    std::string function;  // or the whole text of a frame that did not split
};

// glibc writes "module(symbol+0xoffset) [0xaddress]"; frames without a symbol stay whole.
StackFrame splitFrame(std::string_view text) {
    std::size_t open = text.find('(');
    std::size_t plus = text.find('+', open);
    std::size_t close = text.find(')', open);
    if (open == std::string_view::npos || plus == std::string_view::npos ||
        close == std::string_view::npos || plus == open + 1 || close < plus) {
        return {{}, std::string(text)};
    }
    std::string_view module = text.substr(0, open);
    std::string_view symbol = text.substr(open + 1, plus - open - 1);
    std::string_view offset = text.substr(plus, close - plus);
    return {std::string(module) + std::string(offset),
            kvorlog::qualifiedFunctionName(demangle(symbol))};
}

[[gnu::noinline]] std::string callStackText() {
    constexpr int kMaxFrames = 128;
    void* addresses[kMaxFrames];
    int depth = ::backtrace(addresses, kMaxFrames);
    std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(addresses, depth),
                                                         &std::free);
    if (!symbols)
        return {};

    std::vector<StackFrame> frames;
    // Frame 0 is this helper; the stack starts at traceMeBetter.
    for (int i = 1; i < depth; ++i)
        frames.push_back(splitFrame(symbols.get()[i]));

    std::size_t width = 0;
    for (const auto& frame : frames)
        width = std::max(width, frame.location.size());
    std::string text;
    for (const auto& frame : frames) {
        if (frame.location.empty()) {
            text += frame.function;
        } else {
            text += frame.location;
            text.append(width - frame.location.size() + 2, ' ');
            text += frame.function;
        }
        text += '\n';
    }
    return text;
}

}  // namespace

void traceMe(std::initializer_list<std::string_view> message, const std::source_location& where) {
    const std::string& caller = callerDescriptionOf(where);
    if (!passesFilters(caller))
        return;
    writeLine(caller, message);
}

void traceMe(std::string_view message, const std::source_location& where) {
    traceMe({message}, where);
}

void traceMeBetter(std::string_view message) {
    const std::string& self = callerDescriptionOf(std::source_location::current());
    // Every frame's line ends, the last one too; traceMe then ends the trace line.
    traceMe(self + ": " + std::string(message) + "\n " + self + ": " + callStackText());
}
