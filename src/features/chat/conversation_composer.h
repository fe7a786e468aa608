#pragma once

#include "kit/reactive/reactive.h"

#include <QFrame>
#include <QWidget>

#include <functional>

class QLineEdit;
class QToolButton;
class QVariantAnimation;

namespace tervanis {

class EmojiButton;

// The reply bar of a conversation: attach (only where the channel takes files), quick replies, internal note,
// emoji, the one-line field (Enter sends) and the round send button, which spins while a send runs.
class ConversationComposer : public QFrame
{
    Q_OBJECT
public:
    static constexpr int sendSize = 40;

    struct Actions
    {
        std::function<void()> send;
        std::function<void()> quickReplies;
        std::function<void()> note;
        std::function<void()> attach;
    };

    explicit ConversationComposer(Actions actions, QWidget *parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // The attach button is offered only while attaching is possible.
    void setAttachAvailable(bool available);

    QLineEdit *input() const { return m_input; }
    QToolButton *attachButton() const { return m_attach; }
    QToolButton *quickRepliesButton() const { return m_quick; }
    QToolButton *noteButton() const { return m_note; }
    EmojiButton *emojiButton() const { return m_emoji; }
    QToolButton *sendButton() const { return m_send; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void retranslate();

    Actions m_actions;
    bool m_busy = false;
    QToolButton *m_attach;
    QToolButton *m_quick;
    QToolButton *m_note;
    EmojiButton *m_emoji;
    QLineEdit *m_input;
    QToolButton *m_send;
    QWidget *m_ring;
};

// "typing…" with three pulsing dots while the customer of a conversation types; takes no space otherwise.
class TypingBar : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit TypingBar(QWidget *parent = nullptr);

    void setConversation(const QString &id);
    bool isAnimated() const;
    // The opacity of dot i (0..2) at animation value t (0..1).
    static double dotOpacity(int i, double t);

protected:
    void refresh(kit::WidgetRef &ref) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_id;
    QVariantAnimation *m_pulse;
};

} // namespace tervanis
