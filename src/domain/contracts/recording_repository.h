#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace tervanis {

// Starting and stopping the PBX's recording of an extension's calls (by extension number).
class RecordingRepository
{
public:
    virtual ~RecordingRepository() = default;

    virtual QCoro::Task<> start(QString extension) = 0;
    virtual QCoro::Task<> stop(QString extension) = 0;
};

} // namespace tervanis
