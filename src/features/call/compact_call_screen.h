#pragma once

#include "domain/entities/active_call.h"
#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;

namespace tervanis {

class CallControlButton;
class CallTimerLabel;

// The in-call screen of the compact layout: who is on the line, the state, the running time and the controls.
// Spanish in both languages but for the live-assistant control.
class CompactCallScreen : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    enum class Control { mute, hold, keypad, transfer, liveAi, record };

    explicit CompactCallScreen(kit::ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    // Opens the transfer sheet and carries out the choice: attended starts a consultation, blind transfers.
    static QCoro::Task<> transfer(kit::ProviderContainer *container, QWidget *host);

    // The shell allows the screen only in the compact layout.
    void setAllowed(bool allowed);
    // Shown: allowed, and a call is up that is not ringing.
    bool wantsToShow() const;

    CallControlButton *control(Control control) const;
    CallControlButton *hangupButton() const { return m_hangup; }
    QLabel *statusLabel() const { return m_status; }
    QLabel *initialsLabel() const { return m_initials; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *numberLabel() const { return m_number; }
    QLabel *linesLabel() const { return m_lines; }
    CallTimerLabel *timerLabel() const { return m_timer; }

protected:
    void refresh(kit::WidgetRef &ref) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyVisibility();

    bool m_allowed = true;
    std::optional<ActiveCall> m_call;
    int m_lineCount = 0;

    QLabel *m_status;
    QLabel *m_initials;
    QLabel *m_name;
    QLabel *m_number;
    CallTimerLabel *m_timer;
    QLabel *m_lines;
    QList<CallControlButton *> m_controls;
    CallControlButton *m_hangup;
};

} // namespace tervanis
