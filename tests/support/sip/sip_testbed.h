#pragma once

#include "support/sip/baresip_peer.h"
#include "support/sip/kamailio_peer.h"
#include "support/sip/test_pki.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace tervanis::test {

// A registrar with a per-run CA on 127.0.0.1 and the far ends a telephony test needs. Users alice (the client
// under test), bob, carol and dave, each with the password <name>pw.
class SipTestbed
{
public:
    enum class Certificate { Valid, WrongName, SelfSigned };

    SipTestbed();
    bool startRegistrar(QString *error, Certificate certificate = Certificate::Valid);
    void stopRegistrar() { m_kamailio.stop(); }
    // More subjectAltName entries for the registrar's certificate ("IP:10.0.0.1"), before startRegistrar.
    void addCertificateName(const QString &name) { m_extraNames.append(name); }
    // Where far ends started from now on put their SIP and media (default 127.0.0.1).
    void setFarEndAddress(const QString &address) { m_farEndAddress = address; }
    // Starts the registrar again on the same ports.
    bool restartRegistrar(QString *error);
    std::unique_ptr<BaresipPeer> startFarEnd(
        const QString &user, int toneHz, bool autoAnswer, QString *error, const QString &mediaEncryption = QString());
    // What a far end of this testbed starts with: registered at the registrar over UDP, answering by itself.
    BaresipOptions farEndOptions(const QString &user) const;

    // What the client passes as its domain: the registrar's TLS address.
    QString domain() const;
    QString path() const { return m_dir.path(); }
    QString caFile() const { return m_pki.caFile(); }
    KamailioPeer &kamailio() { return m_kamailio; }
    KamailioOptions &options() { return m_options; }
    static QString password(const QString &user) { return user + QStringLiteral("pw"); }
    // Calls to the user "sipp" go to this UDP port on 127.0.0.1 (a SIPp scenario), without registration.
    quint16 sippPort() const { return m_sippPort; }
    // The far end's address for a user, as a UDP peer dials it.
    QString udpUri(const QString &user) const;

private:
    QTemporaryDir m_dir;
    TestPki m_pki;
    KamailioOptions m_options;
    KamailioPeer m_kamailio;
    quint16 m_sippPort = 0;
    QStringList m_extraNames;
    QString m_farEndAddress = QStringLiteral("127.0.0.1");
};

} // namespace tervanis::test
