#pragma once

#include "domain/entities/video.h"
#include "kit/reactive/provider_container.h"

#include <QList>
#include <QObject>
#include <QWidget>

#include <QCoroTask>

#include <functional>

class QTimer;

namespace tervanis {

class VideoRepository;

// A host's view of who waits and who is in the room, polled from the REST API, and the actions on them.
// Actions run one at a time: one asked for while another runs is dropped.
class MeetingModeration : public QObject
{
    Q_OBJECT
public:
    static constexpr int pollIntervalMs = 5000;

    MeetingModeration(kit::WeakContainer container, VideoRoom videoRoom, bool isHost, QObject *parent = nullptr);
    ~MeetingModeration() override;

    // Hosts only: polls at once and then every five seconds until stop().
    void start();
    void stop();
    QCoro::Task<> refresh();

    bool isHost() const { return m_isHost; }
    const QList<VideoPending> &pending() const { return m_pending; }
    const QList<VideoParticipant> &participants() const { return m_participants; }
    int pendingCount() const { return m_isHost ? int(m_pending.size()) : 0; }
    bool isBusy() const { return m_busy; }

    bool isOpen() const { return m_open; }
    void setOpen(bool open);

    QCoro::Task<> approve(QString participantId);
    QCoro::Task<> reject(QString participantId);
    QCoro::Task<> approveAll();
    QCoro::Task<> mute(QString participantId);
    QCoro::Task<> kick(QString participantId);

Q_SIGNALS:
    void changed();

private:
    using Action = std::function<QCoro::Task<>(VideoRepository &repository, const QString &roomId)>;
    QCoro::Task<> modAction(Action action);

    kit::WeakContainer m_container;
    VideoRoom m_videoRoom;
    bool m_isHost;
    QTimer *m_timer;
    QList<VideoPending> m_pending;
    QList<VideoParticipant> m_participants;
    bool m_busy = false;
    bool m_open = false;
};

class MeetingModerationSection;

// The host's side panel: the waiting room (admit, reject, admit all) and the people in the room (mute, kick).
class MeetingModerationPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int panelWidth = 320;

    explicit MeetingModerationPanel(MeetingModeration &moderation, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    MeetingModeration &m_moderation;
    QWidget *m_spinner;
    MeetingModerationSection *m_sections;
};

} // namespace tervanis
