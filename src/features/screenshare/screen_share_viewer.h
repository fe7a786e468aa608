#pragma once

#include "kit/reactive/reactive.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QStackedLayout;
class QTimer;
class QToolButton;

namespace kit::sfu {
class Room;
class VideoTrack;
class VideoView;
} // namespace kit::sfu

namespace tervanis {

class ProgressRing;

// The supervisor's side of a screen share: a waiting form while the agent decides, then the agent's screen over
// the whole window. Repaints every 700 ms while viewing, so a track subscribed meanwhile shows.
class ScreenShareViewer : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    static constexpr int repaintIntervalMs = 700;

    explicit ScreenShareViewer(kit::ProviderContainer *container = nullptr, QWidget *parent = nullptr);
    ~ScreenShareViewer() override;

    // The track to show: the first subscribed, unmuted screen share of the remote participants in the room's
    // order, else the first subscribed, unmuted video of any source; none without a room.
    static std::shared_ptr<kit::sfu::VideoTrack> remoteScreen(const kit::sfu::Room *room);

    bool isWaitingForm() const;
    QPushButton *cancelButton() const { return m_cancel; }
    QToolButton *closeButton() const { return m_close; }
    kit::sfu::VideoView *videoView() const { return m_video; }
    QWidget *connectingHint() const { return m_connecting; }

protected:
    void refresh(kit::WidgetRef &ref) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyTexts();
    void showScreen(const kit::sfu::Room *room);
    void onRepaintTick();

    QStackedLayout *m_forms;
    QWidget *m_waiting;
    QWidget *m_screen;
    QLabel *m_waitingText;
    QPushButton *m_cancel;
    QLabel *m_title;
    QToolButton *m_close;
    QStackedLayout *m_picture;
    QWidget *m_connecting;
    QLabel *m_connectingText;
    kit::sfu::VideoView *m_video;
    QTimer *m_repaint;
};

} // namespace tervanis
