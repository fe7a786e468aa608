#pragma once

// What the sound module exports (see sound_player.h). Members are only ever added at the end, with a new version.

#include "kit/sound/sound_player.h"

#include <QStringList>

namespace kit::sound {

struct SoundModuleApi
{
    int version = 0;
    SoundPlayer *(*createPlayer)(QObject *parent) = nullptr;
    QList<VideoInput> (*videoInputs)() = nullptr;
};

inline constexpr int kSoundModuleApiVersion = 1;
// extern "C" const SoundModuleApi *tervanis_sound_module();
inline constexpr char kSoundModuleEntryPoint[] = "tervanis_sound_module";

// Tests: the only files tried from now on (empty: the usual places again); an earlier failure is forgotten.
void setSoundModuleFilesForTesting(const QStringList &files);

} // namespace kit::sound
