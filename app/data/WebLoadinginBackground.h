#pragma once

// The poller of the information server: fetches the feed at once and then after every pause,
// and hands each good answer (a JSON object) to its receiver. A failed cycle is an "Error: "
// trace line; polling goes on after the usual pause whatever happened. Runs on the event loop;
// destroying it stops the polling.

#include <QObject>
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <string>

#include "utils/src/json/json_text.h"

namespace net {
struct TextAnswer;
}

class WebLoadingAtBackground final : public QObject {
public:
    using Receiver = std::function<void(Json)>;

    // A request with no data for this long ends its cycle, so that one lost request cannot stop
    // the polling.
    static constexpr std::chrono::seconds kTransferTimeout{60};

    // What one cycle's transfer may take. The deadline holds against servers that drip; the
    // size cap against endless answers.
    struct Limits {
        std::chrono::milliseconds silence = kTransferTimeout;
        std::chrono::milliseconds deadline;
        qint64 maxBytes = 0;
    };
    // The silence rule with the deadline and cap of the program's settings.
    [[nodiscard]] static Limits defaultLimits();

    WebLoadingAtBackground(std::string url, int intervalSeconds, Receiver onData,
                           Limits limits = defaultLimits(), QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(WebLoadingAtBackground)

    // Starts the cycles and returns; the first one begins on the event loop's next turn, with
    // no pause. Call once.
    void startBackgroundFetch();

    // Runs the cycles, handing each good answer to `sink`.
    void fetchData(Receiver sink);

    const std::string url;
    const int intervalSeconds;
    const Receiver onData;

private:
    void runCycle();
    void takeAnswer(const net::TextAnswer& answer);

    const Limits mLimits;
    Receiver mSink;
};
