/*
 * Builds short-lived test certificates by running the openssl command-line tool, one process per
 * step. Both public methods only assemble argument lists; the shared helper runs them, waits, and
 * turns a failure into false plus the tool's own output. Files in the caller's directory carry
 * state between steps: the CA key and certificate written first are read back when a server
 * certificate is signed, so createCa() has to succeed before createServer() is used without
 * selfSigned.
 */
#include "support/sip/test_pki.h"

#include <QFile>
#include <QProcess>

namespace tervanis::test {

bool TestPki::openssl(const QStringList &arguments, QString *error)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // A program that cannot be started, one still running after 30 seconds, a crash and a non-zero
    // exit code all count as failure. The exit code alone would not do, since it means nothing
    // after a crash.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // The output channels were merged above, so what openssl printed as its complaint is part
        // of this text.
        if (error) {
            *error = QStringLiteral("openssl ") + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ")
                + QString::fromUtf8(process.readAll());
        }
        return false;
    }
    return true;
}

bool TestPki::createCa(QString *error)
{
    // -x509 makes req emit a self-signed certificate instead of a request, and -nodes leaves the
    // key unencrypted, so no passphrase prompt can block the run.
    return openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), m_dir + QStringLiteral("/ca.key"),
                       QStringLiteral("-out"), caFile(), QStringLiteral("-days"), QStringLiteral("2"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=Tervanis Test CA"), QStringLiteral("-addext"),
                       QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                       QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
        error);
}

bool TestPki::createServer(const QString &name, const QStringList &altNames, bool selfSigned, QString *error)
{
    const QString san = QStringLiteral("subjectAltName=") + altNames.join(QLatin1Char(','));
    if (selfSigned) {
        return openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                           QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                           QStringLiteral("-nodes"), QStringLiteral("-keyout"), keyFile(name), QStringLiteral("-out"),
                           certFile(name), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                           QStringLiteral("/CN=") + name, QStringLiteral("-addext"), san},
            error);
    }
    const QString csr = m_dir + QLatin1Char('/') + name + QStringLiteral(".csr");
    const QString ext = m_dir + QLatin1Char('/') + name + QStringLiteral(".ext");
    QFile extFile(ext);
    if (!extFile.open(QIODevice::WriteOnly)) {
        return false;
    }
    // The names go into a file because x509 -req takes extensions from -extfile here; the request
    // itself is made without them.
    extFile.write((san + QStringLiteral("\nextendedKeyUsage=serverAuth\n")).toUtf8());
    extFile.close();
    // The && keeps the order: the second command reads the request the first one wrote, and is not
    // run when that failed.
    return openssl(
               {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                   keyFile(name), QStringLiteral("-out"), csr, QStringLiteral("-subj"), QStringLiteral("/CN=") + name},
               error)
        && openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), csr, QStringLiteral("-CA"),
                       caFile(), QStringLiteral("-CAkey"), m_dir + QStringLiteral("/ca.key"),
                       QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), certFile(name),
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), ext},
            error);
}

} // namespace tervanis::test
