#pragma once

#include "data/models/pbx_records.h"
#include "domain/contracts/repositories.h"

#include <memory>

namespace kit {
class HttpClient;
}

namespace tervanis {

// The internal directory: one contact per PBX extension, with presence, read page by page.
class ApiDirectoryRepository final : public DirectoryRepository
{
public:
    static constexpr int pageSize = 500;
    static constexpr int maxPages = 20;

    ApiDirectoryRepository(std::shared_ptr<kit::HttpClient> client, AvatarColorFor colorFor);

    QCoro::Task<QList<Contact>> listContacts() override;

private:
    std::shared_ptr<kit::HttpClient> m_client;
    AvatarColorFor m_colorFor;
};

} // namespace tervanis
