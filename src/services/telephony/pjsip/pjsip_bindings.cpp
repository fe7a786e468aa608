/*
 * Wraps the C functions of a SIP library, loaded at run time, as typed methods. open() finds and
 * loads the library; each wrapper then asks for its function by a fixed slot number and symbol
 * name, looked up on first use and kept. Text goes in as UTF-8, and integer results are returned
 * unjudged. A failed load throws from open(), while a missing symbol throws only when its function
 * is first wanted.
 */
#include "pjsip_bindings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringDecoder>

namespace tervanis {

namespace {

// Each text argument lives, NUL-terminated, exactly as long as the foreign call that reads it.
QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

} // namespace

QString PjsipBindings::fileName()
{
    return QStringLiteral("libpjsip_wrapper.so");
}

QString PjsipBindings::bundledPath()
{
    // The canonical path follows symbolic links, so a program started through a link still finds
    // the library beside the real executable. It is empty when the file cannot be resolved.
    const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    if (executable.isEmpty()) {
        return fileName();
    }
    for (const QString &candidate : bundledFiles(QFileInfo(executable).path())) {
        if (QFileInfo(candidate).isFile()) {
            return candidate;
        }
    }
    // A bare name leaves the search to the system's loader.
    return fileName();
}

QStringList PjsipBindings::bundledFiles(const QString &programFolder)
{
    // Order is priority: for "/opt/app", "/opt/app/lib/libpjsip_wrapper.so" wins over
    // "/opt/app/libpjsip_wrapper.so".
    return {programFolder + QStringLiteral("/lib/") + fileName(), programFolder + QLatin1Char('/') + fileName()};
}

std::unique_ptr<PjsipBindings> PjsipBindings::open(const QString &path)
{
    std::unique_ptr<PjsipBindings> bindings(new PjsipBindings);
    bindings->m_library.setFileName(path.isEmpty() ? bundledPath() : path);
    // Calls and media threads live inside the library: it stays loaded for the rest of the run.
    bindings->m_library.setLoadHints(QLibrary::PreventUnloadHint);
    if (!bindings->m_library.load()) {
        throw PjsipBindingError(bindings->m_library.errorString().toStdString());
    }
    return bindings;
}

QFunctionPointer PjsipBindings::resolve(int index, const char *name)
{
    // Each index must belong to one symbol only. The name is ignored once the slot is filled, so a
    // reused index would return another function under the wrong signature.
    QFunctionPointer &slot = m_entries.at(static_cast<size_t>(index));
    if (!slot) {
        slot = m_library.resolve(name);
        // A failed lookup leaves the slot empty, so the next use tries again and throws again.
        if (!slot) {
            throw PjsipBindingError(m_library.errorString().toStdString());
        }
    }
    return slot;
}

intptr_t PjsipBindings::initVornApi(void *data)
{
    return entry<intptr_t (*)(void *)>(0, "pjw_init_vorn_api")(data);
}

void PjsipBindings::setEventPort(int64_t port)
{
    entry<void (*)(int64_t)>(1, "pjw_set_event_port")(port);
}

int32_t PjsipBindings::init()
{
    return entry<int32_t (*)()>(2, "pjw_init")();
}

int32_t PjsipBindings::registerAccount(const QString &user, const QString &password, const QString &domain)
{
    // Resolved before the password is converted, so a missing symbol throws before that copy
    // exists.
    const auto fn = entry<int32_t (*)(const char *, const char *, const char *, const char *)>(3, "pjw_register");
    const QByteArray u = utf8(user);
    QByteArray p = utf8(password);
    const QByteArray d = utf8(domain);
    const int32_t rc = fn(u.constData(), p.constData(), d.constData(), "tls");
    // The buffer has no other owner, so fill() overwrites these very bytes instead of detaching to
    // a new copy.
    p.fill('\0'); // the password does not outlive the call in our memory
    return rc;
}

int32_t PjsipBindings::unregisterAccount()
{
    return entry<int32_t (*)()>(4, "pjw_unregister")();
}

int32_t PjsipBindings::reregister()
{
    return entry<int32_t (*)()>(5, "pjw_reregister")();
}

int32_t PjsipBindings::call(const QString &target)
{
    const auto fn = entry<int32_t (*)(const char *)>(6, "pjw_call");
    // A named local keeps the bytes alive until the call returns; the pointer from constData() is
    // valid only that long.
    const QByteArray t = utf8(target);
    return fn(t.constData());
}

int32_t PjsipBindings::answer(int32_t id)
{
    return entry<int32_t (*)(int32_t)>(7, "pjw_answer")(id);
}

int32_t PjsipBindings::hangup(int32_t id)
{
    return entry<int32_t (*)(int32_t)>(8, "pjw_hangup")(id);
}

int32_t PjsipBindings::hold(int32_t id, int32_t on)
{
    return holdFunction()(id, on);
}

PjsipBindings::HoldFunction PjsipBindings::holdFunction()
{
    // Hands out the resolved pointer itself, so a caller can look it up first, where a missing
    // symbol throws, and invoke it later.
    return entry<HoldFunction>(9, "pjw_hold");
}

int32_t PjsipBindings::mute(int32_t id, int32_t on)
{
    return entry<int32_t (*)(int32_t, int32_t)>(10, "pjw_mute")(id, on);
}

int32_t PjsipBindings::dtmf(int32_t id, const QString &digits)
{
    const auto fn = entry<int32_t (*)(int32_t, const char *)>(11, "pjw_dtmf");
    const QByteArray d = utf8(digits);
    return fn(id, d.constData());
}

int32_t PjsipBindings::blindTransfer(int32_t id, const QString &target)
{
    const auto fn = blindTransferFunction();
    const QByteArray t = utf8(target);
    return fn(id, t.constData());
}

PjsipBindings::BlindTransferFunction PjsipBindings::blindTransferFunction()
{
    return entry<BlindTransferFunction>(12, "pjw_blind_transfer");
}

int32_t PjsipBindings::attendedTransfer(int32_t id, int32_t other)
{
    return attendedTransferFunction()(id, other);
}

PjsipBindings::AttendedTransferFunction PjsipBindings::attendedTransferFunction()
{
    return entry<AttendedTransferFunction>(13, "pjw_attended_transfer");
}

int32_t PjsipBindings::merge(int32_t id, int32_t other)
{
    return entry<int32_t (*)(int32_t, int32_t)>(14, "pjw_merge")(id, other);
}

int32_t PjsipBindings::setCaptureDev(int32_t index)
{
    return entry<int32_t (*)(int32_t)>(15, "pjw_set_capture_dev")(index);
}

int32_t PjsipBindings::setPlaybackDev(int32_t index)
{
    return entry<int32_t (*)(int32_t)>(16, "pjw_set_playback_dev")(index);
}

int32_t PjsipBindings::setMicLevel(float gain)
{
    // The gain is passed on as given, with no clamping here.
    return entry<int32_t (*)(float)>(17, "pjw_set_mic_level")(gain);
}

int32_t PjsipBindings::setSpeakerLevel(float gain)
{
    return entry<int32_t (*)(float)>(18, "pjw_set_speaker_level")(gain);
}

QString PjsipBindings::enumAudDevs()
{
    const char *text = entry<const char *(*)()>(19, "pjw_enum_aud_devs")();
    // No text from the library becomes a null string, which isEmpty() also reports as empty.
    if (!text) {
        return {};
    }
    // Owned by the library: read, never freed here.
    const QByteArray bytes(text);
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Decoding is lazy and runs on conversion to QString, so the explicit type matters: hasError()
    // means something only afterwards.
    QString decoded = decoder.decode(bytes);
    // One invalid sequence has the whole text reread as Latin-1, where every byte maps to a
    // character. A name with the single byte 0xF3 before "f" thus shows "ó" rather than a
    // replacement character.
    if (decoder.hasError()) {
        return QString::fromLatin1(bytes);
    }
    return decoded;
}

int32_t PjsipBindings::setCaptureDevByName(const QString &name)
{
    const auto fn = entry<int32_t (*)(const char *)>(20, "pjw_set_capture_dev_by_name");
    const QByteArray n = utf8(name);
    return fn(n.constData());
}

int32_t PjsipBindings::setPlaybackDevByName(const QString &name)
{
    const auto fn = entry<int32_t (*)(const char *)>(21, "pjw_set_playback_dev_by_name");
    const QByteArray n = utf8(name);
    return fn(n.constData());
}

int32_t PjsipBindings::useSharedCapture()
{
    return entry<int32_t (*)()>(22, "pjw_use_shared_capture")();
}

void PjsipBindings::shutdown()
{
    // Only the library's own shutdown runs: the file stays loaded and the cached slots stay
    // filled.
    entry<void (*)()>(23, "pjw_shutdown")();
}

} // namespace tervanis
