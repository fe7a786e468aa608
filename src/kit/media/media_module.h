#pragma once

// The WebRTC media of the program (GStreamer, webrtcbin, libnice) is built as a module of its own and loaded
// the first time a room or a call needs it: those libraries are large, and most sessions never use them. The
// rest of the program reaches the module only through the factories below and the abstract Room and CallMedia.

#include <QString>
#include <QStringList>

#include <memory>

class QObject;

namespace kit::sfu {
class Room;
struct RoomOptions;
} // namespace kit::sfu

namespace kit::sip {
class CallMedia;
struct MediaSettings;
} // namespace kit::sip

namespace kit::media {

// What the module's entry point returns. Members are only ever added at the end, with a new version.
struct MediaModuleApi
{
    int version = 0;
    std::shared_ptr<sfu::Room> (*createRoom)(const sfu::RoomOptions &options) = nullptr;
    sip::CallMedia *(*createCallMedia)(const sip::MediaSettings &settings, QObject *parent) = nullptr;
    bool (*initializeCallMedia)(QString *error) = nullptr;
};

inline constexpr int kMediaModuleApiVersion = 1;
// extern "C" const MediaModuleApi *tervanis_media_module();
inline constexpr char kMediaModuleEntryPoint[] = "tervanis_media_module";

// The module, loaded on the first call; null when it cannot be found or loaded (the reason goes to `error`
// and to the log). Main thread.
const MediaModuleApi *mediaModule(QString *error = nullptr);

// Tests: the only files tried from now on (empty: the usual places again); an earlier failure is forgotten.
void setMediaModuleFilesForTesting(const QStringList &files);

} // namespace kit::media
