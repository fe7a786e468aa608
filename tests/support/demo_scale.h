#pragma once

#include <QHash>
#include <QJsonArray>
#include <QObject>

class QTimer;

namespace tervanis::testsupport {

class PlatformStandIn;
struct StandInRequest;

// A deterministic demo data set of a given size: contacts, directory entries, customer conversations with their
// messages, recent calls, e-mails, SMS and internal-chat rooms, served with the paging the platform's routes use.
// Live activity adds a customer message, a presence change and a queue change per tick over the realtime channel.
class DemoScale : public QObject
{
    Q_OBJECT
public:
    DemoScale(PlatformStandIn &standIn, int count, QObject *parent = nullptr);

    // Routes that replace the small demo's lists (the newest route wins).
    void install();
    void startActivity(int seconds);
    // One tick of live activity.
    void activityStep();

    int count() const { return m_count; }
    int activitySteps() const { return m_step; }

    // A slice of all by the request's "page" (from 1) and "limit" (defaultLimit when absent, 0 for everything).
    static QJsonArray pageOf(const QJsonArray &all, const StandInRequest &request, int defaultLimit,
        int *page = nullptr, int *limit = nullptr);

private:
    void generate();
    QJsonArray conversationMessages(const QString &conversationId, int index) const;

    PlatformStandIn &m_standIn;
    int m_count = 0;
    int m_step = 0;
    QTimer *m_activity = nullptr;
    QJsonArray m_extensions;
    QJsonArray m_contacts;
    QJsonArray m_active;
    QJsonArray m_history;
    QJsonArray m_calls;
    QJsonArray m_inbox;
    QJsonArray m_sent;
    QJsonArray m_sms;
    QJsonArray m_rooms;
    QJsonArray m_users;
    QJsonArray m_queue;
    QHash<QString, QJsonArray> m_liveMessages; // conversation id -> messages the activity added
};

} // namespace tervanis::testsupport
