#pragma once

#include <QString>

namespace kit::sip {

struct DigestCredentials
{
    QString user;
    QString password;
};

// Builds the Authorization / Proxy-Authorization value answering a WWW-Authenticate / Proxy-Authenticate
// challenge (RFC 2617 / RFC 8760: MD5 or SHA-256, with or without qop=auth). Empty when the challenge is not
// a Digest challenge we can answer.
QString digestAuthorization(const QString &challenge, const QString &method, const QString &uri,
                            const DigestCredentials &credentials, quint32 nonceCount, const QString &cnonce);

} // namespace kit::sip
