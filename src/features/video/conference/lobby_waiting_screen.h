#pragma once

#include "domain/entities/video.h"
#include "features/video/conference/meeting_screen.h"
#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace tervanis {

// Waiting for the host to admit the user: asks the platform at once and every 3 s; admitted, it gives its place
// to the conference; refused, it says so and offers to leave.
class LobbyWaitingScreen : public MeetingScreen, public kit::Consumer
{
    Q_OBJECT
public:
    static constexpr int pollMs = 3000;

    LobbyWaitingScreen(VideoRoom room, VideoJoinInfo joinInfo, bool microphoneOn, bool cameraOn,
        kit::ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    bool isRejected() const { return m_rejected; }
    bool hasEntered() const { return m_entered; }
    bool isPolling() const;
    QLabel *headingLabel() const { return m_heading; }
    QLabel *explanationLabel() const { return m_explanation; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *leaveButton() const { return m_leave; }
    void endWithSession() override;

protected:
    void refresh(kit::WidgetRef &ref) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCoro::Task<> check();
    void enter(const VideoJoinInfo &joinInfo);
    void onRejected();

    VideoRoom m_room;
    VideoJoinInfo m_join;
    bool m_microphoneOn;
    bool m_cameraOn;
    QTimer *m_poll;
    bool m_entered = false;
    bool m_rejected = false;
    bool m_ended = false; // the session ended
    QStackedWidget *m_views;
    QLabel *m_heading;
    QLabel *m_explanation;
    QPushButton *m_cancel;
    QPushButton *m_leave;
};

} // namespace tervanis
