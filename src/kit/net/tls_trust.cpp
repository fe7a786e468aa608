#include "kit/net/tls_trust.h"

#include "kit/http/http_client.h"

#include <QSslConfiguration>

namespace kit::net {

QSslConfiguration verifyingTlsConfiguration(const QList<QSslCertificate> &extraAuthorities)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (extraAuthorities.isEmpty()) {
        return tls;
    }
    // A list set by hand ends the on-demand loading of the system store, so the store is named in full.
    QList<QSslCertificate> trusted = QSslConfiguration::systemCaCertificates();
    for (const QSslCertificate &authority : tls.caCertificates() + extraAuthorities) {
        if (!trusted.contains(authority)) {
            trusted << authority;
        }
    }
    tls.setCaCertificates(trusted);
    return tls;
}

QSslConfiguration verifyingTlsConfiguration(const QString &extraCaFile)
{
    return verifyingTlsConfiguration(HttpClientOptions::loadCaFile(extraCaFile));
}

} // namespace kit::net
