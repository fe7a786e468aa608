#include "features/call/call_timer_label.h"

#include "features/call/call_screen_text.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace tervanis {

// The one beat of the call timers. It fires a little after each whole second counted from the start time it was
// last given, so a text turns when the call's time does and a late or early wake-up of the event loop cannot
// show one second twice or skip one; every label reads the instant of the same beat.
class CallBeat : public QObject
{
public:
    static CallBeat &instance()
    {
        if (!s_beat) {
            s_beat = new CallBeat(QCoreApplication::instance());
        }
        return *s_beat;
    }
    // Gone with the application object.
    static CallBeat *existing() { return s_beat; }

    void join(CallTimerLabel *label)
    {
        if (m_labels.isEmpty()) {
            m_now = QDateTime::currentDateTime();
            schedule();
        }
        m_labels.append(label);
    }

    void leave(CallTimerLabel *label)
    {
        m_labels.removeAll(label);
        if (m_labels.isEmpty()) {
            m_timer.stop();
        }
    }

    // While labels follow the beat, the instant of its last beat: a label shown or given a new start time between
    // two beats reads what the others show.
    QDateTime now() const { return m_labels.isEmpty() ? QDateTime::currentDateTime() : m_now; }

    void alignTo(const QDateTime &start)
    {
        if (m_anchor == start) {
            return;
        }
        m_anchor = start;
        if (!m_labels.isEmpty()) {
            schedule();
        }
    }

private:
    // After the turn of the second, never before it.
    static constexpr qint64 lateMs = 15;

    explicit CallBeat(QObject *parent) : QObject(parent)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &CallBeat::beat);
    }

    void beat()
    {
        m_now = QDateTime::currentDateTime();
        for (CallTimerLabel *label : std::as_const(m_labels)) {
            label->render(m_now);
        }
        schedule();
    }

    void schedule()
    {
        const QDateTime now = QDateTime::currentDateTime();
        qint64 into = m_anchor.isValid() ? m_anchor.msecsTo(now) % 1000 : now.time().msec();
        if (into < 0) {
            into += 1000;
        }
        m_timer.start(int(1000 - into + lateMs));
    }

    static inline QPointer<CallBeat> s_beat;

    QTimer m_timer;
    QList<CallTimerLabel *> m_labels;
    QDateTime m_now;
    QDateTime m_anchor;
};

CallTimerLabel::CallTimerLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    render(CallBeat::instance().now());
}

CallTimerLabel::~CallTimerLabel()
{
    if (CallBeat *beat = CallBeat::existing(); beat && m_onBeat) {
        beat->leave(this);
    }
}

void CallTimerLabel::setStartedAt(const std::optional<QDateTime> &startedAt)
{
    if (startedAt == m_startedAt) {
        return;
    }
    m_startedAt = startedAt;
    if (m_startedAt) {
        CallBeat::instance().alignTo(*m_startedAt);
    }
    render(CallBeat::instance().now());
}

void CallTimerLabel::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    if (!m_onBeat) {
        m_onBeat = true;
        CallBeat::instance().join(this);
    }
    render(CallBeat::instance().now());
}

void CallTimerLabel::hideEvent(QHideEvent *event)
{
    if (m_onBeat) {
        m_onBeat = false;
        CallBeat::instance().leave(this);
    }
    QLabel::hideEvent(event);
}

void CallTimerLabel::render(const QDateTime &now)
{
    setText(elapsedCallText(m_startedAt, now));
}

} // namespace tervanis
