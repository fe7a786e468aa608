/*
 * Answers a Digest challenge with the header value that proves knowledge of the password.
 * digestAuthorization looks up the challenge's parameters by name through challengeParam, hashes
 * user, realm and password, then method and URI, and combines both hashes with the nonce. Values
 * go back into the header through quoted(), which escapes them again after unquote. No state is
 * kept between calls, so the nonce count and cnonce come from the caller.
 */
#include "kit/sip_ws/sip_digest.h"

#include "kit/sip_ws/sip_message.h"

#include <QCryptographicHash>

namespace kit::sip {

namespace {

QString challengeParam(const QString &params, const QString &name)
{
    // splitList ignores commas inside quotes, so qop="auth,auth-int" stays one parameter.
    for (const QString &part : splitList(params, ',')) {
        const qsizetype eq = part.indexOf('=');
        if (eq > 0 && part.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            return unquote(part.mid(eq + 1));
        }
    }
    return {};
}

QString quoted(const QString &text)
{
    QString escaped = text;
    escaped.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + escaped + '"';
}

} // namespace

QString digestAuthorization(const QString &challenge, const QString &method, const QString &uri,
                            const DigestCredentials &credentials, quint32 nonceCount, const QString &cnonce)
{
    const QString trimmed = challenge.trimmed();
    if (!trimmed.startsWith("Digest ", Qt::CaseInsensitive)) {
        return {};
    }
    const QString params = trimmed.mid(7);
    const QString realm = challengeParam(params, "realm");
    const QString nonce = challengeParam(params, "nonce");
    const QString opaque = challengeParam(params, "opaque");
    const QString algorithm = challengeParam(params, "algorithm");
    // A challenge without an algorithm means MD5. Other names, MD5-sess among them, end in an
    // empty result.
    QCryptographicHash::Algorithm hashAlgorithm = QCryptographicHash::Md5;
    if (algorithm.compare("SHA-256", Qt::CaseInsensitive) == 0) {
        hashAlgorithm = QCryptographicHash::Sha256;
    } else if (!algorithm.isEmpty() && algorithm.compare("MD5", Qt::CaseInsensitive) != 0) {
        return {};
    }
    if (nonce.isEmpty()) {
        return {};
    }
    // Without a qop the older response is computed, which leaves out nonce count and cnonce.
    bool qopAuth = false;
    const QString qopOptions = challengeParam(params, "qop");
    if (!qopOptions.isEmpty()) {
        for (const QString &option : qopOptions.split(',')) {
            qopAuth = qopAuth || option.trimmed().compare("auth", Qt::CaseInsensitive) == 0;
        }
        if (!qopAuth) {
            return {}; // auth-int only: we cannot hash bodies we did not keep
        }
    }
    const auto hash = [&](const QString &text) {
        return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), hashAlgorithm).toHex());
    };
    const QString ha1 = hash(credentials.user + ':' + realm + ':' + credentials.password);
    const QString ha2 = hash(method + ':' + uri);
    // Eight hex digits, so 10 becomes "0000000a". The hash and the header must carry the same
    // text.
    const QString nc = QStringLiteral("%1").arg(nonceCount, 8, 16, QLatin1Char('0'));
    const QString response = qopAuth ? hash(ha1 + ':' + nonce + ':' + nc + ':' + cnonce + ":auth:" + ha2)
                                     : hash(ha1 + ':' + nonce + ':' + ha2);
    QString out = QStringLiteral("Digest username=%1, realm=%2, nonce=%3, uri=%4, response=%5")
                      .arg(quoted(credentials.user), quoted(realm), quoted(nonce), quoted(uri), quoted(response));
    // Echoed as the challenge spelled it, and left out when it named none.
    if (!algorithm.isEmpty()) {
        out += ", algorithm=" + algorithm;
    }
    if (qopAuth) {
        out += ", qop=auth, nc=" + nc + ", cnonce=" + quoted(cnonce);
    }
    if (!opaque.isEmpty()) {
        out += ", opaque=" + quoted(opaque);
    }
    return out;
}

} // namespace kit::sip
