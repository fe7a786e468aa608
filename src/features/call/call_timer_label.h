#pragma once

#include <QDateTime>
#include <QLabel>

#include <optional>

class QTimer;

namespace tervanis {

// The running time of a call in tabular figures. Its one-second ticker lives as long as the label, so only this
// text is redrawn every second; a new start time is read at the next tick.
class CallTimerLabel : public QLabel
{
    Q_OBJECT
public:
    explicit CallTimerLabel(QWidget *parent = nullptr);

    void setStartedAt(const std::optional<QDateTime> &startedAt);
    void tick();

private:
    std::optional<QDateTime> m_startedAt;
    QTimer *m_ticker;
};

} // namespace tervanis
