#pragma once

#include "kit/sip_ws/sip_message.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>

namespace kit::sip {

// What ended a wait for a transaction's next response.
enum class TransactionWake { Response, TimedOut, Gone };

// The client side of one transaction: responses matched by branch are queued here until the sender reads them.
class ClientTransaction : public QObject
{
    Q_OBJECT
public:
    ClientTransaction(const SipMessage &request, QObject *parent);
    // A sender still waiting is resumed from here with Gone: the user agent goes, and its requests end with it
    // instead of staying suspended for a loop that may never turn again.
    ~ClientTransaction() override;

    const SipMessage &request() const { return m_request; }
    bool hasResponse() const { return !m_responses.isEmpty(); }
    SipMessage takeResponse() { return m_responses.takeFirst(); }

    void deliver(const SipMessage &response);

    // A response made up locally (408 time-out, 503 transport down) that matches the request.
    SipMessage localResponse(int status, const QString &reason) const;

    // co_await nextResponse(timeout): Response once one is queued (resumed from the event loop), TimedOut after
    // timeout, Gone from inside the transaction's destruction, when the caller must touch neither it nor its owner.
    // Holds plain values: GCC 12 may destroy an awaiter temporary twice.
    struct Wait
    {
        ClientTransaction *transaction;
        std::chrono::milliseconds timeout;

        bool await_ready() const noexcept { return transaction->hasResponse(); }
        void await_suspend(std::coroutine_handle<> handle);
        TransactionWake await_resume() const noexcept;
    };
    Wait nextResponse(std::chrono::milliseconds timeout) { return Wait {this, timeout}; }

private:
    void wake(TransactionWake why);

    SipMessage m_request;
    QList<SipMessage> m_responses;
    std::coroutine_handle<> m_waiter;
    TransactionWake m_wake = TransactionWake::Response;
    QTimer m_timeout;
};

} // namespace kit::sip
