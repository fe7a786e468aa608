/*
 * Keeps three main-window switches as the texts "true" and "false" in the application's secure
 * store. The load methods go through readFlag(), which turns a read error into a missing value, so
 * each of them only decides what missing means. The save methods write straight to the store and
 * let its exceptions through. windowPrefsProvider runs load(), which combines two of the switches
 * into one WindowPrefs.
 */
#include "core/window/window_prefs_store.h"

#include "core/storage/app_secure_store.h"
#include "kit/securestore/secure_store.h"

namespace tervanis {

namespace {

// The stored text, or nothing when missing or unreadable.
QCoro::Task<std::optional<QString>> readFlag(QString key)
{
    try {
        co_return co_await appSecureStore().read(key);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

} // namespace

// Missing gives true, "true" gives true, and any other text, such as "false" or "TRUE", gives
// false.
QCoro::Task<bool> WindowPrefsStore::loadCloseToTray() const
{
    const auto value = co_await readFlag(QString::fromLatin1(closeToTrayKey));
    // Only a stored text turns it off, so a broken store never leaves the window unreachable.
    co_return !value || *value == QLatin1String("true");
}

QCoro::Task<bool> WindowPrefsStore::loadStartMinimized() const
{
    const auto value = co_await readFlag(QString::fromLatin1(startMinimizedKey));
    // The value is tested first because an empty optional must not be dereferenced; missing
    // therefore gives false.
    co_return value &&*value == QLatin1String("true");
}

QCoro::Task<bool> WindowPrefsStore::loadTrayHintShown() const
{
    const auto value = co_await readFlag(QString::fromLatin1(trayHintShownKey));
    co_return value &&*value == QLatin1String("true");
}

QCoro::Task<WindowPrefs> WindowPrefsStore::load() const
{
    WindowPrefs prefs;
    prefs.closeToTray = co_await loadCloseToTray();
    prefs.startMinimized = co_await loadStartMinimized();
    co_return prefs;
}

QCoro::Task<> WindowPrefsStore::saveCloseToTray(bool on) const
{
    co_await appSecureStore().write(QString::fromLatin1(closeToTrayKey), on ? "true" : "false");
}

QCoro::Task<> WindowPrefsStore::saveStartMinimized(bool on) const
{
    co_await appSecureStore().write(QString::fromLatin1(startMinimizedKey), on ? "true" : "false");
}

QCoro::Task<> WindowPrefsStore::saveTrayHintShown() const
{
    co_await appSecureStore().write(QString::fromLatin1(trayHintShownKey), QStringLiteral("true"));
}

const kit::Provider<std::shared_ptr<WindowPrefsStore>> windowPrefsStoreProvider {
    "windowPrefsStoreProvider", [](kit::Ref &) { return std::make_shared<WindowPrefsStore>(); }};

const kit::FutureProvider<WindowPrefs> windowPrefsProvider {
    "windowPrefsProvider", [](kit::Ref &ref) -> QCoro::Task<WindowPrefs> {
        // Held in the coroutine's frame so that the store outlives the suspended load(), which
        // works through a plain this pointer.
        const auto store = ref.read(windowPrefsStoreProvider);
        co_return co_await store->load();
    }};

} // namespace tervanis
