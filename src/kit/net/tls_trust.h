#pragma once

// The TLS trust of every connection the program opens: the system's authorities, plus extra ones (a private
// authority of the deployment) when given. The peer is always verified; nothing here switches that off.

#include <QList>
#include <QSslCertificate>
#include <QString>

class QSslConfiguration;

namespace kit::net {

// The process's default TLS settings with peer verification, trusting `extraAuthorities` besides the system
// store and whatever the default settings already trust.
QSslConfiguration verifyingTlsConfiguration(const QList<QSslCertificate> &extraAuthorities = {});
// The same with the authorities of a PEM file; an empty path, or a file that cannot be read, adds none.
QSslConfiguration verifyingTlsConfiguration(const QString &extraCaFile);

} // namespace kit::net
