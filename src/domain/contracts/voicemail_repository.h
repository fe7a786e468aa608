/*
 * Abstract, asynchronous access to an extension's voicemail: messages are listed by extension,
 * then marked read, deleted or fetched as audio bytes by message id.
 */
#pragma once

#include "domain/entities/voicemail_message.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>

namespace tervanis {

class VoicemailRepository
{
public:
    virtual ~VoicemailRepository() = default;

    virtual QCoro::Task<QList<VoicemailMessage>> listMessages(QString extensionId) = 0;
    virtual QCoro::Task<> markRead(QString id) = 0;
    virtual QCoro::Task<> deleteMessage(QString id) = 0;
    virtual QCoro::Task<QByteArray> fetchAudio(QString id) = 0;
};

} // namespace tervanis
