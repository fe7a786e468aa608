#pragma once

#include "domain/entities/active_call.h"
#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <exception>
#include <optional>

class QLabel;
class QVariantAnimation;

namespace tervanis {

class CallControlButton;
class CallTimerLabel;
class PulsingBadge;

// The strip along the bottom of the window while a call is up: who is on the line, how long, its state, and
// every in-call control. It keeps no call state: all of it comes from the call controller.
class CallBar : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    static constexpr int barHeight = 74;
    static constexpr int animationMs = 180;

    enum class Control { mute, hold, keypad, transfer, swap, conference, pass, add, liveAi, record, hangup };

    explicit CallBar(kit::ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    CallControlButton *control(Control control) const;
    // The labels of the controls shown, in order (the hang-up control as "hangup").
    QStringList shownControls() const;
    // The badges shown, in order, by their text.
    QStringList shownBadges() const;
    QLabel *nameLabel() const { return m_name; }
    QLabel *numberLabel() const { return m_number; }
    QLabel *initialsLabel() const { return m_avatar; }
    CallTimerLabel *timerLabel() const { return m_timer; }
    bool hasCall() const { return m_call.has_value(); }
    // The height the strip is heading for: 74 with a call, 0 without.
    int targetHeight() const { return m_call ? barHeight : 0; }

    QCoro::Task<> openTransfer();
    QCoro::Task<> openConsult();
    QCoro::Task<> conference();
    QCoro::Task<> completeAttended();
    QCoro::Task<> record();

protected:
    void refresh(kit::WidgetRef &ref) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyHeight(bool animate);
    // A transient message over the window, shown after the current refresh.
    void announce(const QString &text);
    void retranslate();
    kit::ProviderContainer *container();

    std::optional<ActiveCall> m_call;
    int m_lineCount = 0;
    bool m_liveAi = false;
    bool m_conferenceJoined = false;

    QWidget *m_content;
    QLabel *m_avatar;
    QLabel *m_name;
    QLabel *m_number;
    CallTimerLabel *m_timer;
    PulsingBadge *m_holdBadge;
    PulsingBadge *m_mutedBadge;
    PulsingBadge *m_recBadge;
    PulsingBadge *m_transferBadge; // "Transfiriendo a <label>…" while a transfer is under way
    QLabel *m_hd;
    QLabel *m_linesBadge;
    QList<CallControlButton *> m_controls; // by Control
    QVariantAnimation *m_heightAnimation;
};

// The message for a failed call action (also logged): why the engine refused it, or the dial error.
QString callActionFailure(const std::exception_ptr &error);
// Runs a call action; when it fails, says why over host's window (the call stays as it was).
QCoro::Task<> runCallAction(QWidget *host, QCoro::Task<> action);

// Opens the DTMF pad over host's window; completes when it closes.
QCoro::Task<> showDtmfPad(kit::ProviderContainer *container, QWidget *host);
// Opens the live assistant panel over host's window; completes when it closes.
QCoro::Task<> showLiveCallAi(kit::ProviderContainer *container, QWidget *host);

} // namespace tervanis
