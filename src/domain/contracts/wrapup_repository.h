#pragma once

#include "domain/entities/wrapup_disposition.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

namespace tervanis {

// The after-call wrap-up: disposition catalogue, recording a disposition, notes and the newest call record.
class WrapUpRepository
{
public:
    virtual ~WrapUpRepository() = default;

    virtual QCoro::Task<QList<wrapup::Disposition>> dispositions() = 0;
    virtual QCoro::Task<> applyDisposition(QString callId, QString disposition, QString notes = {}) = 0;
    virtual QCoro::Task<> addNote(QString contactId, QString content) = 0;
    virtual QCoro::Task<std::optional<QString>> latestCdrId(QString extensionId) = 0;
};

} // namespace tervanis
