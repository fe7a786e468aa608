/*
 * Three widgets that together present one video room: the pane itself, a link card and an
 * invitation section. The pane keeps its room as an optional value, while the card and the section
 * each hold a room id of their own, set through setRoomId. The pane and the invitation section are
 * also kit::Consumer, with refresh as their hook for new data. Sending, resending, removing,
 * deleting and joining run as coroutines that receive what they work on as arguments.
 */
#pragma once

#include "domain/entities/video.h"
#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QWidget>

// Forward declarations are enough here because the header handles these types through pointers;
// code that calls into one of them has to include its header.
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tervanis {

class EmptyDetail;
class LiveBadge;
class ProgressRing;
class VideoRecordingsSection;
class RoomAvatar;
class VideoBusyButton;

// The room's web link with a button that copies it; the button reads "Copied" for two seconds.
class MeetingLinkCard : public QWidget
{
    Q_OBJECT
public:
    explicit MeetingLinkCard(QWidget *parent = nullptr);
    void setRoomId(const QString &roomId);
    QString url() const;
    QPushButton *copyButton() const { return m_copy; }
    bool isCopied() const { return m_copied; }
    void copy();

private:
    void setCopied(bool copied);

    QString m_roomId;
    // The widget pointers have no initialiser, so the constructor must set them before an accessor
    // is used.
    QLabel *m_link;
    QPushButton *m_copy;
    bool m_copied = false;
    int m_generation = 0;
};

// Invites one person by e-mail and lists the room's invitations with resend and delete.
class InviteSection : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit InviteSection(QWidget *parent = nullptr);
    void setRoomId(const QString &roomId);

    QLineEdit *emailField() const { return m_email; }
    QLineEdit *nameField() const { return m_name; }
    VideoBusyButton *sendButton() const { return m_send; }
    QLabel *guestsCaption() const { return m_guests; }
    // Copies the list but not the widgets, so a returned pointer is good only as long as its row
    // exists.
    QList<QWidget *> invitationRows() const { return m_rows; }
    void invite();

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    // The strings are taken by value on purpose: a coroutine copies such parameters into its
    // frame, so they outlive the caller and stay the same if setRoomId switches rooms during a
    // wait. Reference parameters could dangle after the first suspension.
    QCoro::Task<> sendInvitation(QString roomId, QString email, QString name);
    QCoro::Task<> resend(VideoInvitation invitation);
    QCoro::Task<> remove(QString roomId, VideoInvitation invitation);
    void setSending(bool sending);

    QString m_roomId;
    QLineEdit *m_email;
    QLineEdit *m_name;
    VideoBusyButton *m_send;
    ProgressRing *m_loading;
    QLabel *m_guests;
    QVBoxLayout *m_list;
    QList<QWidget *> m_rows;
    QStringList m_shownKeys;
    bool m_sending = false;
};

// The detail pane of the video section: the selected room's facts, link, invitations, recordings and Join.
class VideoDetail : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit VideoDetail(QWidget *parent = nullptr);

    bool showsRoom() const;
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QToolButton *menuButton() const { return m_menu; }
    QList<QPair<QString, QString>> infoRows() const; // label, value
    MeetingLinkCard *linkCard() const { return m_link; }
    InviteSection *inviteSection() const { return m_invite; }
    VideoRecordingsSection *recordingsSection() const { return m_recordings; }
    VideoBusyButton *joinButton() const { return m_join; }
    RoomAvatar *avatar() const { return m_avatar; }
    // Returns a copy that a caller can keep while m_room is replaced; test it before use, as it
    // can be empty.
    std::optional<VideoRoom> room() const { return m_room; }

    void editRoom();
    void deleteRoom();
    void join();
    bool isJoining() const { return m_joining; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    // Works on its own copy of the room, because m_room may change while the coroutine is
    // suspended.
    QCoro::Task<> runDelete(VideoRoom room);
    QCoro::Task<> runJoin(VideoRoom room);
    void showRoom(const VideoRoom &room, bool manager);

    std::optional<VideoRoom> m_room;
    QStackedWidget *m_pages;
    EmptyDetail *m_empty;
    RoomAvatar *m_avatar;
    QLabel *m_title;
    QLabel *m_subtitle;
    LiveBadge *m_badge;
    QToolButton *m_menu;
    QWidget *m_card;
    QVBoxLayout *m_cardRows;
    MeetingLinkCard *m_link;
    InviteSection *m_invite;
    VideoRecordingsSection *m_recordings;
    VideoBusyButton *m_join;
    bool m_joining = false;
};

} // namespace tervanis
