/*
 * Keeps one process-wide SQLite connection, opened by the first call of instanceOrNull(), and
 * creates the speed dial table in it. The path runs from the host's support folder through open()
 * to migrate(); an exception on the way is recorded by instanceOrNull(), which then keeps
 * returning null. setHost() therefore has to come before that first call. Neither the static state
 * nor the connection (SQLITE_OPEN_NOMUTEX) is locked, so threads must not use them at the same
 * time.
 */
#include "data/local/app_database.h"

#include "data/local/sqlite_statement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace tervanis {

namespace {

const QString kFileName = QStringLiteral("tervanis.db");

std::unique_ptr<AppDatabase> s_instance;
bool s_failed = false;
QString s_lastError;
// Constant-initialised, so the host set while static objects are made is never overwritten.
constinit AppDatabaseHost appDatabaseHost;

} // namespace

AppDatabase::AppDatabase(sqlite3 *db) : m_db(db) { }

AppDatabase::~AppDatabase()
{
    sqlite3_close_v2(m_db);
}

AppDatabase *AppDatabase::instanceOrNull()
{
    if (s_instance) {
        return s_instance.get();
    }
    if (s_failed) {
        return nullptr;
    }
    try {
        // An unset host callback gives an empty folder, which takes the same failure path as a
        // file that cannot be opened.
        const QString folder = appDatabaseHost.supportFolder ? appDatabaseHost.supportFolder() : QString();
        if (folder.isEmpty()) {
            throw SqliteError("no hay carpeta de datos disponible");
        }
        s_instance = open(QDir(folder).filePath(kFileName));
        return s_instance.get();
    } catch (const std::exception &error) {
        s_failed = true;
        s_lastError = QString::fromUtf8(error.what());
        if (appDatabaseHost.logError) {
            appDatabaseHost.logError(
                QStringLiteral("AppDatabase"), QStringLiteral("no se pudo abrir la base local: ") + s_lastError);
        }
        return nullptr;
    }
}

QString AppDatabase::lastError()
{
    return s_lastError;
}

void AppDatabase::setHost(const AppDatabaseHost &host)
{
    appDatabaseHost = host;
}

bool AppDatabase::failed()
{
    return s_failed;
}

std::unique_ptr<AppDatabase> AppDatabase::open(const QString &path)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        throw SqliteError(QStringLiteral("no se pudo crear la carpeta %1").arg(info.absolutePath()).toStdString());
    }
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails. It carries the message and
        // still has to be closed, so the text is copied out first.
        const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw SqliteError("sqlite3_open: " + message);
    }
    // The object owns the handle before migrate() runs, so an exception there still closes the
    // connection.
    std::unique_ptr<AppDatabase> database(new AppDatabase(db));
    // Another instance of the application may hold a write lock for a moment.
    sqlite3_busy_timeout(db, 2000);
    database->migrate();
    return database;
}

void AppDatabase::migrate()
{
    // Both creations are conditional, so a migration interrupted before the version is written simply runs
    // again at the next start.
    SqliteStatement version(m_db, "PRAGMA user_version");
    const int current = version.step() ? version.columnInt(0) : 0;
    // Ends the read, so this statement holds no read transaction open while the schema is written.
    version.reset();
    if (current >= kSchemaVersion) {
        return;
    }
    sqliteExec(m_db,
        "CREATE TABLE IF NOT EXISTS speed_dials ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " user_id TEXT NOT NULL,"
        " label TEXT NOT NULL,"
        " number TEXT NOT NULL,"
        " extension_id TEXT NOT NULL DEFAULT '',"
        " position INTEGER NOT NULL DEFAULT 0,"
        " created_at TEXT NOT NULL)");
    sqliteExec(m_db, "CREATE INDEX IF NOT EXISTS idx_speed_dials_user ON speed_dials (user_id, position)");
    // Must equal kSchemaVersion: with the constant raised to 2 alone, the file would stay at 1 and
    // this block would run at every start.
    sqliteExec(m_db, "PRAGMA user_version = 1");
    if (appDatabaseHost.logInfo) {
        appDatabaseHost.logInfo(QStringLiteral("AppDatabase"), QStringLiteral("esquema local creado (v1)"));
    }
}

void AppDatabase::resetForTests()
{
    s_instance.reset();
    s_failed = false;
    s_lastError.clear();
}

} // namespace tervanis
