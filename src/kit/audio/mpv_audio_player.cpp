/*
 * Wraps one libmpv handle configured for sound without video. The constructor sets options,
 * initialises the core and only then attaches the wakeup, which leads back to draining the event
 * queue on this object's side. The remaining methods are direct calls on that handle, with
 * negative status codes turned into exceptions. The destructor takes the wakeup off before the
 * handle goes.
 */
#include "kit/audio/mpv_audio_player.h"

#include "kit/audio/mpv_wakeup.h"

#include <mpv/client.h>

#include <clocale>
#include <stdexcept>
#include <string>

namespace kit {

namespace {

// libmpv reports errors as negative codes, so zero and positive results pass. The text reads like
// "loadfile: " followed by libmpv's own reason.
void check(int status, const char *what)
{
    if (status < 0) {
        throw std::runtime_error(std::string(what) + ": " + mpv_error_string(status));
    }
}

// A node's union is valid only for the member its format names, so the format is tested before the
// string is read. The result is a copy and survives the freeing of the node.
QString nodeText(const mpv_node &node)
{
    return node.format == MPV_FORMAT_STRING && node.u.string ? QString::fromUtf8(node.u.string) : QString();
}

} // namespace

MpvAudioPlayer::MpvAudioPlayer(const QString &clientName, QObject *parent)
    : QObject(parent)
{
    // libmpv refuses a locale whose decimal separator is not "."; the application object may have changed it.
    std::setlocale(LC_NUMERIC, "C");
    m_handle = mpv_create();
    if (!m_handle) {
        throw std::runtime_error("mpv_create failed");
    }
    try {
        check(mpv_set_option_string(m_handle, "config", "no"), "config");
        check(mpv_set_option_string(m_handle, "terminal", "no"), "terminal");
        check(mpv_set_option_string(m_handle, "video", "no"), "video");
        check(mpv_set_option_string(m_handle, "vo", "null"), "vo");
        // Keeps the core running with no file loaded, both before the first loadFile and after
        // stop.
        check(mpv_set_option_string(m_handle, "idle", "yes"), "idle");
        check(mpv_set_option_string(m_handle, "audio-display", "no"), "audio-display");
        check(mpv_set_option_string(m_handle, "audio-client-name", clientName.toUtf8().constData()),
            "audio-client-name");
        // A player of sounds needs none of libmpv's built-in scripts. Each runs on a thread of its own, and one
        // still starting while the player is destroyed crashed the process. A build that lacks a switch has no
        // such script either.
        for (const char *script : {"load-scripts", "osc", "ytdl", "load-stats-overlay", "load-osd-console",
                 "load-auto-profiles", "input-default-bindings"}) {
            const int result = mpv_set_option_string(m_handle, script, "no");
            if (result != MPV_ERROR_OPTION_NOT_FOUND) {
                check(result, script);
            }
        }
        check(mpv_initialize(m_handle), "initialize");
    } catch (...) {
        // A constructor that throws never gets its destructor run, so the handle has to be
        // released here.
        mpv_terminate_destroy(m_handle);
        m_handle = nullptr;
        throw;
    }
    // libmpv wakes us from its own threads; the queue is emptied on ours.
    m_wakeup = new MpvWakeup(m_handle, [this] { drainEvents(); }, this);
}

MpvAudioPlayer::~MpvAudioPlayer()
{
    if (m_handle) {
        // Must come first: detaching clears the callback through the handle, which has to be still
        // alive. The wakeup object itself is a child and is deleted later by QObject.
        m_wakeup->detach();
        mpv_terminate_destroy(m_handle);
    }
}

void MpvAudioPlayer::drainEvents()
{
    // A time-out of 0 makes the call return at once, with MPV_EVENT_NONE when the queue is empty.
    // The events are discarded; one wakeup can stand for several, hence the loop.
    while (m_handle) {
        const mpv_event *event = mpv_wait_event(m_handle, 0);
        if (!event || event->event_id == MPV_EVENT_NONE) {
            return;
        }
    }
}

QList<MpvAudioPlayer::Device> MpvAudioPlayer::audioDevices() const
{
    mpv_node list;
    check(mpv_get_property(m_handle, "audio-device-list", MPV_FORMAT_NODE, &list), "audio-device-list");
    QList<Device> devices;
    if (list.format == MPV_FORMAT_NODE_ARRAY && list.u.list) {
        for (int i = 0; i < list.u.list->num; ++i) {
            const mpv_node &entry = list.u.list->values[i];
            if (entry.format != MPV_FORMAT_NODE_MAP || !entry.u.list) {
                continue;
            }
            // A missing key or a value that is not a string leaves that field empty, and the
            // device is still listed.
            Device device;
            for (int k = 0; k < entry.u.list->num; ++k) {
                const std::string key = entry.u.list->keys[k];
                if (key == "name") {
                    device.name = nodeText(entry.u.list->values[k]);
                } else if (key == "description") {
                    device.description = nodeText(entry.u.list->values[k]);
                }
            }
            devices.append(device);
        }
    }
    // libmpv allocated the list's contents; the devices hold their own copies by now.
    mpv_free_node_contents(&list);
    return devices;
}

void MpvAudioPlayer::setProperty(const char *name, const QString &value)
{
    check(mpv_set_property_string(m_handle, name, value.toUtf8().constData()), name);
}

QString MpvAudioPlayer::property(const char *name) const
{
    char *value = mpv_get_property_string(m_handle, name);
    if (!value) {
        throw std::runtime_error(std::string(name) + ": unavailable");
    }
    // Copied before the free, since libmpv allocated the buffer and it must go back through
    // mpv_free.
    const QString text = QString::fromUtf8(value);
    mpv_free(value);
    return text;
}

void MpvAudioPlayer::loadFile(const QString &path)
{
    // Named so that the bytes outlive the command array, which only points into them. The array
    // ends with a null pointer because libmpv takes no count. "replace" ends the current file and
    // plays this one instead of queueing it.
    const QByteArray file = path.toUtf8();
    const char *command[] = {"loadfile", file.constData(), "replace", nullptr};
    check(mpv_command(m_handle, command), "loadfile");
}

void MpvAudioPlayer::stop()
{
    const char *command[] = {"stop", nullptr};
    check(mpv_command(m_handle, command), "stop");
}

} // namespace kit
