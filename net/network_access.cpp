#include "net/network_access.h"

#include <QCoreApplication>
#include <QList>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <stdexcept>
#include <utility>

#include "net/run_settings.h"

namespace net {

namespace {

// Puts the program's TLS configuration on every request, so that code that only holds the
// manager (the tile loader) trusts the same CAs as ours.
class ConfiguredNetworkAccessManager final : public QNetworkAccessManager {
public:
    explicit ConfiguredNetworkAccessManager(QObject* parent)
        : QNetworkAccessManager(parent), mTls(QSslConfiguration::defaultConfiguration()) {
        mTls.addCaCertificates(runSettings().extraCaCertificates);
        mTls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    }

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& original,
                                 QIODevice* outgoingData) override {
        QNetworkRequest request(original);
        request.setSslConfiguration(mTls);
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    }

private:
    QSslConfiguration mTls;
};

QPointer<QNetworkAccessManager> gManager;
QPointer<QNetworkAccessManager> gTileManager;
// Those of single requests that are still under way.
QList<QPointer<QNetworkAccessManager>> gSingleRequestManagers;

// Runs while the application object is still whole. Left to the application's clean-up of its
// children, a manager's HTTP thread at times ends with its connections and their TLS state
// never freed.
void deleteManagers() {
    delete gManager.data();
    delete gTileManager.data();
    for (const auto& manager : std::exchange(gSingleRequestManagers, {}))
        delete manager.data();
}

QNetworkAccessManager* makeManager() {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr)
        throw std::logic_error("the network needs a QCoreApplication");
    // Once per application object: the routines run when it goes.
    constexpr const char* kCleanupProperty = "kelivisioNetworkCleanup";
    if (!application->property(kCleanupProperty).toBool()) {
        application->setProperty(kCleanupProperty, true);
        qAddPostRoutine(deleteManagers);
    }
    return new ConfiguredNetworkAccessManager(application);
}

QNetworkAccessManager& made(QPointer<QNetworkAccessManager>& manager) {
    if (!manager)
        manager = makeManager();
    return *manager;
}

}  // namespace

QNetworkAccessManager& networkAccessManager() {
    return made(gManager);
}

QNetworkAccessManager& tileNetworkAccessManager() {
    return made(gTileManager);
}

QNetworkAccessManager* singleRequestNetworkAccessManager() {
    gSingleRequestManagers.removeAll(nullptr);
    QNetworkAccessManager* manager = makeManager();
    gSingleRequestManagers.append(manager);
    return manager;
}

}  // namespace net
