/*
 * Gives the program its sound players and camera list through a module opened on first need. Both
 * public calls go through soundModule(), which keeps the opened function table, or the reason it
 * failed, in one shared state, so a failed load is not tried again on each call. A table whose
 * version differs counts as a failure. Naming other files forgets a failure but leaves a loaded
 * table in place.
 */
#include "kit/sound/sound_player.h"

#include "kit/media/program_module.h"
#include "kit/sound/sound_module.h"
#include "kit/sound/sound_module_location.h"

#include <QLoggingCategory>

#include <optional>

namespace kit {

namespace {

Q_LOGGING_CATEGORY(lcSoundModule, "kit.sound", QtWarningMsg)

struct SoundModuleState
{
    const sound::SoundModuleApi *api = nullptr;
    std::optional<QString> failure; // set once a load failed, until the files to try change
    QStringList testFiles;
};

SoundModuleState &soundModuleState()
{
    static SoundModuleState state;
    return state;
}

const sound::SoundModuleApi *soundModule(QString *error)
{
    SoundModuleState &state = soundModuleState();
    if (!state.api && !state.failure) {
        const QStringList files = state.testFiles.isEmpty()
            ? programModuleFiles(sound::kSoundModuleFileName)
            : state.testFiles;
        QString reason;
        state.api = static_cast<const sound::SoundModuleApi *>(
            openProgramModule(files, sound::kSoundModuleEntryPoint, QStringLiteral("sound"), &reason));
        if (state.api && state.api->version != sound::kSoundModuleApiVersion) {
            state.api = nullptr;
            reason = QStringLiteral("The sound module does not match this program");
        }
        if (!state.api) {
            qCWarning(lcSoundModule, "%s", qPrintable(reason));
            state.failure = reason;
        }
    }
    // The block above leaves either api or failure set, so the optional holds a reason whenever
    // api is null.
    if (!state.api && error) {
        *error = *state.failure;
    }
    return state.api;
}

} // namespace

SoundPlayer *createSoundPlayer(QObject *parent, QString *error)
{
    const sound::SoundModuleApi *api = soundModule(error);
    return api ? api->createPlayer(parent) : nullptr;
}

QList<VideoInput> videoInputs()
{
    // The reason is dropped here; the load that failed has already logged it.
    const sound::SoundModuleApi *api = soundModule(nullptr);
    return api ? api->videoInputs() : QList<VideoInput>();
}

void sound::setSoundModuleFilesForTesting(const QStringList &files)
{
    SoundModuleState &state = soundModuleState();
    state.testFiles = files;
    state.failure.reset();
}

} // namespace kit
