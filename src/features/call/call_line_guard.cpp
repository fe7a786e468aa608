#include "features/call/call_line_guard.h"

#include "features/call/call_modal.h"
#include "features/call/call_screen_text.h"
#include "services/telephony/call_controller.h"
#include "shared/snack_bar.h"

#include <QEvent>
#include <QTimer>

#include <algorithm>

namespace tervanis {

CallLineGuard::CallLineGuard(kit::ProviderContainer *container, CallModal *modal)
    : QObject(modal), m_container(container), m_modal(modal)
{
    if (const std::optional<ActiveCall> call = container->read(callControllerProvider)) {
        m_lineId = call->id;
    }
    if (!m_lineId) {
        return;
    }
    m_current = container->listen(callControllerProvider,
        [this](const std::optional<ActiveCall> &, const std::optional<ActiveCall> &) { check(); });
    // Brought back after standing aside for a ringing call: by then another line may be the current one.
    modal->installEventFilter(this);
}

bool CallLineGuard::holds() const
{
    return !m_lost && isCurrent(m_container, m_lineId);
}

bool CallLineGuard::isCurrent(kit::ProviderContainer *container, const std::optional<QString> &lineId)
{
    if (!lineId) {
        return true;
    }
    const std::optional<ActiveCall> call = container->read(callControllerProvider);
    return call && call->id == *lineId;
}

void CallLineGuard::tellLost(QWidget *window)
{
    if (window) {
        SnackBar::show(window, callDialogLineLostText());
    }
}

bool CallLineGuard::lineEnded() const
{
    const QList<ActiveCall> &lines = m_container->notifier(callControllerProvider).lines();
    return std::none_of(lines.begin(), lines.end(), [this](const ActiveCall &line) { return line.id == *m_lineId; });
}

bool CallLineGuard::eventFilter(QObject *watched, QEvent *event)
{
    // Compared as a plain object: events also come while the dialog is being destroyed, when it is no longer one.
    if (event->type() == QEvent::Show && watched == parent()) {
        // After the show: closing inside it would leave the layer half shown.
        QTimer::singleShot(0, this, &CallLineGuard::check);
    }
    return QObject::eventFilter(watched, event);
}

void CallLineGuard::check()
{
    if (m_lost || !m_modal || m_modal->isClosed()) {
        return;
    }
    const bool ended = lineEnded();
    // A call ringing now is the ringing box's: the dialog steps aside for it, and stays when it is rejected.
    const std::optional<ActiveCall> current = m_container->read(callControllerProvider);
    const bool elsewhere = current && current->id != *m_lineId && current->state != CallState::incoming;
    if (!ended && !(elsewhere && m_modal->isVisible() && !m_modal->isSteppedAside())) {
        return;
    }
    m_lost = true;
    QWidget *window = m_modal->parentWidget();
    m_modal->finish();
    if (!ended) {
        tellLost(window);
    }
}

} // namespace tervanis
