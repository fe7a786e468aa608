/*
 * Builds a local SIP setup for tests from a registrar, its certificates and far ends, all working
 * in one temporary directory. The constructor fills m_options with users and a static route, and
 * startRegistrar adds the certificate files. The addresses and far-end options take their ports
 * from m_kamailio, so startRegistrar has to succeed before they are used.
 */
#include "support/sip/sip_testbed.h"

namespace tervanis::test {

// m_dir must stay declared before m_pki in the class, since its path is needed to construct m_pki.
SipTestbed::SipTestbed() : m_pki(m_dir.path())
{
    for (const QString &user :
        {QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("carol"), QStringLiteral("dave")}) {
        m_options.users.insert(user, password(user));
    }
    m_sippPort = findFreePorts(1);
    m_options.staticRoutes.insert(QStringLiteral("sipp"), QStringLiteral("sip:127.0.0.1:%1").arg(m_sippPort));
}

QString SipTestbed::udpUri(const QString &user) const
{
    return QStringLiteral("sip:%1@127.0.0.1:%2").arg(user).arg(m_kamailio.udpPort());
}

bool SipTestbed::startRegistrar(QString *error, Certificate certificate)
{
    if (!m_pki.createCa(error)) {
        return false;
    }
    // WrongName leaves out the extra names too, while SelfSigned keeps the matching ones, so that
    // only the issuer is at fault.
    const QStringList names = certificate == Certificate::WrongName
        ? QStringList {QStringLiteral("DNS:sip.elsewhere.invalid")}
        : QStringList {QStringLiteral("DNS:localhost"), QStringLiteral("IP:127.0.0.1")} + m_extraNames;
    if (!m_pki.createServer(QStringLiteral("registrar"), names, certificate == Certificate::SelfSigned, error)) {
        return false;
    }
    m_options.certFile = m_pki.certFile(QStringLiteral("registrar"));
    m_options.keyFile = m_pki.keyFile(QStringLiteral("registrar"));
    return m_kamailio.start(m_dir.path(), m_options, error);
}

bool SipTestbed::restartRegistrar(QString *error)
{
    // Fixing the ports in the options keeps addresses handed out earlier valid; the certificate
    // files set by startRegistrar are used again.
    m_options.udpPort = m_kamailio.udpPort();
    m_options.tlsPort = m_kamailio.tlsPort();
    return m_kamailio.start(m_dir.path(), m_options, error);
}

std::unique_ptr<BaresipPeer> SipTestbed::startFarEnd(
    const QString &user, int toneHz, bool autoAnswer, QString *error, const QString &mediaEncryption)
{
    auto peer = std::make_unique<BaresipPeer>();
    BaresipOptions options = farEndOptions(user);
    options.toneHz = toneHz;
    options.autoAnswer = autoAnswer;
    options.mediaEncryption = mediaEncryption;
    if (!peer->start(m_dir.path(), options, error)) {
        if (error) {
            *error += QStringLiteral("\nkamailio log:\n") + m_kamailio.log().right(4000);
        }
        return nullptr;
    }
    return peer;
}

BaresipOptions SipTestbed::farEndOptions(const QString &user) const
{
    BaresipOptions options;
    options.user = user;
    options.password = password(user);
    options.registrarUdpPort = m_kamailio.udpPort();
    options.autoAnswer = true;
    options.address = m_farEndAddress;
    return options;
}

QString SipTestbed::domain() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_kamailio.tlsPort());
}

} // namespace tervanis::test
