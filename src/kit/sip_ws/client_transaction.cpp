/*
 * Lets a coroutine wait for the responses to one SIP request. A response is queued first and the
 * waiting sender resumed later from the event loop, while a timeout or destruction resumes it
 * directly. There is one waiter slot, so only one wait may be pending at a time.
 */
#include "kit/sip_ws/client_transaction.h"

#include <utility>

namespace kit::sip {

ClientTransaction::ClientTransaction(const SipMessage &request, QObject *parent)
    : QObject(parent)
    , m_request(request)
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] { wake(TransactionWake::TimedOut); });
}

ClientTransaction::~ClientTransaction()
{
    wake(TransactionWake::Gone);
}

void ClientTransaction::deliver(const SipMessage &response)
{
    m_responses.append(response);
    if (m_waiter) {
        // Not from inside the frame handler that matched it: the sender goes on once that is done.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The sender may have timed out and taken the response before this queued call
                // runs.
                if (hasResponse()) {
                    wake(TransactionWake::Response);
                }
            },
            Qt::QueuedConnection);
    }
}

SipMessage ClientTransaction::localResponse(int status, const QString &reason) const
{
    SipMessage response = SipMessage::response(status, reason);
    response.setLocal(true);
    for (const char *name : {"Via", "From", "To", "Call-ID", "CSeq"}) {
        response.setHeader(QLatin1String(name), m_request.header(QLatin1String(name)));
    }
    return response;
}

void ClientTransaction::wake(TransactionWake why)
{
    if (!m_waiter) {
        return;
    }
    m_timeout.stop();
    m_wake = why;
    // The handle is cleared before resuming because the sender may reach its next wait inside
    // resume() and store a new one.
    std::exchange(m_waiter, {}).resume();
}

void ClientTransaction::Wait::await_suspend(std::coroutine_handle<> handle)
{
    transaction->m_waiter = handle;
    transaction->m_timeout.start(timeout);
}

// A response that is queued when the timer fires first still counts as Response, but Gone
// overrides even queued responses.
TransactionWake ClientTransaction::Wait::await_resume() const noexcept
{
    // Read at once on resumption, while the transaction still stands (within its destructor for Gone).
    return transaction->hasResponse() && transaction->m_wake != TransactionWake::Gone ? TransactionWake::Response
                                                                                     : transaction->m_wake;
}

} // namespace kit::sip
