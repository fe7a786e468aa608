/*
 * Keeps the signed-in user's speed dials as notifier state on top of a store. build() remembers
 * the user id and the store; the change methods write to that store under that id, then call
 * reload() to publish what the store now lists. The state is thus read back rather than patched in
 * memory. build() has to run before a change method, since it sets both members.
 */
#include "speed_dials_controller.h"

#include "services/session/auth_controller.h"

#include <algorithm>

namespace tervanis {

const kit::Provider<std::shared_ptr<SpeedDialStore>> speedDialStoreProvider {
    "speedDialStoreProvider",
    [](kit::Ref &) { return std::make_shared<SpeedDialStore>(SpeedDialStore::fromAppDatabase()); }};

const kit::NotifierProvider<SpeedDialsController> speedDialsProvider {
    "speedDialsProvider", [] { return std::make_unique<SpeedDialsController>(); }};

namespace {

// A blank label falls back to the number, so every entry has something to show.
QString labelOr(const QString &label, const QString &number)
{
    const QString trimmed = label.trimmed();
    return trimmed.isEmpty() ? number.trimmed() : trimmed;
}

} // namespace

QList<SpeedDial> SpeedDialsController::build(kit::Ref &ref)
{
    // Watching the key makes a change of user trigger another build. A missing user becomes an
    // empty id, which the change methods test before they touch the store.
    m_userId = ref.watch(sessionUserKeyProvider).value_or(QString());
    m_store = ref.read(speedDialStoreProvider);
    return m_store->list(m_userId);
}

void SpeedDialsController::add(const QString &label, const QString &number)
{
    if (m_userId.isEmpty() || number.trimmed().isEmpty()) {
        return;
    }
    m_store->add(m_userId, labelOr(label, number), number.trimmed());
    reload();
}

void SpeedDialsController::edit(qint64 id, const QString &label, const QString &number)
{
    if (m_userId.isEmpty()) {
        return;
    }
    m_store->update(m_userId, id, labelOr(label, number), number.trimmed());
    reload();
}

void SpeedDialsController::remove(qint64 id)
{
    if (m_userId.isEmpty()) {
        return;
    }
    m_store->remove(m_userId, id);
    reload();
}

void SpeedDialsController::move(int from, int to)
{
    if (m_userId.isEmpty()) {
        return;
    }
    QList<SpeedDial> order = state();
    if (from < 0 || from >= order.size()) {
        return;
    }
    const SpeedDial moved = order.takeAt(from);
    // Taking the entry out shifts later positions down by one. In [A, B, C, D], moving 0 to 3
    // gives target 2 and [B, C, A, D]; moving 3 to 1 keeps target 1 and gives [A, D, B, C]. The
    // clamp turns an overshooting position into the end of the list.
    const int target = std::clamp(from < to ? to - 1 : to, 0, int(order.size()));
    order.insert(target, moved);

    QList<qint64> ids;
    ids.reserve(order.size());
    for (const SpeedDial &entry : order) {
        ids.append(entry.id);
    }
    m_store->reorder(m_userId, ids);
    reload();
}

bool SpeedDialsController::toggleExtension(const QString &extensionId, const QString &name, const QString &number)
{
    if (m_userId.isEmpty()) {
        return false;
    }
    if (const std::optional<SpeedDial> existing = m_store->findByExtension(m_userId, extensionId)) {
        m_store->remove(m_userId, existing->id);
        reload();
        return false;
    }
    // Without a database nothing is stored, so the extension is not a speed dial afterwards.
    const bool added = m_store->add(m_userId, name, number, extensionId) >= 0;
    reload();
    return added;
}

void SpeedDialsController::reload()
{
    setState(m_store->list(m_userId));
}

} // namespace tervanis
