#pragma once

#include "features/chat/panels/channel_panel_router.h"

#include <QDialog>

#include <optional>
#include <utility>

class QLineEdit;
class QPushButton;

namespace tervanis {

// Asks for a latitude and a longitude; answers the two texts as typed, nothing when cancelled or dismissed.
class TelegramLocationDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TelegramLocationDialog(QWidget *parent);
    static QCoro::Task<std::optional<std::pair<QString, QString>>> ask(QWidget *parent);

    QLineEdit *latitudeField() const { return m_latitude; }
    QLineEdit *longitudeField() const { return m_longitude; }
    QPushButton *sendButton() const { return m_send; }

private:
    QLineEdit *m_latitude;
    QLineEdit *m_longitude;
    QPushButton *m_send;
};

// A Telegram chat with one of the tenant's bots: the thread, text, files as photos or documents, and locations.
class TelegramChatPanel : public NativeChatPanel
{
    Q_OBJECT
public:
    TelegramChatPanel(AgentConversation conversation, QWidget *parent = nullptr);

    QCoro::Task<> sendLocation();
    // "Telegram · @user", else "Telegram · chat <id>".
    QString caption() const;
    QToolButton *locationButton() const { return m_location; }

protected:
    kit::AsyncValue<QList<ChannelMsg>> watchMessages(kit::WidgetRef &ref) override;
    void invalidateMessages(kit::ProviderContainer &container) override;
    QCoro::Task<> sendText(QString text) override;
    QCoro::Task<> sendAttachment(QString caption, QString fileName, QString filePath) override;

private:
    QToolButton *m_location = nullptr;
};

} // namespace tervanis
