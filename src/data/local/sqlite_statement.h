#pragma once

#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace tervanis {

// One prepared statement; values are always bound, never spliced into the text. Errors throw SqliteError.
class SqliteStatement
{
public:
    SqliteStatement(sqlite3 *db, const char *sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // Parameters are numbered from 1.
    void bind(int index, const QString &value);
    void bind(int index, qint64 value);

    // true while a row is available; false when done.
    bool step();
    void reset();

    qint64 columnInt64(int column) const;
    int columnInt(int column) const;
    // A NULL column reads as the empty text.
    QString columnText(int column) const;

private:
    [[noreturn]] void fail(const char *what) const;

    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
};

// Runs a statement that takes no parameters and returns no rows.
void sqliteExec(sqlite3 *db, const char *sql);

} // namespace tervanis
