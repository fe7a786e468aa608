#pragma once

#include "kit/sip_ws/sip_message.h"

#include <QList>
#include <QObject>

namespace kit::sip {

// The client side of one transaction: responses matched by branch are queued here until the sender reads them.
class ClientTransaction : public QObject
{
    Q_OBJECT
public:
    ClientTransaction(const SipMessage &request, QObject *parent)
        : QObject(parent)
        , m_request(request)
    {
    }

    const SipMessage &request() const { return m_request; }
    bool hasResponse() const { return !m_responses.isEmpty(); }
    SipMessage takeResponse() { return m_responses.takeFirst(); }

    void deliver(const SipMessage &response)
    {
        m_responses.append(response);
        Q_EMIT arrived();
    }

    // A response made up locally (408 time-out, 503 transport down) that matches the request.
    SipMessage localResponse(int status, const QString &reason) const
    {
        SipMessage response = SipMessage::response(status, reason);
        response.setLocal(true);
        for (const char *name : {"Via", "From", "To", "Call-ID", "CSeq"}) {
            response.setHeader(QLatin1String(name), m_request.header(QLatin1String(name)));
        }
        return response;
    }

Q_SIGNALS:
    void arrived();

private:
    SipMessage m_request;
    QList<SipMessage> m_responses;
};

} // namespace kit::sip
