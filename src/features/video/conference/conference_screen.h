#pragma once

#include "domain/entities/video.h"
#include "features/video/conference/meeting_screen.h"
#include "kit/reactive/reactive.h"
#include "kit/sfu/room.h"
#include "services/telephony/audio/audio_device.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace tervanis {

class AudioService;
class ConferenceControlBar;
class ConferenceDeviceMenu;
class MeetingChat;
class MeetingChatPanel;
class MeetingModeration;
class MeetingModerationPanel;
class MeetingNotes;
class MeetingNotesPanel;
class ConferenceGrid;
class ConferenceTopBar;

// The full-window page of one meeting: the media-server room (made from the room factory), its connection,
// microphone and camera, the participants' grid, the control bar and the device menu.
class ConferenceScreen : public MeetingScreen, public kit::Consumer
{
    Q_OBJECT
public:
    ConferenceScreen(VideoRoom room, VideoJoinInfo joinInfo, bool microphoneOn, bool cameraOn,
        kit::ProviderContainer *container = nullptr, QWidget *parent = nullptr);
    ~ConferenceScreen() override;

    // The options the room is made with.
    static kit::sfu::RoomOptions roomOptions();
    // What the page asks of the camera whenever it turns it on itself.
    static kit::sfu::VideoCaptureOptions cameraPublishOptions(const QString &deviceId = {});
    // The first live, subscribed video of the participant (camera or screen, whichever was published first).
    static std::shared_ptr<kit::sfu::VideoTrack> videoOf(const kit::sfu::Participant &participant);

    QCoro::Task<> switchMic(QString deviceId);
    QCoro::Task<> switchCamera(QString deviceId);
    QCoro::Task<> switchOutput(QString deviceId);
    QCoro::Task<> leave();
    // Leaves as Leave does, without asking anything more of the platform.
    void endWithSession() override;
    void toggleMicrophone();
    void toggleCamera();
    void toggleScreenShare();
    void showDeviceMenu();
    void toggleChat();
    void toggleNotes();
    void openModerationPanel();

    kit::sfu::Room &room() const { return *m_sfu; }
    const VideoRoom &videoRoom() const { return m_room; }
    const VideoJoinInfo &joinInfo() const { return m_join; }
    bool isHost() const { return m_join.isModerator; }
    bool isConnecting() const { return m_connecting; }
    std::optional<QString> connectionError() const { return m_error; }
    ConferenceTopBar *topBar() const { return m_topBar; }
    ConferenceGrid *grid() const { return m_grid; }
    ConferenceControlBar *controlBar() const { return m_controls; }
    QLabel *errorText() const { return m_errorText; }
    QPushButton *errorLeaveButton() const { return m_errorLeave; }
    ConferenceDeviceMenu *deviceMenu() const;
    MeetingChat *chat() const { return m_chat; }
    MeetingModeration *moderation() const { return m_moderation; }
    MeetingNotes *notes() const { return m_notes; }
    MeetingChatPanel *chatPanel() const { return m_chatPanel; }
    MeetingModerationPanel *moderationPanel() const { return m_moderationPanel; }
    MeetingNotesPanel *notesPanel() const { return m_notesPanel; }

Q_SIGNALS:
    // The connection attempt ended, either way (the page shows the grid or the error view).
    void connectSettled();

protected:
    void refresh(kit::WidgetRef &ref) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> routeOutput(std::optional<QString> choice, bool choiceNow);
    QCoro::Task<QString> deviceLabel(MediaKind kind, QString id);
    QCoro::Task<QString> mediaDeviceName(MediaKind kind, QString id);
    QCoro::Task<> connectRoom();
    QCoro::Task<> disconnectAndClose();
    QCoro::Task<> toggleSource(QString source, bool enable);
    QCoro::Task<> runScreenShare(bool wasOn);
    void onChange();
    void placePanels();

    VideoRoom m_room;
    VideoJoinInfo m_join;
    bool m_microphoneOn;
    bool m_cameraOn;
    kit::WeakContainer m_container;
    std::shared_ptr<kit::sfu::Room> m_sfu;
    QMetaObject::Connection m_changeListener;
    bool m_connecting = true;
    std::optional<QString> m_error;
    // Received sound: the newest routing asked for wins; the choice whose output plays (nothing: the default).
    int m_outputRequests = 0;
    std::optional<QString> m_playingOutput;

    ConferenceTopBar *m_topBar;
    QStackedWidget *m_body;
    QLabel *m_errorText;
    QPushButton *m_errorLeave;
    ConferenceGrid *m_grid;
    ConferenceControlBar *m_controls;
    MeetingChat *m_chat;
    MeetingModeration *m_moderation;
    MeetingNotes *m_notes;
    MeetingModerationPanel *m_moderationPanel;
    MeetingChatPanel *m_chatPanel;
    MeetingNotesPanel *m_notesPanel;
};

} // namespace tervanis
