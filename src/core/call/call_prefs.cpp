/*
 * Turns two text entries of the secure store into call preferences and writes one of them back.
 * Each single load reads its own key and hands the optional text to a static parser, and load()
 * joins the two results. Consumers get them through callPrefsProvider, which takes the store from
 * callPrefsStoreProvider.
 */
#include "core/call/call_prefs.h"

#include "core/storage/app_secure_store.h"
#include "kit/securestore/secure_store.h"

#include <algorithm>

namespace tervanis {

bool CallPrefsStore::parseAutoAnswer(const std::optional<QString> &stored)
{
    return stored && *stored == u"true";
}

// "7" gives 7, "-3" gives 0 and "25" gives 10; a missing entry or text such as "5s" gives 0.
int CallPrefsStore::parseDelaySeconds(const std::optional<QString> &stored)
{
    if (!stored) {
        return 0;
    }
    bool ok = false;
    // Wider than int so that a huge number still clamps to the maximum instead of failing to parse.
    const qlonglong value = stored->toLongLong(&ok, 10);
    if (!ok) {
        return 0;
    }
    // Clamped before the cast, so narrowing to int cannot change the value.
    return static_cast<int>(std::clamp<qlonglong>(value, 0, maxDelaySeconds));
}

QCoro::Task<bool> CallPrefsStore::loadAutoAnswer() const
{
    try {
        const std::optional<QString> stored = co_await appSecureStore().read(QString::fromLatin1(autoAnswerKey));
        co_return parseAutoAnswer(stored);
    } catch (const std::exception &) {
        // A std::exception from the read ends here as the default, so load() still goes on to the
        // delay key.
        co_return false;
    }
}

QCoro::Task<int> CallPrefsStore::loadDelaySeconds() const
{
    try {
        const std::optional<QString> stored =
            co_await appSecureStore().read(QString::fromLatin1(autoAnswerDelayKey));
        co_return parseDelaySeconds(stored);
    } catch (const std::exception &) {
        co_return 0;
    }
}

QCoro::Task<CallPrefs> CallPrefsStore::load() const
{
    CallPrefs prefs;
    prefs.autoAnswer = co_await loadAutoAnswer();
    prefs.delaySeconds = co_await loadDelaySeconds();
    co_return prefs;
}

QCoro::Task<> CallPrefsStore::saveAutoAnswer(bool on) const
{
    const QString key = QString::fromLatin1(autoAnswerKey);
    // "true" must stay exactly what parseAutoAnswer() compares with, or a saved choice would load
    // as off.
    const QString value = on ? QStringLiteral("true") : QStringLiteral("false");
    co_await appSecureStore().write(key, value);
}

const kit::Provider<std::shared_ptr<const CallPrefsStore>> callPrefsStoreProvider {
    "callPrefsStoreProvider", [](kit::Ref &) {
        static const auto store = std::make_shared<const CallPrefsStore>();
        return store;
    }};

const kit::FutureProvider<CallPrefs> callPrefsProvider {
    "callPrefsProvider", [](kit::Ref &ref) -> QCoro::Task<CallPrefs> {
        const std::shared_ptr<const CallPrefsStore> store = ref.read(callPrefsStoreProvider);
        co_return co_await store->load();
    }};

} // namespace tervanis
