#pragma once

#include "domain/entities/conversation.h"
#include "features/chat/side_panels.h"
#include "kit/reactive/reactive.h"

#include <QCoroTask>
#include <QHash>
#include <QMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QStackedLayout;
class QStackedWidget;
class QToolButton;
class QHBoxLayout;
class QVBoxLayout;

namespace tervanis {

class AiTransferBanner;
class AsyncView;
class NativeChatPanel;
class ComposerDrafts;
class ConversationComposer;
class EmptyDetail;
class MessageThread;
class TagStrip;
class TypingBar;

// The open customer conversation: header with the panel toggles and the conversation's actions, tags, the
// accept bar of a waiting conversation, the thread with typing bar and composer, and at most one side panel.
// It marks each opened conversation read once and keeps a draft per conversation.
class ConversationView : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit ConversationView(QWidget *parent = nullptr);
    ~ConversationView() override;

    // Awaits a repository action and reports it; on success refreshes the conversation lists (and the thread of
    // convId when given).
    QCoro::Task<> run(QCoro::Task<> action, QString success, QString failure, QString convId = {});
    QCoro::Task<> send(QString id);
    QCoro::Task<> attach(QString id);
    QCoro::Task<> internalNote(QString id);
    QCoro::Task<> accept(QString id);
    QCoro::Task<> reject(QString id);
    QCoro::Task<> pickCanned(QString channel);
    QCoro::Task<> priority(AgentConversation conversation);
    QCoro::Task<> transfer(AgentConversation conversation);
    QCoro::Task<> closeConversation(AgentConversation conversation);
    QCoro::Task<> downloadChat(AgentConversation conversation);
    void insertToComposer(const QString &text);

    std::optional<AgentConversation> conversation() const { return m_conversation; }
    bool isBusy() const { return m_busy; }
    bool showsConversation() const;
    EmptyDetail *emptyDetail() const { return m_empty; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QToolButton *downloadButton() const { return m_download; }
    QToolButton *toggleButton(SidePanel panel) const { return m_toggles.value(panel); }
    QToolButton *moreButton() const { return m_more; }
    QMenu *moreMenu() const { return m_moreMenu; }
    TagStrip *tagStrip() const { return m_tags; }
    QWidget *acceptBar() const { return m_acceptBar; }
    QPushButton *acceptButton() const { return m_acceptButton; }
    QPushButton *rejectButton() const { return m_rejectButton; }
    AsyncView *threadView() const { return m_async; }
    MessageThread *thread() const { return m_thread; }
    QLabel *noMessagesLabel() const { return m_noMessages; }
    TypingBar *typingBar() const { return m_typing; }
    ConversationComposer *composer() const { return m_composer; }
    // The side panel shown now, nothing when none is open or the open one has no view.
    QWidget *sidePanel() const { return m_panel; }
    // The channel's own panel that replaces thread and composer, nothing for other conversations.
    NativeChatPanel *nativePanel() const { return m_native; }
    AiTransferBanner *transferBanner() const { return m_banner; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void retranslate();
    void markReadOnOpen(const std::optional<QString> &id);
    void showConversation(kit::WidgetRef &ref, const AgentConversation &conversation);
    void showThread(kit::WidgetRef &ref, const QString &id);
    void showSidePanel(kit::WidgetRef &ref, const AgentConversation &conversation);
    void showChannelPanel(const AgentConversation &conversation);
    void setBusy(bool busy);
    QWidget *snackHost() const;

    bool m_busy = false;
    std::optional<QString> m_lastMarked;
    std::optional<AgentConversation> m_conversation;
    std::unique_ptr<ComposerDrafts> m_drafts;
    std::optional<std::pair<SidePanel, QString>> m_panelKey;

    QStackedLayout *m_pages;
    EmptyDetail *m_empty;
    QWidget *m_page;
    QHBoxLayout *m_row;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_subtitle;
    QToolButton *m_download;
    QMap<SidePanel, QToolButton *> m_toggles;
    QToolButton *m_more;
    QMenu *m_moreMenu;
    TagStrip *m_tags;
    QWidget *m_acceptBar;
    QLabel *m_acceptText;
    QPushButton *m_acceptButton;
    QPushButton *m_rejectButton;
    AsyncView *m_async;
    QStackedWidget *m_messagePages;
    QLabel *m_noMessages;
    MessageThread *m_thread;
    TypingBar *m_typing;
    ConversationComposer *m_composer;
    QWidget *m_panel = nullptr;
    QVBoxLayout *m_column = nullptr;
    AiTransferBanner *m_banner = nullptr;
    NativeChatPanel *m_native = nullptr;
};

} // namespace tervanis
