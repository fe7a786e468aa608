#pragma once

#include "domain/contracts/recording_repository.h"

#include <memory>

namespace kit {
class HttpClient;
}

namespace tervanis {

// Starts and stops the PBX's recording of the calls of an extension (by its number).
class ApiRecordingRepository final : public RecordingRepository
{
public:
    explicit ApiRecordingRepository(std::shared_ptr<kit::HttpClient> client);

    QCoro::Task<> start(QString extension) override;
    QCoro::Task<> stop(QString extension) override;

private:
    std::shared_ptr<kit::HttpClient> m_client;
};

} // namespace tervanis
