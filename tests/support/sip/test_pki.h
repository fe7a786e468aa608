#pragma once

#include <QString>
#include <QStringList>

namespace tervanis::test {

// Certificates made for one test run with the openssl tool: a CA and server certificates it signs (or that sign
// themselves), written into a directory the caller owns.
class TestPki
{
public:
    explicit TestPki(QString directory) : m_dir(std::move(directory)) { }

    // Creates the CA (ca.pem, ca.key).
    bool createCa(QString *error = nullptr);
    // Writes <name>.pem / <name>.key for the given subjectAltName entries ("DNS:localhost", "IP:127.0.0.1"),
    // signed by the CA, or by itself when selfSigned.
    bool createServer(
        const QString &name, const QStringList &altNames, bool selfSigned = false, QString *error = nullptr);

    QString caFile() const { return m_dir + QStringLiteral("/ca.pem"); }
    QString certFile(const QString &name) const { return m_dir + QLatin1Char('/') + name + QStringLiteral(".pem"); }
    QString keyFile(const QString &name) const { return m_dir + QLatin1Char('/') + name + QStringLiteral(".key"); }

private:
    bool openssl(const QStringList &arguments, QString *error);
    QString m_dir;
};

} // namespace tervanis::test
