#include "kit/securestore/secret_service_batch.h"

#include "kit/desktop/dbus_call.h"

#include <QCoroSignal>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QMap>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <gcrypt.h>

#include <array>
#include <memory>
#include <vector>

namespace kit {

namespace {

const QString kSecretsService = QStringLiteral("org.freedesktop.secrets");
const QString kSecretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString kSecretsInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kSecretsSessionInterface = QStringLiteral("org.freedesktop.Secret.Session");
// The transfer libsecret itself asks for: the secrets travel encrypted with a key agreed for this session.
const QString kSecretsAlgorithm = QStringLiteral("dh-ietf1024-sha256-aes128-cbc-pkcs7");
// The second Oakley group (RFC 2409), generator 2: the group that algorithm names.
constexpr char kSecretsPrimeHex[] = "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22"
                                    "514A08798E3404DDEF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E"
                                    "7EC6F44C42E9A637ED6B0BFF5CB6F406B7EDEE386BFB5A899FA5AE9F24117C4B1FE649286651"
                                    "ECE65381FFFFFFFFFFFFFFFF";
constexpr int kSecretsPrimeBytes = 128;
// QtKeychain's own attribute values for how an entry's text is kept, in the order its reads try them.
constexpr std::array<const char *, 3> kSecretsEntryTypes {"plaintext", "base64", "map"};

// QtKeychain keeps its entries in the Secret Service unless it picks KWallet (a KDE session, or a backend
// chosen through its environment variable): only then may this reader answer for it.
bool secretsBatchMatchesKeychain()
{
    const QByteArray backend = qgetenv("QTKEYCHAIN_BACKEND");
    if (!backend.isEmpty()) {
        return backend == "libsecret";
    }
    const QByteArray kdeVersion = qgetenv("KDE_SESSION_VERSION");
    const bool kde = kdeVersion == "4" || kdeVersion == "5" || kdeVersion == "6";
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    if (desktop == "GNOME" || desktop == "Unity" || desktop == "XFCE") {
        return true;
    }
    if (desktop == "KDE") {
        return !kde;
    }
    const QByteArray session = qgetenv("DESKTOP_SESSION");
    if (session == "gnome" || session.contains("xfce") || session == "xubuntu") {
        return true;
    }
    if (session == "kde4") {
        return false;
    }
    if (session == "kde") {
        return !kde;
    }
    if (!qgetenv("GNOME_DESKTOP_SESSION_ID").isEmpty()) {
        return true;
    }
    return qgetenv("KDE_FULL_SESSION").isEmpty() || !kde;
}

struct SecretsMpi
{
    gcry_mpi_t value = nullptr;
    ~SecretsMpi() { gcry_mpi_release(value); }
};

// The session's key agreement: our private exponent and the public value sent to the service.
class SecretsKeyExchange
{
public:
    bool start()
    {
        gcry_check_version(nullptr);
        if (gcry_mpi_scan(&m_prime.value, GCRYMPI_FMT_HEX, kSecretsPrimeHex, 0, nullptr) != 0) {
            return false;
        }
        std::array<quint32, kSecretsPrimeBytes / 4> exponent {};
        QRandomGenerator::system()->generate(exponent.begin(), exponent.end());
        reinterpret_cast<unsigned char *>(exponent.data())[0] &= 0x7f; // big-endian: below the prime
        const bool scanned = gcry_mpi_scan(&m_private.value, GCRYMPI_FMT_USG, exponent.data(), sizeof(exponent),
                                 nullptr) == 0;
        exponent.fill(0);
        if (!scanned) {
            return false;
        }
        SecretsMpi base;
        base.value = gcry_mpi_set_ui(nullptr, 2);
        SecretsMpi pub;
        pub.value = gcry_mpi_new(0);
        gcry_mpi_powm(pub.value, base.value, m_private.value, m_prime.value);
        m_public = print(pub.value, 0);
        return !m_public.isEmpty();
    }

    const QByteArray &publicValue() const { return m_public; }

    // The AES key both sides derive from the service's public value (HKDF-SHA256, no salt, no info).
    QByteArray deriveKey(const QByteArray &peerValue) const
    {
        SecretsMpi peer;
        if (gcry_mpi_scan(&peer.value, GCRYMPI_FMT_USG, peerValue.constData(), size_t(peerValue.size()), nullptr)
                != 0
            || gcry_mpi_cmp_ui(peer.value, 1) <= 0 || gcry_mpi_cmp(peer.value, m_prime.value) >= 0) {
            return {};
        }
        SecretsMpi shared;
        shared.value = gcry_mpi_new(0);
        gcry_mpi_powm(shared.value, peer.value, m_private.value, m_prime.value);
        QByteArray input = print(shared.value, kSecretsPrimeBytes);
        if (input.isEmpty()) {
            return {};
        }
        QByteArray pseudoRandom = QMessageAuthenticationCode::hash(
            input, QByteArray(32, '\0'), QCryptographicHash::Sha256);
        QByteArray key = QMessageAuthenticationCode::hash(QByteArray(1, '\x01'), pseudoRandom,
            QCryptographicHash::Sha256).left(16);
        input.fill('\0');
        pseudoRandom.fill('\0');
        return key;
    }

private:
    // Big-endian, left-padded with zeros to `width` bytes when given.
    static QByteArray print(gcry_mpi_t value, int width)
    {
        unsigned char *buffer = nullptr;
        size_t length = 0;
        if (gcry_mpi_aprint(GCRYMPI_FMT_USG, &buffer, &length, value) != 0) {
            return {};
        }
        QByteArray bytes(reinterpret_cast<const char *>(buffer), qsizetype(length));
        gcry_free(buffer);
        if (width > 0 && bytes.size() < width) {
            bytes.prepend(QByteArray(width - bytes.size(), '\0'));
        }
        return bytes;
    }

    SecretsMpi m_prime;
    SecretsMpi m_private;
    QByteArray m_public;
};

std::optional<QByteArray> decryptSecret(const QByteArray &key, const QByteArray &iv, QByteArray cipherText)
{
    if (iv.size() != 16 || cipherText.isEmpty() || cipherText.size() % 16 != 0) {
        return std::nullopt;
    }
    gcry_cipher_hd_t cipher = nullptr;
    if (gcry_cipher_open(&cipher, GCRY_CIPHER_AES128, GCRY_CIPHER_MODE_CBC, 0) != 0) {
        return std::nullopt;
    }
    const bool decrypted = gcry_cipher_setkey(cipher, key.constData(), size_t(key.size())) == 0
        && gcry_cipher_setiv(cipher, iv.constData(), size_t(iv.size())) == 0
        && gcry_cipher_decrypt(cipher, cipherText.data(), size_t(cipherText.size()), nullptr, 0) == 0;
    gcry_cipher_close(cipher);
    if (!decrypted) {
        return std::nullopt;
    }
    const int padding = static_cast<unsigned char>(cipherText.back());
    if (padding < 1 || padding > 16) {
        return std::nullopt;
    }
    for (qsizetype i = cipherText.size() - padding; i < cipherText.size(); ++i) {
        if (static_cast<unsigned char>(cipherText.at(i)) != padding) {
            return std::nullopt;
        }
    }
    cipherText.chop(padding);
    return cipherText;
}

QDBusMessage secretsCall(const QString &method)
{
    return QDBusMessage::createMethodCall(kSecretsService, kSecretsPath, kSecretsInterface, method);
}

// Every item QtKeychain keeps for the service, whatever its key and kind.
QDBusMessage serviceSearchCall(const QString &service)
{
    QDBusArgument attributes;
    attributes.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
    attributes.beginMapEntry();
    attributes << QStringLiteral("server") << service;
    attributes.endMapEntry();
    attributes.endMap();
    QDBusMessage call = secretsCall(QStringLiteral("SearchItems"));
    call << QVariant::fromValue(attributes);
    return call;
}

QDBusMessage attributesCall(const QDBusObjectPath &item)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kSecretsService, item.path(),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.Secret.Item") << QStringLiteral("Attributes");
    return call;
}

// Awaits a call already sent, so that many can be out on the bus at once.
QCoro::Task<QDBusMessage> replyOf(QDBusPendingCall pending)
{
    QDBusPendingCallWatcher watcher(pending);
    if (!watcher.isFinished()) {
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    }
    co_return watcher.reply();
}

struct SecretsSearch
{
    QList<QDBusObjectPath> unlocked;
    QList<QDBusObjectPath> locked;
};

std::optional<SecretsSearch> parseSearch(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("aoao")) {
        return std::nullopt;
    }
    return SecretsSearch {qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0)),
        qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1))};
}

std::optional<QMap<QString, QString>> parseAttributes(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("v")) {
        return std::nullopt;
    }
    const QVariant value = qdbus_cast<QDBusVariant>(reply.arguments().at(0)).variant();
    if (!value.canConvert<QDBusArgument>()) {
        return std::nullopt;
    }
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("a{ss}")) {
        return std::nullopt;
    }
    QMap<QString, QString> attributes;
    argument >> attributes;
    return attributes;
}

struct SecretsValue
{
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

std::optional<QHash<QString, SecretsValue>> parseSecrets(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("a{o(oayays)}")) {
        return std::nullopt;
    }
    QHash<QString, SecretsValue> secrets;
    const QDBusArgument argument = reply.arguments().at(0).value<QDBusArgument>();
    argument.beginMap();
    while (!argument.atEnd()) {
        QDBusObjectPath item;
        QDBusObjectPath session;
        SecretsValue secret;
        argument.beginMapEntry();
        argument >> item;
        argument.beginStructure();
        argument >> session >> secret.parameters >> secret.value >> secret.contentType;
        argument.endStructure();
        argument.endMapEntry();
        secrets.insert(item.path(), secret);
    }
    argument.endMap();
    return secrets;
}

} // namespace

QCoro::Task<std::optional<QHash<QString, std::optional<QString>>>> readSecretServiceBatch(
    QString service, QStringList keys)
{
    using Result = std::optional<QHash<QString, std::optional<QString>>>;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!secretsBatchMatchesKeychain() || !bus.isConnected()) {
        co_return Result();
    }

    // One search for everything the service keeps. The service answers requests one after another, so a
    // search per key and kind (45 at start-up) queued for some 10 ms behind each other.
    const auto found = parseSearch(co_await replyOf(bus.asyncCall(serviceSearchCall(service))));
    // A locked item would need an unlock prompt, which only the keychain's own read may raise.
    if (!found || !found->locked.isEmpty()) {
        co_return Result();
    }
    QHash<QString, std::optional<QString>> values;
    for (const QString &key : std::as_const(keys)) {
        values.insert(key, std::nullopt);
    }
    // Nothing kept (a first start): every key is absent, and no session is needed to say so.
    if (found->unlocked.isEmpty()) {
        co_return values;
    }

    SecretsKeyExchange exchange;
    if (!exchange.start()) {
        co_return Result();
    }
    // The session and each item's attributes (which key, which kind) go out together.
    QDBusMessage open = secretsCall(QStringLiteral("OpenSession"));
    open << kSecretsAlgorithm << QVariant::fromValue(QDBusVariant(exchange.publicValue()));
    const QDBusPendingCall opening = bus.asyncCall(open);
    std::vector<QDBusPendingCall> attributeReads;
    attributeReads.reserve(size_t(found->unlocked.size()));
    for (const QDBusObjectPath &item : found->unlocked) {
        attributeReads.push_back(bus.asyncCall(attributesCall(item)));
    }

    const QDBusMessage opened = co_await replyOf(opening);
    if (opened.type() != QDBusMessage::ReplyMessage || opened.signature() != QLatin1String("vo")) {
        co_return Result();
    }
    const QDBusObjectPath session = qdbus_cast<QDBusObjectPath>(opened.arguments().at(1));
    const QDBusVariant output = qdbus_cast<QDBusVariant>(opened.arguments().at(0));
    QByteArray sessionKey = exchange.deriveKey(output.variant().toByteArray());
    const auto closeSession = [&bus, session] {
        bus.asyncCall(QDBusMessage::createMethodCall(
            kSecretsService, session.path(), kSecretsSessionInterface, QStringLiteral("Close")));
    };
    bool answerable = !sessionKey.isEmpty();

    // Per key, the item of each kind in QtKeychain's order of kinds. Two items of one key and kind would leave
    // the keychain's own choice between them to the service's order: that is left to the keychain.
    std::vector<std::vector<std::pair<QString, const char *>>> candidates(size_t(keys.size()));
    QList<QDBusObjectPath> items;
    std::vector<QMap<QString, QString>> attributes(attributeReads.size());
    for (size_t i = 0; i < attributeReads.size(); ++i) {
        const auto read = parseAttributes(co_await replyOf(attributeReads[i]));
        if (!read) {
            answerable = false;
            continue;
        }
        attributes[i] = *read;
    }
    for (qsizetype k = 0; answerable && k < keys.size(); ++k) {
        for (const char *type : kSecretsEntryTypes) {
            std::optional<qsizetype> match;
            for (size_t i = 0; i < attributes.size(); ++i) {
                const QMap<QString, QString> &itemAttributes = attributes[i];
                if (itemAttributes.value(QStringLiteral("user")) != keys.at(k)
                    || itemAttributes.value(QStringLiteral("server")) != service
                    || itemAttributes.value(QStringLiteral("type")) != QLatin1String(type)) {
                    continue;
                }
                if (match) {
                    answerable = false;
                }
                match = qsizetype(i);
            }
            if (match) {
                const QDBusObjectPath &item = found->unlocked.at(*match);
                candidates[size_t(k)].emplace_back(item.path(), type);
                items.append(item);
            }
        }
    }
    if (!answerable) {
        sessionKey.fill('\0');
        closeSession();
        co_return Result();
    }

    QHash<QString, SecretsValue> secrets;
    if (!items.isEmpty()) {
        QDBusMessage fetch = secretsCall(QStringLiteral("GetSecrets"));
        fetch << QVariant::fromValue(items) << QVariant::fromValue(session);
        const auto fetched = parseSecrets(co_await replyOf(bus.asyncCall(fetch)));
        if (!fetched) {
            sessionKey.fill('\0');
            closeSession();
            co_return Result();
        }
        secrets = *fetched;
    }
    closeSession();

    for (qsizetype k = 0; k < keys.size(); ++k) {
        std::optional<QString> value;
        for (const auto &[path, type] : candidates[size_t(k)]) {
            const auto secret = secrets.constFind(path);
            if (secret == secrets.cend()) {
                continue;
            }
            std::optional<QByteArray> plain = decryptSecret(sessionKey, secret->parameters, secret->value);
            if (!plain) {
                sessionKey.fill('\0');
                co_return Result();
            }
            // Like the keychain's read, only a text secret counts; it is taken as it stands, or decoded from
            // base64 where it was kept that way.
            if (secret->contentType != QLatin1String("text/plain")) {
                continue;
            }
            value = QString::fromUtf8(qstrcmp(type, "base64") == 0 ? QByteArray::fromBase64(*plain) : *plain);
            plain->fill('\0');
            break;
        }
        values.insert(keys.at(k), value);
    }
    sessionKey.fill('\0');
    co_return values;
}

} // namespace kit
