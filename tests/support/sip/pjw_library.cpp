/*
 * Opens a native library at run time and turns its C exports into typed member calls. The wrappers
 * look an export up by name, cast the address to the signature they expect and call it; the
 * compiler cannot check that cast, so a change of signature in the library has to be repeated
 * here. Events travel the other way: the library calls postFromLibrary, which queues deliver on
 * the object's own thread, where the text is parsed, stored in m_events and signalled.
 * startWithEvents keeps the start order: host table, event port, then init.
 */
#include "support/sip/pjw_library.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>

#include <dlfcn.h>

#include <stdexcept>

namespace tervanis::test {

namespace {

// Must match the library's PjwHostApi (native/pjsip_wrapper/include/pjsip_wrapper.h).
struct HostApi
{
    uint32_t version;
    // postFromLibrary casts its first argument back to a PjwLibrary, so this has to hold the
    // instance before the table is handed over.
    void *context;
    void (*post)(void *context, int64_t port, const char *text);
};

// QString::toInt gives 0 for unreadable text, which is also a valid value, so the flag decides:
// "486" gives 486, while "" or "4x" gives the fallback.
int toInt(const QString &text, int fallback)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

QString PjwLibrary::fileName()
{
    return QStringLiteral("libpjsip_wrapper.so");
}

// The directory is resolved through symbolic links, so a linked test binary looks beside the real
// one. The order is the priority: shared() takes the first entry that is a file.
QStringList PjwLibrary::candidatePaths()
{
    const QString dir = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
    return {dir + QStringLiteral("/lib/") + fileName(), dir + QStringLiteral("/") + fileName()};
}

PjwLibrary *PjwLibrary::shared(QString *error)
{
    // Set only after a successful open, so a call after a failure tries again. Nothing here
    // deletes the instance or closes its handle, which keeps looked-up addresses valid.
    static PjwLibrary *instance = nullptr;
    if (instance) {
        return instance;
    }
    // Used when neither candidate is a file: a name without a slash makes dlopen search the
    // system's library directories.
    QString chosen = fileName();
    for (const QString &candidate : candidatePaths()) {
        if (QFileInfo(candidate).isFile()) {
            chosen = candidate;
            break;
        }
    }
    // RTLD_NOW makes an unresolved function fail here, with a message, instead of at its first
    // call; RTLD_LOCAL keeps the library's symbols from being used to resolve those of libraries
    // loaded later.
    void *handle = dlopen(chosen.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error) {
            *error = QString::fromUtf8(dlerror());
        }
        return nullptr;
    }
    instance = new PjwLibrary(handle, chosen);
    return instance;
}

PjwLibrary::PjwLibrary(void *handle, QString path) : m_handle(handle), m_path(std::move(path))
{
    qRegisterMetaType<tervanis::test::PjwEvent>();
}

// The lookup runs again on each call, as no address is cached. A missing export becomes an
// exception out of the wrapper rather than a jump through a null pointer.
void *PjwLibrary::symbol(const char *name)
{
    void *address = dlsym(m_handle, name);
    if (!address) {
        throw std::runtime_error(std::string("missing export ") + name);
    }
    return address;
}

// The text is copied before returning because the lambda runs later, when the caller's buffer may
// be gone. Queuing makes deliver run on this object's thread whichever thread posted, so m_events
// needs no lock; in return, an event becomes visible only once that thread's event loop has run.
void PjwLibrary::postFromLibrary(void *context, int64_t port, const char *text)
{
    auto *self = static_cast<PjwLibrary *>(context);
    const QString copy = QString::fromUtf8(text);
    QMetaObject::invokeMethod(
        self, [self, port, copy] { self->deliver(port, copy); }, Qt::QueuedConnection);
}

// Splits at the unit separator and joins everything after the third field again, so a remote text
// may contain separators. With | standing for it, "3|5|0|a|b" gives type 3, id 5, code 0 and
// remote "a|b". A text with fewer than four fields keeps the default type, id and code but is
// still stored and signalled.
void PjwLibrary::deliver(qint64 port, const QString &text)
{
    const QStringList fields = text.split(QChar(0x1f));
    PjwEvent event;
    event.text = text;
    event.port = port;
    if (fields.size() >= 4) {
        event.type = toInt(fields[0], 0);
        event.id = toInt(fields[1], -1);
        event.code = toInt(fields[2], 0);
        event.remote = fields.mid(3).join(QChar(0x1f));
    }
    // Stored before the signal, so a directly connected slot already finds the event in events().
    m_events.append(event);
    emit eventPosted(event);
}

int eventIndex(const QList<PjwEvent> &events, int type, int id, int code)
{
    for (int i = 0; i < events.size(); ++i) {
        const PjwEvent &event = events.at(i);
        if (event.type == type && event.id == id && event.code == code) {
            return i;
        }
    }
    return -1;
}

QList<int> incomingCallIds(const QList<PjwEvent> &events)
{
    QList<int> ids;
    for (const PjwEvent &event : events) {
        if (event.type == 3) {
            ids.append(event.id);
        }
    }
    return ids;
}

bool PjwLibrary::hasEvent(int type, int id, int code) const
{
    return eventIndex(m_events, type, id, code) >= 0;
}

// Searches from the newest event back: after codes 401 and 200 it gives 200. A posted code of 0,
// or one that could not be read, looks the same as no registration at all.
int PjwLibrary::lastRegistrationCode() const
{
    for (auto it = m_events.crbegin(); it != m_events.crend(); ++it) {
        if (it->type == 1) {
            return it->code;
        }
    }
    return 0;
}

QList<int> PjwLibrary::incomingCallIds() const
{
    return test::incomingCallIds(m_events);
}

int32_t PjwLibrary::startWithEvents(qint64 port)
{
    // Static, so the address handed to the library stays valid after this method returns. A
    // refused table gives -100, and init is then not run.
    static HostApi api {1u, nullptr, &PjwLibrary::postFromLibrary};
    api.context = this;
    if (initVornApi(&api) != 0) {
        return -100;
    }
    setEventPort(port);
    return init();
}

namespace {

// Text arguments travel as NUL-terminated UTF-8 kept alive for the duration of the call.
struct Utf8
{
    // The object owns the bytes that get() points into, so the wrappers hold it in a named local
    // until the export has returned.
    explicit Utf8(const QString &text) : bytes(text.toUtf8()) { }
    const char *get() const { return bytes.constData(); }
    QByteArray bytes;
};

} // namespace

intptr_t PjwLibrary::initVornApi(void *data)
{
    return reinterpret_cast<intptr_t (*)(void *)>(symbol("pjw_init_vorn_api"))(data);
}

void PjwLibrary::setEventPort(qint64 port)
{
    reinterpret_cast<void (*)(int64_t)>(symbol("pjw_set_event_port"))(port);
}

int32_t PjwLibrary::init()
{
    return reinterpret_cast<int32_t (*)()>(symbol("pjw_init"))();
}

int32_t PjwLibrary::registerAccount(
    const QString &user, const QString &password, const QString &domain, const QString &transport)
{
    const Utf8 u(user), p(password), d(domain), t(transport);
    return reinterpret_cast<int32_t (*)(const char *, const char *, const char *, const char *)>(
        symbol("pjw_register"))(u.get(), p.get(), d.get(), t.get());
}

int32_t PjwLibrary::unregisterAccount()
{
    return reinterpret_cast<int32_t (*)()>(symbol("pjw_unregister"))();
}

int32_t PjwLibrary::reregister()
{
    return reinterpret_cast<int32_t (*)()>(symbol("pjw_reregister"))();
}

int32_t PjwLibrary::call(const QString &target)
{
    const Utf8 t(target);
    return reinterpret_cast<int32_t (*)(const char *)>(symbol("pjw_call"))(t.get());
}

int32_t PjwLibrary::answer(int32_t id)
{
    return reinterpret_cast<int32_t (*)(int32_t)>(symbol("pjw_answer"))(id);
}

int32_t PjwLibrary::hangup(int32_t id)
{
    return reinterpret_cast<int32_t (*)(int32_t)>(symbol("pjw_hangup"))(id);
}

int32_t PjwLibrary::hold(int32_t id, bool on)
{
    return reinterpret_cast<int32_t (*)(int32_t, int32_t)>(symbol("pjw_hold"))(id, on ? 1 : 0);
}

int32_t PjwLibrary::mute(int32_t id, bool on)
{
    return reinterpret_cast<int32_t (*)(int32_t, int32_t)>(symbol("pjw_mute"))(id, on ? 1 : 0);
}

int32_t PjwLibrary::dtmf(int32_t id, const QString &digits)
{
    const Utf8 d(digits);
    return reinterpret_cast<int32_t (*)(int32_t, const char *)>(symbol("pjw_dtmf"))(id, d.get());
}

int32_t PjwLibrary::blindTransfer(int32_t id, const QString &target)
{
    const Utf8 t(target);
    return reinterpret_cast<int32_t (*)(int32_t, const char *)>(symbol("pjw_blind_transfer"))(id, t.get());
}

int32_t PjwLibrary::attendedTransfer(int32_t id, int32_t other)
{
    return reinterpret_cast<int32_t (*)(int32_t, int32_t)>(symbol("pjw_attended_transfer"))(id, other);
}

int32_t PjwLibrary::merge(int32_t id, int32_t other)
{
    return reinterpret_cast<int32_t (*)(int32_t, int32_t)>(symbol("pjw_merge"))(id, other);
}

int32_t PjwLibrary::setCaptureDev(int32_t index)
{
    return reinterpret_cast<int32_t (*)(int32_t)>(symbol("pjw_set_capture_dev"))(index);
}

int32_t PjwLibrary::setPlaybackDev(int32_t index)
{
    return reinterpret_cast<int32_t (*)(int32_t)>(symbol("pjw_set_playback_dev"))(index);
}

int32_t PjwLibrary::setMicLevel(float gain)
{
    return reinterpret_cast<int32_t (*)(float)>(symbol("pjw_set_mic_level"))(gain);
}

int32_t PjwLibrary::setSpeakerLevel(float gain)
{
    return reinterpret_cast<int32_t (*)(float)>(symbol("pjw_set_speaker_level"))(gain);
}

// The text is copied at once and not freed here; a null pointer becomes a null QString.
QString PjwLibrary::enumAudDevs()
{
    const char *text = reinterpret_cast<const char *(*)()>(symbol("pjw_enum_aud_devs"))();
    return text ? QString::fromUtf8(text) : QString();
}

int32_t PjwLibrary::setCaptureDevByName(const QString &name)
{
    const Utf8 n(name);
    return reinterpret_cast<int32_t (*)(const char *)>(symbol("pjw_set_capture_dev_by_name"))(n.get());
}

int32_t PjwLibrary::setPlaybackDevByName(const QString &name)
{
    const Utf8 n(name);
    return reinterpret_cast<int32_t (*)(const char *)>(symbol("pjw_set_playback_dev_by_name"))(n.get());
}

int32_t PjwLibrary::useSharedCapture()
{
    return reinterpret_cast<int32_t (*)()>(symbol("pjw_use_shared_capture"))();
}

// The handle stays open and m_events is left alone, so events posted earlier can still be read
// afterwards.
void PjwLibrary::shutdown()
{
    reinterpret_cast<void (*)()>(symbol("pjw_shutdown"))();
}

int32_t PjwLibrary::playbackDelayMs()
{
    // Calls dlsym directly because symbol() would throw when the export is absent, and here that
    // case has its own result, -2.
    void *address = dlsym(m_handle, "pjw_playback_delay_ms");
    return address ? reinterpret_cast<int32_t (*)()>(address)() : -2;
}

// Unlike playbackDelayMs, this goes through symbol() and throws when the library lacks the export.
int32_t PjwLibrary::playbackFramesLeftOut()
{
    return reinterpret_cast<int32_t (*)()>(symbol("pjw_playback_frames_left_out"))();
}

int32_t PjwLibrary::playbackUnderruns()
{
    return reinterpret_cast<int32_t (*)()>(symbol("pjw_playback_underruns"))();
}

} // namespace tervanis::test
