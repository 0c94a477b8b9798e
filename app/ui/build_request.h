#pragma once

// Requests for a view's build, coalesced: any number of requests in one turn of the event loop
// give one build on the next turn.

#include <QObject>
#include <QTimer>
#include <functional>

class BuildRequest final {
public:
    BuildRequest(QObject* owner, std::function<void()> build)
        : mOwner(owner), mBuild(std::move(build)) {}

    void request() {
        if (mScheduled)
            return;
        mScheduled = true;
        QTimer::singleShot(0, mOwner, [this] {
            mScheduled = false;
            mBuild();
        });
    }

private:
    QObject* mOwner;  // the build does not outlive it
    std::function<void()> mBuild;
    bool mScheduled = false;
};
