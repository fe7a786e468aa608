#pragma once

#include "data/local/speed_dial_store.h"
#include "domain/entities/speed_dial.h"
#include "kit/reactive/reactive.h"

#include <QList>
#include <QString>

#include <memory>

namespace tervanis {

// The signed-in user's speed dials. The list is read again after each change made here and whenever the user
// changes; with nobody signed in it is empty and every change is ignored.
class SpeedDialsController : public kit::Notifier<QList<SpeedDial>>
{
public:
    QList<SpeedDial> build(kit::Ref &ref) override;

    void add(const QString &label, const QString &number);
    void edit(qint64 id, const QString &label, const QString &number);
    void remove(qint64 id);
    // `to` counts positions before the dragged entry is taken out, as a reorderable list reports it. A failing
    // reorder is rolled back by the store and thrown; the list keeps its order.
    void move(int from, int to);
    // Whether the extension is a speed dial afterwards.
    bool toggleExtension(const QString &extensionId, const QString &name, const QString &number);

private:
    void reload();

    QString m_userId;
    std::shared_ptr<SpeedDialStore> m_store;
};

// The store over the local database, opened lazily on first read; inert when the database could not be opened.
extern const kit::Provider<std::shared_ptr<SpeedDialStore>> speedDialStoreProvider;
extern const kit::NotifierProvider<SpeedDialsController> speedDialsProvider;

} // namespace tervanis
