#pragma once

#include <QString>

namespace tervanis::test {

// Writes ca.pem, other-ca.pem (signs nothing), server.pem and server-key.pem into dir: a per-run CA and a server
// certificate for host (plus IP 127.0.0.1 when host is "localhost"). False with error set on failure.
bool makeTestCertificates(const QString &dir, const QString &host, QString *error);

} // namespace tervanis::test
