#pragma once

// Asynchronous GETs over the program's network access manager for answers (no cache). Results
// arrive on the event loop, to a callback bound to a context object: when the context is gone, the
// callback is not called and the request is aborted. Callbacks must not throw.

#include <QByteArray>
#include <QObject>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace net {

// Header names and values, in order.
using Headers = std::vector<std::pair<std::string, std::string>>;

enum class FetchError {
    None,         // an HTTP answer arrived, whatever its status code
    Network,      // no answer: no connection, refused, TLS failure, broken transfer, ...
    TimedOut,     // no data arrived for the transfer time-out
    Undecodable,  // an answer arrived but its body is not text in its charset (text GET only)
    TooLarge,     // the body passed GetOptions::maxBytes; the transfer was stopped there
};

struct GetOptions {
    // Abort when no data arrives for this long; zero waits without end.
    std::chrono::milliseconds transferTimeout{0};
    // Abort when the whole transfer takes longer than this, however steadily data arrives;
    // zero waits without end.
    std::chrono::milliseconds deadline{0};
    // Stop as soon as the body, counted after any decompression, passes this many bytes; zero
    // takes any size.
    qint64 maxBytes = 0;
    // Follow redirects that stay on https. Otherwise a 3xx is an answer like any other.
    bool followHttpsRedirects = false;
    // A connection of its own, opened for it and closed after the answer ("Connection: close",
    // HTTP/1.1); never one that another request opened or left open.
    bool ownConnection = false;
};

struct TextAnswer {
    FetchError error = FetchError::None;
    std::string errorText;  // why, when error != None
    int statusCode = 0;     // set for None and Undecodable
    Headers headers;
    std::string body;  // UTF-8, decoded by the charset of the Content-Type

    [[nodiscard]] bool ok() const { return error == FetchError::None; }
};

struct BytesAnswer {
    FetchError error = FetchError::None;
    std::string errorText;
    int statusCode = 0;
    Headers headers;
    QByteArray body;

    [[nodiscard]] bool ok() const { return error == FetchError::None; }
};

using TextCallback = std::function<void(const TextAnswer&)>;
using BytesCallback = std::function<void(const BytesAnswer&)>;
// Bytes received so far and the total, when the server said how many.
using ProgressCallback = std::function<void(qint64 received, std::optional<qint64> total)>;

// GET of a text document (JSON, ...).
void getText(const QUrl& url, const Headers& headers, const QObject* context, TextCallback done,
             const GetOptions& options = {});

// GET of binary data (pictures), reporting progress as it arrives.
void getBytes(const QUrl& url, const Headers& headers, const QObject* context,
              ProgressCallback progress, BytesCallback done, const GetOptions& options = {});

}  // namespace net
