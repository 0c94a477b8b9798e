#include "app/data/WebLoadinginBackground.h"

#include <QTimer>
#include <QUrl>
#include <exception>

#include "app/data/feed_answer.h"
#include "kvorlog/src/kvorlog_base.h"
#include "net/http_get.h"
#include "net/run_settings.h"

namespace {

constexpr std::size_t kHeadCharacters = 140;

// The first `count` characters of UTF-8 text, never cutting a character's byte sequence.
std::string utf8Head(const std::string& text, std::size_t count) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        if (!continuation && characters++ == count)
            return text.substr(0, i);
    }
    return text;
}

}  // namespace

WebLoadingAtBackground::Limits WebLoadingAtBackground::defaultLimits() {
    const net::RunSettings& settings = net::runSettings();
    return {kTransferTimeout, settings.feedDeadline, settings.maxFeedBytes};
}

WebLoadingAtBackground::WebLoadingAtBackground(std::string url, int intervalSeconds,
                                               Receiver onData, Limits limits, QObject* parent)
    : QObject(parent),
      url(std::move(url)),
      intervalSeconds(intervalSeconds),
      onData(std::move(onData)),
      mLimits(limits) {
    traceMe("Starting to poll (Interval: " + std::to_string(this->intervalSeconds) + " sec) " +
            this->url + " ....");
}

void WebLoadingAtBackground::startBackgroundFetch() {
    fetchData([this](Json data) {
        traceMe("[BG Worker got] listen starting.............................");
        const std::string text = jsonValueText(data);
        traceMe("[BG Worker got] Received data: " + text + " ..... ");
        traceMe("[BG Worker got] Received data: " + utf8Head(text, kHeadCharacters) + " ..... ");
        onData(std::move(data));
    });
}

void WebLoadingAtBackground::fetchData(Receiver sink) {
    mSink = std::move(sink);
    // The first cycle begins on the event loop's next turn, as a listened stream starts: the
    // caller's own lines come first, and events posted later (a first build) come after it.
    QTimer::singleShot(0, this, [this] { runCycle(); });
}

void WebLoadingAtBackground::runCycle() {
    traceMe("[BG Fetching] at top of while ...");
    traceMe("[BG Fetching] Fetching " + url + " ..");
    net::getText(QUrl(QString::fromStdString(url)), {}, this,
                 [this](const net::TextAnswer& answer) {
                     takeAnswer(answer);
                     // Precise: a coarse timer (Qt's choice from two seconds up) may fire up to
                     // a twentieth of the pause early.
                     QTimer::singleShot(std::chrono::seconds(intervalSeconds), Qt::PreciseTimer,
                                        this, [this] { runCycle(); });
                 },
                 {.transferTimeout = mLimits.silence,
                  .deadline = mLimits.deadline,
                  .maxBytes = mLimits.maxBytes,
                  .ownConnection = true});
}

void WebLoadingAtBackground::takeAnswer(const net::TextAnswer& answer) {
    if (answer.error == net::FetchError::Network || answer.error == net::FetchError::TimedOut ||
        answer.error == net::FetchError::TooLarge) {
        traceMe("Error: " + answer.errorText);
        return;
    }
    traceMe("[BG Fetching] Got response: RC: " + std::to_string(answer.statusCode) + " ..");
    if (answer.statusCode != 200)
        return;
    if (!answer.ok()) {
        traceMe("Error: " + answer.errorText);
        return;
    }
    try {
        Json data = parseFeedAnswer(answer.body);
        traceMe("[BG Fetching] Sending data from " + url + " ..");
        mSink(std::move(data));
    } catch (const std::exception& error) {
        // Also what the receiver could not apply: the cycle ends and the next one comes as usual.
        traceMe(std::string("Error: ") + error.what());
    }
}
