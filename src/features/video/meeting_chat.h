#pragma once

#include "domain/entities/video.h"
#include "kit/reactive/provider_container.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <memory>

namespace kit::sfu {
class Room;
}

namespace tervanis {

class MeetingChatList;
class MeetingChatInput;

// The chat and the raised hands of one meeting: live through the media room's data packets, mirrored to the
// REST API, which keeps the history for people who join later.
class MeetingChat : public QObject
{
    Q_OBJECT
public:
    MeetingChat(kit::WeakContainer container, std::shared_ptr<kit::sfu::Room> room, VideoRoom videoRoom,
        VideoJoinInfo join, QObject *parent = nullptr);
    ~MeetingChat() override;

    // Reads the history, then listens to the room's data packets (call once connected).
    QCoro::Task<> start();

    const QList<VideoChatMessage> &messages() const { return m_messages; }
    // Sends what the user typed; nothing for a blank text.
    QCoro::Task<> send(QString input);

    bool isOpen() const { return m_open; }
    // Opening resets the unread count.
    void setOpen(bool open);
    int unreadCount() const { return m_unread; }

    bool isHandRaised(const QString &identity) const { return m_hands.contains(identity); }
    bool ownHandRaised() const;
    QCoro::Task<> toggleHand();

Q_SIGNALS:
    void changed();
    // A message was added at the end (received, sent or from the history).
    void messageAdded();

private:
    void receive(const QByteArray &payload, const QString &senderIdentity);
    QString senderLabel(const QString &identity) const;

    kit::WeakContainer m_container;
    std::shared_ptr<kit::sfu::Room> m_room;
    VideoRoom m_videoRoom;
    VideoJoinInfo m_join;
    QList<VideoChatMessage> m_messages;
    QSet<QString> m_hands;
    int m_unread = 0;
    bool m_open = false;
    bool m_listening = false;
};

// The chat at the right edge of the conference page: messages, a field and a send button.
class MeetingChatPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int panelWidth = 320;

    explicit MeetingChatPanel(MeetingChat &chat, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void sendTyped();
    void refresh();

    MeetingChat &m_chat;
    MeetingChatList *m_list;
    MeetingChatInput *m_input;
};

} // namespace tervanis
