#pragma once

#include <QObject>

#include <functional>

struct mpv_handle;

class QSocketNotifier;

namespace kit {

// Hands libmpv's wakeups to the Qt thread without touching Qt from libmpv's threads: the callback only writes
// to an eventfd, whose notifier runs onWake on the thread that made this object. Detaches before it goes.
class MpvWakeup : public QObject
{
    Q_OBJECT
public:
    MpvWakeup(mpv_handle *handle, std::function<void()> onWake, QObject *parent = nullptr);
    ~MpvWakeup() override;

    // Stops the callbacks; call before mpv_terminate_destroy.
    void detach();

private:
    mpv_handle *m_handle;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    std::function<void()> m_onWake;
};

} // namespace kit
