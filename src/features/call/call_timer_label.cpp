#include "features/call/call_timer_label.h"

#include "features/call/call_screen_text.h"

#include <QTimer>

namespace tervanis {

CallTimerLabel::CallTimerLabel(QWidget *parent) : QLabel(parent), m_ticker(new QTimer(this))
{
    setTextFormat(Qt::PlainText);
    m_ticker->setInterval(1000);
    connect(m_ticker, &QTimer::timeout, this, &CallTimerLabel::tick);
    m_ticker->start();
    tick();
}

void CallTimerLabel::setStartedAt(const std::optional<QDateTime> &startedAt)
{
    if (startedAt != m_startedAt) {
        m_startedAt = startedAt;
        tick();
    }
}

void CallTimerLabel::tick()
{
    setText(elapsedCallText(m_startedAt, QDateTime::currentDateTime()));
}

} // namespace tervanis
