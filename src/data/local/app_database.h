#pragma once

#include <QString>

#include <memory>
#include <stdexcept>

struct sqlite3;

namespace tervanis {

// A failing SQLite call: the library's message, prefixed with what was being done.
class SqliteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What the database takes from the application's diagnostics: the per-user support folder that holds its file, and
// the log its schema creation and a failed open are written to. The crash reporter provides them as the product
// loads; without them the database does not open.
struct AppDatabaseHost
{
    QString (*supportFolder)() = nullptr;
    void (*logInfo)(const QString &tag, const QString &message) = nullptr;
    void (*logError)(const QString &source, const QString &error) = nullptr;
};

// The one local SQLite database ("tervanis.db" beside the crash log). Opened on first use and kept open for the
// life of the process; when opening fails the failure is logged once and the local features stay inert.
class AppDatabase
{
public:
    ~AppDatabase();
    AppDatabase(const AppDatabase &) = delete;
    AppDatabase &operator=(const AppDatabase &) = delete;

    // The open database, or nullptr when it could not be opened (never retried in this process).
    static AppDatabase *instanceOrNull();
    // Why opening failed; empty while the database is open or not yet tried.
    static QString lastError();
    static bool failed();
    static void setHost(const AppDatabaseHost &host);

    // Opens (creating when missing) the database file at path and brings its schema up to date; throws
    // SqliteError. instanceOrNull() uses this with the file in the support folder.
    static std::unique_ptr<AppDatabase> open(const QString &path);

    static constexpr int kSchemaVersion = 1;

    sqlite3 *handle() const { return m_db; }

    // Test support: close the process-wide database and forget a failed open.
    static void resetForTests();

private:
    explicit AppDatabase(sqlite3 *db);
    void migrate();

    sqlite3 *m_db;
};

} // namespace tervanis
