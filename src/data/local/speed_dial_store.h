#pragma once

#include "domain/entities/speed_dial.h"

#include <QList>
#include <QString>

#include <optional>

struct sqlite3;

namespace tervanis {

// The signed-in user's speed dials in the local database; every operation touches only that user's rows.
// Without a database (db is null) every operation returns at once and touches nothing. Synchronous; a failing
// statement throws SqliteError.
class SpeedDialStore
{
public:
    explicit SpeedDialStore(sqlite3 *db);

    // The store over AppDatabase::instanceOrNull(), inert when the database is unavailable.
    static SpeedDialStore fromAppDatabase();

    bool isAvailable() const { return m_db != nullptr; }

    // The new row's id, placed after the user's last speed dial; -1 without a database.
    qint64 add(const QString &userId, const QString &label, const QString &number, const QString &extensionId = {});
    // In list order (position, then id); empty for an empty user id.
    QList<SpeedDial> list(const QString &userId) const;
    // Label and number only; the position is kept.
    void update(const QString &userId, qint64 id, const QString &label, const QString &number);
    // Deletes one speed dial and renumbers the rest 0..n-1.
    void remove(const QString &userId, qint64 id);
    // Positions 0, 1, 2... in the order of ids, all or nothing.
    void reorder(const QString &userId, const QList<qint64> &ids);
    std::optional<SpeedDial> findByExtension(const QString &userId, const QString &extensionId) const;

private:
    sqlite3 *m_db;
};

} // namespace tervanis
