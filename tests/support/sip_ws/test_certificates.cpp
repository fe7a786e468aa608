/*
 * Makes a throwaway set of certificates by running the openssl command line tool. It writes the
 * server's extensions to a file, creates two self-signed CAs, then a server key and request that
 * the first CA signs. The order matters because the signing step reads files the earlier ones
 * wrote; the first failure ends the sequence.
 */
#include "support/sip_ws/test_certificates.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

namespace tervanis::test {

namespace {

bool run(const QStringList &arguments, QString *error)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // waitForFinished() is also false when openssl could not be started, so a missing program is
    // reported here too.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = "openssl " + arguments.value(0) + ": " + QString::fromUtf8(process.readAll());
        return false;
    }
    return true;
}

} // namespace

bool makeTestCertificates(const QString &dir, const QString &host, QString *error)
{
    const auto path = [&](const QString &name) { return dir + '/' + name; };
    QFile ext(path("server.ext"));
    if (!ext.open(QIODevice::WriteOnly)) {
        *error = "cannot write " + ext.fileName();
        return false;
    }
    ext.write(QStringLiteral("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                             "extendedKeyUsage=serverAuth\nsubjectAltName=DNS:%1%2\n")
                  .arg(host, host == "localhost" ? ",IP:127.0.0.1" : "")
                  .toUtf8());
    ext.close();
    for (const QString &name : {QStringLiteral("ca"), QStringLiteral("other-ca")}) {
        // -nodes leaves the keys unencrypted, so openssl never asks for a passphrase.
        if (!run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Test " + name,
                  "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
                  "-keyout", path(name + "-key.pem"), "-out", path(name + ".pem")},
                 error)) {
            return false;
        }
    }
    // The request carries only the name and key; the extensions come in through -extfile when the
    // CA signs.
    return run({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + host, "-keyout", path("server-key.pem"),
                "-out", path("server.csr")},
               error)
        && run({"x509", "-req", "-in", path("server.csr"), "-CA", path("ca.pem"), "-CAkey", path("ca-key.pem"),
                "-CAcreateserial", "-days", "2", "-extfile", path("server.ext"), "-out", path("server.pem")},
               error);
}

} // namespace tervanis::test
