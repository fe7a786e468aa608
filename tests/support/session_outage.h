#pragma once
// The fault a proxy between the agent's window and the platform puts in: for a while the platform refuses the
// paths given (401, as for an expired token) and cannot renew the session (503); then it answers as before. The
// session is expected to be renewed once it is over, and that moment is kept.

#include "support/standin_app.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <optional>

namespace tervanis::testsupport {

class SessionOutage
{
public:
    SessionOutage(StandInApp &app, QStringList paths);

    // Starts now; it is over after `length`.
    void begin(std::chrono::milliseconds length);
    bool isOver() const { return m_over; }
    // True once the session was renewed after the outage.
    bool renewed() const { return m_renewedAt.has_value(); }
    qint64 sinceRenewalMs() const;

private:
    void end();

    StandInApp &m_app;
    QStringList m_paths;
    QTimer m_timer;
    QElapsedTimer m_clock;
    bool m_over = false;
    std::optional<qint64> m_renewedAt;
    kit::Subscription m_tokens;
};

// The whole window on the demo platform, the waits between failed token refreshes scaled down (0.25, 0.75, 2.25
// and 4.5 s), not yet signed in.
bool openScaledWindow(StandInApp &app);

} // namespace tervanis::testsupport
