#include "kit/audio/mpv_wakeup.h"

#include <QSocketNotifier>

#include <mpv/client.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace kit {

namespace {

// Runs on libmpv's threads: a plain write, nothing of Qt (a Qt call there would adopt that thread).
void signalMpvWakeup(void *data)
{
    const int fd = *static_cast<const int *>(data);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

} // namespace

MpvWakeup::MpvWakeup(mpv_handle *handle, std::function<void()> onWake, QObject *parent)
    : QObject(parent), m_handle(handle), m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), m_onWake(std::move(onWake))
{
    if (m_fd < 0 || !m_handle) {
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(m_fd, &count, sizeof count);
        if (m_onWake) {
            m_onWake();
        }
    });
    mpv_set_wakeup_callback(m_handle, &signalMpvWakeup, &m_fd);
}

MpvWakeup::~MpvWakeup()
{
    detach();
}

void MpvWakeup::detach()
{
    if (m_handle) {
        // Returns once no callback is running, so the descriptor can go.
        mpv_set_wakeup_callback(m_handle, nullptr, nullptr);
        m_handle = nullptr;
    }
    m_onWake = nullptr;
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace kit
