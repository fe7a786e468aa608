/*
 * Loads the media module on demand and hands out its table of functions. mediaModule() keeps
 * either the table or the reason for a failed load in one shared state, so later calls neither
 * load nor search again. The state has no lock, so its callers must stay on one thread.
 */
#include "kit/media/media_module.h"

#include "kit/media/media_module_location.h"
#include "kit/media/program_module.h"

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

QStringList mediaModuleCandidates()
{
    const MediaModuleState &state = mediaModuleState();
    if (!state.testFiles.isEmpty()) {
        return state.testFiles;
    }
    return programModuleFiles(kMediaModuleFileName);
}

const MediaModuleApi *openMediaModule(QString *error)
{
    const auto *api = static_cast<const MediaModuleApi *>(
        openProgramModule(mediaModuleCandidates(), kMediaModuleEntryPoint, QStringLiteral("media"), error));
    // The entry point is resolved by name and its result cast from an untyped pointer, so the
    // version is compared before a caller can use the function pointers.
    if (api && api->version != kMediaModuleApiVersion) {
        *error = QStringLiteral("The media module does not match this program");
        return nullptr;
    }
    return api;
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
    // Forgetting the failure makes the next mediaModule() call search again; a module already
    // loaded stays in use.
    state.failure.reset();
}

} // namespace kit::media
