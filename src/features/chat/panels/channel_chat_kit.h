#pragma once

#include "domain/entities/channel_msg.h"
#include "features/chat/message_thread.h"
#include "kit/reactive/async_value.h"

#include <QCoroTask>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace tervanis {

class AppLocalizations;
class ProgressRing;

// How a channel message is drawn: side, sender (inbound only), badge, picture, file or location chip, text, the
// failed mark and the time. Downloads go through download.
BubbleSpec channelBubbleSpec(const ChannelMsg &message, const std::optional<QString> &token,
    const AppLocalizations &l10n, std::function<void()> download);

// The file name a download of a channel message suggests: the caption, else the URL's last piece without its
// query, else "adjunto".
QString channelDownloadName(const ChannelMsg &message);

// A thread of a channel kept on its own back end: a ring on the first load, the previous list while it reloads,
// a cloud and a retry button on failure, the empty text, or the messages with the newest at the bottom.
class ChannelThread : public QWidget
{
    Q_OBJECT
public:
    enum class Page { loading, failure, empty, messages };

    ChannelThread(QString emptyText, std::function<void()> onRetry, QWidget *parent = nullptr);

    // messages: newest first; key names the conversation, so another one opens at its end.
    void setMessages(const QString &key, const kit::AsyncValue<QList<ChannelMsg>> &messages,
        const std::optional<QString> &token);
    Page page() const { return m_page; }
    MessageThread *thread() const { return m_thread; }
    QPushButton *retryButton() const { return m_retry; }
    QLabel *emptyLabel() const { return m_empty; }

private:
    void setPage(Page page);

    Page m_page = Page::loading;
    QStackedLayout *m_stack;
    QWidget *m_loading;
    QWidget *m_failure;
    QPushButton *m_retry;
    QLabel *m_empty;
    MessageThread *m_thread;
};

// The composer of a channel panel: the panel's leading controls, a field of 1 to 5 lines (Enter sends,
// Shift+Enter breaks the line) and the send button; the panel owns the text and the sending flag.
class ChannelComposer : public QFrame
{
    Q_OBJECT
public:
    ChannelComposer(QPlainTextEdit *controller, std::function<void()> onSend, QWidget *parent = nullptr);

    void setHint(const QString &hint);
    void setLeading(const QList<QWidget *> &leading);
    void setSending(bool sending);
    void setEnabledState(bool enabled);
    // Shown instead of the composer while it is not enabled; nothing keeps the composer.
    void setReplacement(QWidget *replacement);

    QPlainTextEdit *field() const { return m_field; }
    QToolButton *sendButton() const { return m_send; }
    bool showsReplacement() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void update();
    void fitLines();

    std::function<void()> m_onSend;
    bool m_sending = false;
    bool m_enabled = true;
    QStackedLayout *m_stack;
    QWidget *m_row;
    QHBoxLayout *m_leading;
    QPlainTextEdit *m_field;
    QToolButton *m_send;
    ProgressRing *m_ring;
    QPointer<QWidget> m_replacement;
};

enum class ChannelBannerTone { info, warn, danger };

// A one-line strip across the panel: icon and text in the colours of its tone.
class ChannelInfoBanner : public QFrame
{
    Q_OBJECT
public:
    ChannelInfoBanner(char16_t icon, const QString &text, ChannelBannerTone tone, QWidget *parent = nullptr);
    void set(char16_t icon, const QString &text, ChannelBannerTone tone);
    QLabel *textLabel() const { return m_text; }

private:
    QLabel *m_icon;
    QLabel *m_text;
};

// The send and attach steps every channel panel shares: nothing while sending; the flag set and the controls
// disabled; the call awaited; on success the field cleared where asked and the thread refreshed; on failure the
// panel's text shown; the flag cleared while the panel lives.
struct ChannelPanelAction
{
    QPointer<QWidget> panel;
    std::function<bool()> sending;
    std::function<void(bool)> setSending;
    std::function<void()> onSuccess;
    QString failureText;
};
// The call is started only once the sending flag allows it; answers whether it went through.
QCoro::Task<bool> runChannelPanelAction(ChannelPanelAction action, std::function<QCoro::Task<>()> call);

} // namespace tervanis
