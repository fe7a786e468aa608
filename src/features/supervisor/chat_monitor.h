#pragma once

// The supervisor's read-only live view of one customer conversation, refreshed while it is open.

#include "domain/entities/channel_msg.h"
#include "kit/reactive/reactive.h"

#include <QCoroTask>
#include <QDialog>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <chrono>

class QLabel;
class QToolButton;

namespace tervanis {

class ChannelThread;

// The messages of a monitor answer, newest first.
QList<ChannelMsg> chatMonitorMessages(const QJsonValue &answer);
// "HH:mm" in local time of an ISO-8601 date-time; a time without zone counts as local; anything else gives "".
QString chatMonitorTime(const QString &isoDateTime);

// The pause between the end of one fetch and the start of the next (4 s; tests shorten it).
extern const kit::Provider<std::chrono::milliseconds> chatMonitorPauseProvider;
// One conversation's messages, newest first, polled for as long as something watches it. A failed first fetch
// is the stream's error; later failures keep the last list.
extern const kit::AutoDisposeStreamProviderFamily<QList<ChannelMsg>, QString> chatMonitorProvider;

class ChatMonitorDialog : public QDialog, public kit::Consumer
{
    Q_OBJECT
public:
    ChatMonitorDialog(QString conversationId, QString title, QWidget *parent = nullptr);

    ChannelThread *thread() const { return m_thread; }
    QLabel *titleLabel() const { return m_title; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    QString m_conversationId;
    QLabel *m_title;
    QLabel *m_subtitle;
    QLabel *m_live;
    QToolButton *m_close;
    ChannelThread *m_thread;
};

// Opens the monitor of a conversation; completes when it closes.
QCoro::Task<> showChatMonitor(QWidget *parent, QString conversationId, QString title);

} // namespace tervanis
