#include "kit/net/tls_trust.h"

#include "kit/http/http_client.h"

#include <QMutex>
#include <QSslConfiguration>

namespace kit::net {

QSslConfiguration verifyingTlsConfiguration(const QList<QSslCertificate> &extraAuthorities)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (extraAuthorities.isEmpty()) {
        return tls;
    }
    // The system store is a few hundred certificates (some 2.5 MB) and slow to read: one list per set of
    // authorities, made once and shared by every connection (copies of a configuration share its data). Never
    // destroyed: the certificates' code lives in the TLS plugin, which may be gone by the time statics are.
    static QMutex mutex;
    static auto *made = new QList<std::pair<QList<QSslCertificate>, QList<QSslCertificate>>>();
    const QList<QSslCertificate> wanted = tls.caCertificates() + extraAuthorities;
    const QMutexLocker lock(&mutex);
    for (const auto &[key, trusted] : std::as_const(*made)) {
        if (key == wanted) {
            tls.setCaCertificates(trusted);
            return tls;
        }
    }
    // A list set by hand ends the on-demand loading of the system store, so the store is named in full.
    QList<QSslCertificate> trusted = QSslConfiguration::systemCaCertificates();
    for (const QSslCertificate &authority : wanted) {
        if (!trusted.contains(authority)) {
            trusted << authority;
        }
    }
    made->append({wanted, trusted});
    tls.setCaCertificates(trusted);
    return tls;
}

QSslConfiguration verifyingTlsConfiguration(const QString &extraCaFile)
{
    return verifyingTlsConfiguration(HttpClientOptions::loadCaFile(extraCaFile));
}

} // namespace kit::net
