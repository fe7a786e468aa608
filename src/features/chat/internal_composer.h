#pragma once

#include <QFrame>

#include <functional>

class QLineEdit;
class QStackedWidget;
class QToolButton;

namespace tervanis {

class EmojiButton;

// The composer of a room: attach, emoji, the text field (Enter sends) and the round send button, which shows a
// ring while a message is going out.
class InternalComposer : public QFrame
{
    Q_OBJECT
public:
    static constexpr int sendSize = 40;

    InternalComposer(std::function<void()> onSend, std::function<void()> onAttach, QWidget *parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    QLineEdit *input() const { return m_input; }
    QToolButton *attachButton() const { return m_attach; }
    QToolButton *sendButton() const { return m_send; }
    EmojiButton *emojiButton() const { return m_emoji; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void retranslate();

    std::function<void()> m_onSend;
    bool m_busy = false;
    QToolButton *m_attach;
    EmojiButton *m_emoji;
    QLineEdit *m_input;
    QToolButton *m_send;
    QWidget *m_ring;
};

} // namespace tervanis
