#pragma once

#include <QLibrary>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace tervanis {

// A library that cannot be opened, or an export it lacks; what() carries the platform's own error text.
class PjsipBindingError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The native SIP library and its 24 C functions. Each export is looked up the first time it is used, so a
// missing one fails that first use (PjsipBindingError), not the opening. Texts go in as NUL-terminated UTF-8.
class PjsipBindings
{
public:
    // The platform's file name of the library: "libpjsip_wrapper.so".
    static QString fileName();
    // Beside the running executable, in lib/ first, then the executable's own folder; else the bare file name
    // for the system's library search.
    static QString bundledPath();
    // Where a program in programFolder looks for the library, in that order.
    static QStringList bundledFiles(const QString &programFolder);
    // Opens path, or bundledPath() when path is empty; throws PjsipBindingError when it cannot be loaded.
    static std::unique_ptr<PjsipBindings> open(const QString &path = {});

    QString path() const { return m_library.fileName(); }

    intptr_t initVornApi(void *data);
    void setEventPort(int64_t port);
    int32_t init();
    int32_t registerAccount(const QString &user, const QString &password, const QString &domain);
    int32_t unregisterAccount();
    int32_t reregister();
    int32_t call(const QString &target);
    int32_t answer(int32_t id);
    int32_t hangup(int32_t id);
    int32_t hold(int32_t id, int32_t on);
    // pjw_hold itself, looked up now: it waits for the peer's answer, so callers run it off the UI thread.
    using HoldFunction = int32_t (*)(int32_t, int32_t);
    HoldFunction holdFunction();
    int32_t mute(int32_t id, int32_t on);
    int32_t dtmf(int32_t id, const QString &digits);
    int32_t blindTransfer(int32_t id, const QString &target);
    int32_t attendedTransfer(int32_t id, int32_t other);
    // The transfers wait for the far end's report too: looked up now, run off the UI thread.
    using BlindTransferFunction = int32_t (*)(int32_t, const char *);
    BlindTransferFunction blindTransferFunction();
    using AttendedTransferFunction = int32_t (*)(int32_t, int32_t);
    AttendedTransferFunction attendedTransferFunction();
    int32_t merge(int32_t id, int32_t other);
    int32_t setCaptureDev(int32_t index);
    int32_t setPlaybackDev(int32_t index);
    int32_t setMicLevel(float gain);
    int32_t setSpeakerLevel(float gain);
    // The device list, "idx|in|out|name" lines; empty when the library has none.
    QString enumAudDevs();
    int32_t setCaptureDevByName(const QString &name);
    int32_t setPlaybackDevByName(const QString &name);
    int32_t useSharedCapture();
    void shutdown();

private:
    PjsipBindings() = default;
    QFunctionPointer resolve(int index, const char *name);
    template<typename Fn>
    Fn entry(int index, const char *name)
    {
        return reinterpret_cast<Fn>(resolve(index, name));
    }

    QLibrary m_library;
    std::array<QFunctionPointer, 24> m_entries {};
};

} // namespace tervanis
