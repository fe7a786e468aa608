#pragma once

#include <QWidget>

struct mpv_handle;

namespace kit {
class MpvWakeup;
}

class QLabel;
class QSlider;
class QToolButton;

namespace tervanis {

// A libmpv player of its own drawing into a native child window (letter-boxed on black), with play/pause, a
// position slider and the time. Without a native window system (headless) it plays sound only.
class MpvVideoView : public QWidget
{
    Q_OBJECT
public:
    explicit MpvVideoView(QWidget *parent = nullptr);
    ~MpvVideoView() override;

    // Opens a file; playback starts at once.
    void open(const QString &path);
    void togglePause();
    bool isPaused() const { return m_paused; }
    double position() const { return m_position; }
    double duration() const { return m_duration; }
    // libmpv's current audio output ("pulse"…), empty before one is open.
    QString audioOutput() const;
    QToolButton *pauseButton() const { return m_pause; }
    QSlider *slider() const { return m_slider; }

Q_SIGNALS:
    void failed(const QString &reason);
    void positionChanged(double seconds);
    void fileLoaded();

private:
    void drainEvents();
    void updateControls();

    mpv_handle *m_handle = nullptr;
    kit::MpvWakeup *m_wakeup = nullptr;
    QWidget *m_surface;
    QToolButton *m_pause;
    QSlider *m_slider;
    QLabel *m_time;
    bool m_paused = false;
    bool m_seeking = false;
    double m_position = 0;
    double m_duration = 0;
};

} // namespace tervanis
