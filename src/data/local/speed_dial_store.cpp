/*
 * Keeps each user's speed dials as rows of the speed_dials table, ordered by a position column.
 * add() appends at the end, list() reads in order, and remove() feeds what list() still returns to
 * reorder(), which renumbers inside one transaction. The store borrows the connection and never
 * closes it, so it must not outlive the AppDatabase it came from.
 */
#include "data/local/speed_dial_store.h"

#include "data/local/app_database.h"
#include "data/local/sqlite_statement.h"

#include <QDateTime>

#include <sqlite3.h>

namespace tervanis {

SpeedDialStore::SpeedDialStore(sqlite3 *db) : m_db(db) { }

SpeedDialStore SpeedDialStore::fromAppDatabase()
{
    AppDatabase *database = AppDatabase::instanceOrNull();
    return SpeedDialStore(database ? database->handle() : nullptr);
}

qint64 SpeedDialStore::add(
    const QString &userId, const QString &label, const QString &number, const QString &extensionId)
{
    if (!m_db) {
        return -1;
    }
    // Positions 0, 1 and 2 give 3. For a user without rows MAX is NULL, and COALESCE turns that
    // into 0.
    SqliteStatement next(m_db, "SELECT COALESCE(MAX(position) + 1, 0) FROM speed_dials WHERE user_id = ?1");
    next.bind(1, userId);
    const qint64 position = next.step() ? next.columnInt64(0) : 0;

    SqliteStatement insert(m_db,
        "INSERT INTO speed_dials (user_id, label, number, extension_id, position, created_at)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    insert.bind(1, userId);
    insert.bind(2, label);
    insert.bind(3, number);
    insert.bind(4, extensionId);
    insert.bind(5, position);
    insert.bind(6, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    insert.step();
    // The row id belongs to the connection's latest insert, so no other insert may come between
    // the step and this call.
    return sqlite3_last_insert_rowid(m_db);
}

QList<SpeedDial> SpeedDialStore::list(const QString &userId) const
{
    QList<SpeedDial> dials;
    if (!m_db || userId.isEmpty()) {
        return dials;
    }
    // The position serves the sorting and is not copied into the result; callers get it as the
    // order of the list. The id settles ties between equal positions.
    SqliteStatement select(m_db,
        "SELECT id, label, number, extension_id, position FROM speed_dials"
        " WHERE user_id = ?1 ORDER BY position ASC, id ASC");
    select.bind(1, userId);
    while (select.step()) {
        SpeedDial dial;
        dial.id = select.columnInt64(0);
        dial.label = select.columnText(1);
        dial.number = select.columnText(2);
        dial.extensionId = select.columnText(3);
        dials.append(dial);
    }
    return dials;
}

void SpeedDialStore::update(const QString &userId, qint64 id, const QString &label, const QString &number)
{
    if (!m_db) {
        return;
    }
    // The user id in the condition means that an id belonging to someone else matches no row and
    // changes nothing.
    SqliteStatement statement(m_db, "UPDATE speed_dials SET label = ?1, number = ?2 WHERE id = ?3 AND user_id = ?4");
    statement.bind(1, label);
    statement.bind(2, number);
    statement.bind(3, id);
    statement.bind(4, userId);
    statement.step();
}

void SpeedDialStore::remove(const QString &userId, qint64 id)
{
    if (!m_db) {
        return;
    }
    SqliteStatement statement(m_db, "DELETE FROM speed_dials WHERE id = ?1 AND user_id = ?2");
    statement.bind(1, id);
    statement.bind(2, userId);
    statement.step();

    // Closes the gap: deleting the second of positions 0, 1, 2, 3 leaves 0, 2, 3, which reorder()
    // rewrites as 0, 1, 2. The delete is already committed by then, outside reorder()'s
    // transaction.
    const QList<SpeedDial> remaining = list(userId);
    if (remaining.isEmpty()) {
        return;
    }
    QList<qint64> ids;
    ids.reserve(remaining.size());
    for (const SpeedDial &dial : remaining) {
        ids.append(dial.id);
    }
    reorder(userId, ids);
}

void SpeedDialStore::reorder(const QString &userId, const QList<qint64> &ids)
{
    if (!m_db) {
        return;
    }
    // Takes the write lock at once, so a competing writer is met here and not halfway through the
    // updates. The caller must not have a transaction open, since SQLite does not nest them.
    sqliteExec(m_db, "BEGIN IMMEDIATE");
    try {
        SqliteStatement statement(m_db, "UPDATE speed_dials SET position = ?1 WHERE id = ?2 AND user_id = ?3");
        // Ids that match none of the user's rows are passed over, and rows not named in ids keep
        // their old position.
        for (qsizetype i = 0; i < ids.size(); ++i) {
            statement.bind(1, qint64(i));
            statement.bind(2, ids.at(i));
            statement.bind(3, userId);
            statement.step();
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // the next round depends on this.
            statement.reset();
        }
        sqliteExec(m_db, "COMMIT");
    } catch (...) {
        // Never leave positions half renumbered; a failed rollback leaves SQLite's own automatic one.
        try {
            sqliteExec(m_db, "ROLLBACK");
        } catch (const SqliteError &) { }
        // The original error goes on to the caller, not one from the rollback.
        throw;
    }
}

std::optional<SpeedDial> SpeedDialStore::findByExtension(const QString &userId, const QString &extensionId) const
{
    // Dials added without an extension store an empty text, so an empty search would match the
    // first of those.
    if (!m_db || extensionId.isEmpty()) {
        return std::nullopt;
    }
    // With several dials for one extension, the first in list order is returned.
    for (const SpeedDial &dial : list(userId)) {
        if (dial.extensionId == extensionId) {
            return dial;
        }
    }
    return std::nullopt;
}

} // namespace tervanis
