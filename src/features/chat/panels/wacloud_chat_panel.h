#pragma once

#include "domain/entities/wacloud_channel.h"
#include "features/chat/panels/channel_panel_router.h"

#include <QDateTime>
#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class QStackedLayout;
class QTimer;

namespace tervanis {

class AppLocalizations;
class ChannelInfoBanner;

// The 24-hour window banner: "danger" once closed, "warn" under two hours left, "info" otherwise; none without an
// end. The text of an open window ends with the closing time on the local 24-hour clock.
struct WaCloudWindowBanner
{
    bool shown = false;
    int tone = 0; // ChannelBannerTone
    QString text;
};
WaCloudWindowBanner waCloudWindowBanner(const AppLocalizations &l10n, const AgentConversation &conversation,
    const QDateTime &now);

// The approved templates of a WhatsApp Cloud account; a tap sends the chosen one.
class WaCloudTemplatePicker : public QDialog, public kit::Consumer
{
    Q_OBJECT
public:
    WaCloudTemplatePicker(QString accountId, std::function<void(const WaCloudTemplate &)> onPick, QWidget *parent);

    QListWidget *list() const { return m_list; }
    QLabel *emptyLabel() const { return m_empty; }
    QPushButton *retryButton() const { return m_retry; }
    const QList<WaCloudTemplate> &shown() const { return m_shown; }
    void pick(int row);

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    QString m_accountId;
    std::function<void(const WaCloudTemplate &)> m_onPick;
    QList<WaCloudTemplate> m_shown;
    QStackedLayout *m_stack;
    QWidget *m_loading;
    QWidget *m_failure;
    QPushButton *m_retry;
    QLabel *m_empty;
    QListWidget *m_list;
};

// A chat of a WhatsApp Cloud business account: the state of its 24-hour window, text, files and templates while
// it is open, templates only once it has closed.
class WaCloudChatPanel : public NativeChatPanel
{
    Q_OBJECT
public:
    WaCloudChatPanel(AgentConversation conversation, QWidget *parent = nullptr);

    QCoro::Task<> pickTemplate();
    QCoro::Task<> sendTemplate(WaCloudTemplate chosen);

    ChannelInfoBanner *windowBanner() const { return m_banner; }
    QPushButton *templateOnlyButton() const { return m_templateOnly; }
    QToolButton *templateButton() const { return m_templateButton; }
    WaCloudTemplatePicker *picker() const { return m_picker; }

protected:
    kit::AsyncValue<QList<ChannelMsg>> watchMessages(kit::WidgetRef &ref) override;
    void invalidateMessages(kit::ProviderContainer &container) override;
    QCoro::Task<> sendText(QString text) override;
    QCoro::Task<> sendAttachment(QString caption, QString fileName, QString filePath) override;
    void showBanners(kit::WidgetRef &ref) override;
    void updateComposer() override;

private:
    void armWindowTimer(const QDateTime &now);

    ChannelInfoBanner *m_banner;
    QPushButton *m_templateOnly = nullptr;
    QToolButton *m_templateButton = nullptr;
    QTimer *m_windowTimer;
    QPointer<WaCloudTemplatePicker> m_picker;
};

} // namespace tervanis
