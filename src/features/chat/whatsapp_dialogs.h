#pragma once

#include "kit/reactive/reactive.h"

#include <QCoroTask>
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tervanis {

// Starts WhatsApp traffic from one of the tenant's connected sessions: a first message to a number, or a new
// group. Both list the connected sessions and pick the only one by themselves.
class WhatsappDialog : public QDialog, public kit::Consumer
{
    Q_OBJECT
public:
    enum class Kind { message, group };

    WhatsappDialog(Kind kind, kit::ProviderContainer *container, QWidget *parent);

    // The primary action: validates, sends, and closes on success.
    QCoro::Task<> submit();

    std::optional<QString> chosenSession() const { return m_session; }
    void chooseSession(const QString &id);
    bool isSending() const { return m_sending; }
    QComboBox *sessionBox() const { return m_sessions; }
    QLabel *sessionNote() const { return m_note; }
    QLineEdit *firstField() const { return m_first; } // phone, or group name
    QPlainTextEdit *secondField() const { return m_second; } // message, or participants
    QPushButton *submitButton() const { return m_submit; }
    QPushButton *cancelButton() const { return m_cancel; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void setSending(bool sending);
    void notify(const QString &text);

    Kind m_kind;
    std::optional<QString> m_session;
    bool m_sending = false;
    QWidget *m_host;
    QComboBox *m_sessions;
    QLabel *m_sessionLabel;
    QLabel *m_note;
    QWidget *m_spinner;
    QLineEdit *m_first;
    QPlainTextEdit *m_second;
    QPushButton *m_submit;
    QPushButton *m_cancel;
};

// Open the dialogs as modal windows over parent; they delete themselves when closed.
WhatsappDialog *showNewWhatsappMessageDialog(kit::ProviderContainer *container, QWidget *parent);
WhatsappDialog *showCreateWhatsappGroupDialog(kit::ProviderContainer *container, QWidget *parent);

} // namespace tervanis
