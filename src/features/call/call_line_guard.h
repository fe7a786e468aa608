#pragma once

#include "kit/reactive/reactive.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace tervanis {

class CallModal;

// Keeps a call dialog (transfer sheet, keypad, live assistant) on the line it was opened for. Once another line is
// the current one while the dialog is shown (it came back after a second call was answered), the dialog closes and
// the agent is told; nothing is done to the other line. A dialog whose line has ended just closes. While the dialog
// stands aside for a ringing call it stays: the ringing call may be rejected.
class CallLineGuard : public QObject
{
    Q_OBJECT
public:
    // Takes the current line of the moment; without one there is nothing to guard.
    CallLineGuard(kit::ProviderContainer *container, CallModal *modal);

    const std::optional<QString> &lineId() const { return m_lineId; }
    // Whether the dialog may still act: its line is the current one (always, without a line).
    bool holds() const;
    // Whether it was closed because its line was lost.
    bool lost() const { return m_lost; }

    // Whether lineId (none: any) names the current line now.
    static bool isCurrent(kit::ProviderContainer *container, const std::optional<QString> &lineId);
    // Tells the agent that a dialog's line is no longer the current one, and that nothing was done.
    static void tellLost(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void check();
    bool lineEnded() const;

    kit::ProviderContainer *m_container;
    QPointer<CallModal> m_modal;
    std::optional<QString> m_lineId;
    kit::Subscription m_current;
    kit::Subscription m_lines;
    bool m_lost = false;
};

} // namespace tervanis
