#include "kit/media/media_module.h"

#include "kit/media/media_module_location.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>

#include <optional>

namespace kit::media {

namespace {

Q_LOGGING_CATEGORY(lcMediaModule, "kit.media", QtWarningMsg)

struct MediaModuleState
{
    const MediaModuleApi *api = nullptr;
    std::optional<QString> failure; // set once a load failed, until the files to try change
    QStringList testFiles;
};

MediaModuleState &mediaModuleState()
{
    static MediaModuleState state;
    return state;
}

// Beside the executable (where it is installed), then where this build wrote it. Never the current directory
// or a path from the environment: whatever is loaded here runs inside the program.
QStringList mediaModuleCandidates()
{
    const MediaModuleState &state = mediaModuleState();
    if (!state.testFiles.isEmpty()) {
        return state.testFiles;
    }
    QStringList files;
    if (QCoreApplication::instance()) {
        // The program's own folder (the real one, behind any link to the executable), then the library
        // folders an installation beside it may use.
        const QDir program(QCoreApplication::applicationDirPath());
        for (const QString &folder :
            {QStringLiteral("."), QStringLiteral("../lib/tervanis"), QStringLiteral("../lib")}) {
            files.append(
                QDir::cleanPath(program.filePath(folder + QLatin1Char('/') + QLatin1String(kMediaModuleFileName))));
        }
    }
    files.append(QString::fromUtf8(kMediaModuleBuildFile));
    files.removeDuplicates();
    return files;
}

const MediaModuleApi *openMediaModule(QString *error)
{
    QStringList tried;
    for (const QString &file : mediaModuleCandidates()) {
        if (!QFileInfo(file).isFile()) {
            tried.append(file);
            continue;
        }
        QLibrary library(file);
        // Its media framework keeps threads and type registrations for the life of the process.
        library.setLoadHints(QLibrary::PreventUnloadHint);
        if (!library.load()) {
            *error = QStringLiteral("The media module %1 could not be loaded: %2").arg(file, library.errorString());
            return nullptr;
        }
        using Entry = const MediaModuleApi *(*)();
        const auto entry = reinterpret_cast<Entry>(library.resolve(kMediaModuleEntryPoint));
        const MediaModuleApi *api = entry ? entry() : nullptr;
        if (!api || api->version != kMediaModuleApiVersion) {
            *error = QStringLiteral("The media module %1 does not match this program").arg(file);
            return nullptr;
        }
        return api;
    }
    *error = QStringLiteral("The media module was not found (looked for %1)").arg(tried.join(QLatin1String(", ")));
    return nullptr;
}

} // namespace

const MediaModuleApi *mediaModule(QString *error)
{
    MediaModuleState &state = mediaModuleState();
    if (!state.api && !state.failure) {
        QString reason;
        state.api = openMediaModule(&reason);
        if (!state.api) {
            qCWarning(lcMediaModule, "%s", qPrintable(reason));
            state.failure = reason;
        }
    }
    if (!state.api && error) {
        *error = *state.failure;
    }
    return state.api;
}

void setMediaModuleFilesForTesting(const QStringList &files)
{
    MediaModuleState &state = mediaModuleState();
    state.testFiles = files;
    state.failure.reset();
}

} // namespace kit::media
