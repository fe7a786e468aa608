// The sound module's entry point: the one symbol it exports (see sound_module.h).
#include "kit/sound/media_device_guard.h"
#include "kit/sound/qt_sound_player.h"
#include "kit/sound/sound_module.h"

#include <QCameraDevice>
#include <QMediaDevices>

namespace {

kit::SoundPlayer *createModuleSoundPlayer(QObject *parent)
{
    return new kit::sound::QtSoundPlayer(parent);
}

QList<kit::VideoInput> moduleVideoInputs()
{
    QList<kit::VideoInput> inputs;
    for (const QCameraDevice &camera : QMediaDevices::videoInputs()) {
        inputs.append({QString::fromUtf8(camera.id()), camera.description()});
    }
    return inputs;
}

} // namespace

extern "C" Q_DECL_EXPORT const kit::sound::SoundModuleApi *tervanis_sound_module()
{
    static const kit::sound::SoundModuleApi api {
        kit::sound::kSoundModuleApiVersion, &createModuleSoundPlayer, &moduleVideoInputs};
    // Everything the module does goes through Qt Multimedia's devices: guarded from the moment it is loaded.
    static const bool guarded = (kit::sound::guardMediaDevices(), true);
    Q_UNUSED(guarded);
    return &api;
}
