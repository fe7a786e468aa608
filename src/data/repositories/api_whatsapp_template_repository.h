#pragma once

#include "domain/entities/whatsapp_template.h"
#include "kit/reactive/reactive.h"

#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace kit {
class HttpClient;
}

namespace tervanis {

// The approved templates of all the tenant's WhatsApp Cloud accounts, and sending one with its values filled in.
class ApiWhatsappTemplateRepository
{
public:
    explicit ApiWhatsappTemplateRepository(std::shared_ptr<kit::HttpClient> client);

    // Approved only, sorted by name without regard to case.
    QCoro::Task<QList<WhatsappTemplate>> templates();
    // An empty language is left out; components only for the values given, header before body.
    QCoro::Task<> sendTemplate(QString accountId, QStringList bodyParams, QStringList headerParams, QString language,
        QString templateName, QString to);

private:
    std::shared_ptr<kit::HttpClient> m_client;
};

extern const kit::Provider<std::shared_ptr<ApiWhatsappTemplateRepository>> whatsappTemplateRepositoryProvider;
extern const kit::AutoDisposeFutureProvider<QList<WhatsappTemplate>> whatsappTemplatesProvider;
extern const kit::StateProvider<std::optional<QString>> selectedTemplateIdProvider;

} // namespace tervanis
