#include "support/sip/sip_testbed.h"

namespace tervanis::test {

SipTestbed::SipTestbed() : m_pki(m_dir.path())
{
    for (const QString &user : {QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("carol"),
                                QStringLiteral("dave")}) {
        m_options.users.insert(user, password(user));
    }
}

bool SipTestbed::startRegistrar(QString *error, Certificate certificate)
{
    if (!m_pki.createCa(error)) {
        return false;
    }
    const QStringList names = certificate == Certificate::WrongName
                                  ? QStringList{QStringLiteral("DNS:sip.elsewhere.invalid")}
                                  : QStringList{QStringLiteral("DNS:localhost"), QStringLiteral("IP:127.0.0.1")};
    if (!m_pki.createServer(QStringLiteral("registrar"), names, certificate == Certificate::SelfSigned, error)) {
        return false;
    }
    m_options.certFile = m_pki.certFile(QStringLiteral("registrar"));
    m_options.keyFile = m_pki.keyFile(QStringLiteral("registrar"));
    return m_kamailio.start(m_dir.path(), m_options, error);
}

bool SipTestbed::restartRegistrar(QString *error)
{
    m_options.udpPort = m_kamailio.udpPort();
    m_options.tlsPort = m_kamailio.tlsPort();
    return m_kamailio.start(m_dir.path(), m_options, error);
}

std::unique_ptr<BaresipPeer> SipTestbed::startFarEnd(const QString &user, int toneHz, bool autoAnswer, QString *error)
{
    auto peer = std::make_unique<BaresipPeer>();
    BaresipOptions options;
    options.user = user;
    options.password = password(user);
    options.registrarUdpPort = m_kamailio.udpPort();
    options.toneHz = toneHz;
    options.autoAnswer = autoAnswer;
    if (!peer->start(m_dir.path(), options, error)) {
        return nullptr;
    }
    return peer;
}

QString SipTestbed::domain() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_kamailio.tlsPort());
}

} // namespace tervanis::test
