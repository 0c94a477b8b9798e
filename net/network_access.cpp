#include "net/network_access.h"

#include <QCoreApplication>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <stdexcept>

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

// Runs while the application object is still whole. Left to the application's clean-up of its
// children, a manager's HTTP thread at times ends with its connections and their TLS state
// never freed.
void deleteManagers() {
    delete gManager.data();
    delete gTileManager.data();
}

QNetworkAccessManager& made(QPointer<QNetworkAccessManager>& manager) {
    if (!manager) {
        QCoreApplication* application = QCoreApplication::instance();
        if (application == nullptr)
            throw std::logic_error("the network needs a QCoreApplication");
        if (!gManager && !gTileManager)  // the first of this application
            qAddPostRoutine(deleteManagers);
        manager = new ConfiguredNetworkAccessManager(application);
    }
    return *manager;
}

}  // namespace

QNetworkAccessManager& networkAccessManager() {
    return made(gManager);
}

QNetworkAccessManager& tileNetworkAccessManager() {
    return made(gTileManager);
}

}  // namespace net
