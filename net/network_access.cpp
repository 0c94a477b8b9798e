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

QNetworkAccessManager& made(QPointer<QNetworkAccessManager>& manager) {
    if (!manager) {
        QCoreApplication* application = QCoreApplication::instance();
        if (application == nullptr)
            throw std::logic_error("the network needs a QCoreApplication");
        manager = new ConfiguredNetworkAccessManager(application);
    }
    return *manager;
}

}  // namespace

QNetworkAccessManager& networkAccessManager() {
    static QPointer<QNetworkAccessManager> manager;
    return made(manager);
}

QNetworkAccessManager& tileNetworkAccessManager() {
    static QPointer<QNetworkAccessManager> manager;
    return made(manager);
}

}  // namespace net
