/*
 * Wraps a prepared SQLite statement so that it is finalised on every path and its errors become
 * SqliteError. Callers bind, step until false, read columns while a row is current, and reset
 * before binding again. sqliteExec() does the whole round for text without parameters.
 */
#include "data/local/sqlite_statement.h"

#include "data/local/app_database.h"

#include <sqlite3.h>

#include <string>

namespace tervanis {

SqliteStatement::SqliteStatement(sqlite3 *db, const char *sql) : m_db(db)
{
    // On failure SQLite leaves the statement null, so nothing leaks although the destructor does
    // not run after a throwing constructor.
    if (sqlite3_prepare_v2(m_db, sql, -1, &m_statement, nullptr) != SQLITE_OK) {
        fail("prepare");
    }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

void SqliteStatement::bind(int index, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because utf8 is gone when this method returns.
    // A null QString binds as empty text, not NULL, and so satisfies a NOT NULL column.
    if (sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
        fail("bind");
    }
}

void SqliteStatement::bind(int index, qint64 value)
{
    if (sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK) {
        fail("bind");
    }
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    fail("step");
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_statement);
    // sqlite3_reset keeps the old values; clearing them makes a parameter that is not bound again
    // read as NULL.
    sqlite3_clear_bindings(m_statement);
}

qint64 SqliteStatement::columnInt64(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

int SqliteStatement::columnInt(int column) const
{
    return sqlite3_column_int(m_statement, column);
}

QString SqliteStatement::columnText(int column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    if (!text) {
        return {};
    }
    // The length is asked for after the text, so it counts the UTF-8 bytes just produced.
    return QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column));
}

void SqliteStatement::fail(const char *what) const
{
    // The message is that of the connection's latest call, so this has to run before any other
    // SQLite call on it.
    throw SqliteError(std::string(what) + ": " + sqlite3_errmsg(m_db));
}

void sqliteExec(sqlite3 *db, const char *sql)
{
    SqliteStatement statement(db, sql);
    while (statement.step()) { }
}

} // namespace tervanis
