#pragma once

#include "features/video/conference/meeting_screen.h"
#include "kit/reactive/reactive.h"
#include "kit/sfu/room.h"

#include <QScrollArea>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace kit::sfu {
class VideoView;
}

namespace tervanis {

// One participant as the page shows it on this redraw.
struct ConferenceTile
{
    kit::sfu::Participant participant;
    std::shared_ptr<kit::sfu::VideoTrack> video;
    bool local = false;
    bool handRaised = false;

    QString label() const { return participant.name.isEmpty() ? participant.identity : participant.name; }
};

// The title, the code and head count, the hosts' participants button with the waiting count, and Leave.
class ConferenceTopBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int barHeight = 52;

    explicit ConferenceTopBar(QWidget *parent = nullptr);
    void setState(const QString &title, const QString &code, int count, bool host, int pending);

    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QToolButton *participantsButton() const { return m_participants; }
    QToolButton *leaveButton() const { return m_leave; }
    int pendingBadge() const { return m_pending; }

Q_SIGNALS:
    void participantsClicked();
    void leaveClicked();

private:
    QLabel *m_title;
    QLabel *m_subtitle;
    QToolButton *m_participants;
    QToolButton *m_leave;
    int m_pending = 0;
};

// A participant's tile: the video filling it (or initials), the raised hand, the muted mark and the name.
class ParticipantTile : public QWidget
{
    Q_OBJECT
public:
    explicit ParticipantTile(QWidget *parent = nullptr);
    void setTile(const ConferenceTile &tile);

    const ConferenceTile &tile() const { return m_tile; }
    bool showsVideo() const;
    kit::sfu::VideoView *videoView() const { return m_video; }
    QString shownLabel() const;
    QString initials() const { return meetingInitials(m_tile.label()); }
    bool showsMutedMark() const { return !m_tile.participant.isMicrophoneEnabled(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Overlay;
    ConferenceTile m_tile;
    kit::sfu::VideoView *m_video;
    QWidget *m_overlay;
};

// The tiles in columns by their number (1, 2, 3 or 4 at a width-to-height ratio of 1.6), scrolling.
class ConferenceGrid : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr double cellRatio = 1.6;
    static constexpr int gap = 10;
    static constexpr int margin = 12;

    explicit ConferenceGrid(QWidget *parent = nullptr);
    static int columnsFor(int tiles);

    void setTiles(const QList<ConferenceTile> &tiles);
    QList<ParticipantTile *> tiles() const { return m_tiles; }
    int columns() const { return columnsFor(int(m_tiles.size())); }
    QLabel *waitingLabel() const { return m_waiting; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeTiles();

    QWidget *m_content;
    QLabel *m_waiting;
    QList<ParticipantTile *> m_tiles;
};

// A round button of the control bar; its label is the tooltip, a count can sit on its corner.
class ConferenceCtrlButton : public QToolButton
{
    Q_OBJECT
public:
    static constexpr int diameter = 52;

    explicit ConferenceCtrlButton(QWidget *parent = nullptr);
    void setState(char16_t icon, bool active, const QString &label, bool danger = false);
    void setBadge(int count);
    bool isActiveLook() const { return m_active; }
    bool isDanger() const { return m_danger; }
    int badge() const { return m_badge; }
    char16_t glyph() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char16_t m_icon = 0;
    bool m_active = false;
    bool m_danger = false;
    int m_badge = 0;
};

// What the control bar shows.
struct ControlBarState
{
    bool micOn = false;
    bool cameraOn = false;
    bool screenOn = false;
    bool audioOnly = false;
    bool host = false;
    bool recording = false;
    bool chatOpen = false;
    int unread = 0;
    bool notesOpen = false;
    bool handRaised = false;
};

// Microphone, camera, share, hand, devices, chat, notes, record (hosts) and leave.
class ConferenceControlBar : public QWidget
{
    Q_OBJECT
public:
    explicit ConferenceControlBar(QWidget *parent = nullptr);
    void setState(const ControlBarState &state);
    const ControlBarState &state() const { return m_state; }

    ConferenceCtrlButton *micButton() const { return m_mic; }
    ConferenceCtrlButton *cameraButton() const { return m_camera; }
    ConferenceCtrlButton *shareButton() const { return m_share; }
    ConferenceCtrlButton *handButton() const { return m_hand; }
    ConferenceCtrlButton *devicesButton() const { return m_devices; }
    ConferenceCtrlButton *chatButton() const { return m_chat; }
    ConferenceCtrlButton *notesButton() const { return m_notes; }
    ConferenceCtrlButton *recordButton() const { return m_record; }
    ConferenceCtrlButton *leaveButton() const { return m_leave; }
    // The buttons shown, left to right.
    QList<ConferenceCtrlButton *> shownButtons() const;

Q_SIGNALS:
    void micClicked();
    void cameraClicked();
    void shareClicked();
    void handClicked();
    void devicesClicked();
    void chatClicked();
    void notesClicked();
    void recordClicked();
    void leaveClicked();

private:
    ControlBarState m_state;
    ConferenceCtrlButton *m_mic;
    ConferenceCtrlButton *m_camera;
    ConferenceCtrlButton *m_share;
    ConferenceCtrlButton *m_hand;
    ConferenceCtrlButton *m_devices;
    ConferenceCtrlButton *m_chat;
    ConferenceCtrlButton *m_notes;
    ConferenceCtrlButton *m_record;
    ConferenceCtrlButton *m_leave;
};

// The sheet of device pickers opened from the control bar: refresh, microphone, output and (with video) camera.
class ConferenceDeviceMenu : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    using Pick = std::function<void(QString)>;

    ConferenceDeviceMenu(bool audioOnly, Pick camera, Pick microphone, Pick output,
        kit::ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    MeetingDevicePicker *microphonePicker() const { return m_micPicker; }
    MeetingDevicePicker *outputPicker() const { return m_outputPicker; }
    MeetingDevicePicker *cameraPicker() const { return m_cameraPicker; }
    QToolButton *refreshButton() const { return m_refresh; }
    QLabel *errorLabel() const { return m_error; }
    bool isLoading() const;

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    bool m_audioOnly;
    QToolButton *m_refresh;
    QWidget *m_loading;
    QLabel *m_error;
    QWidget *m_pickers;
    MeetingDevicePicker *m_micPicker;
    MeetingDevicePicker *m_outputPicker;
    MeetingDevicePicker *m_cameraPicker;
};

// A modal sheet at the foot of a page over a dimmed backdrop, always whole inside the page: taller content than
// the page has room for scrolls. A click outside it or Escape closes it.
class ConferenceSheet : public QWidget
{
    Q_OBJECT
public:
    static constexpr int margin = 16; // between the sheet and the page's edges

    ConferenceSheet(QWidget *content, QWidget *page);
    QWidget *content() const { return m_content; }
    // The sheet's area on the page, and what scrolls its content.
    QScrollArea *frame() const { return m_frame; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place();
    QWidget *m_content;
    QScrollArea *m_frame;
};

} // namespace tervanis
