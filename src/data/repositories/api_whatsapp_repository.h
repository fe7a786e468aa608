#pragma once

#include "domain/contracts/repositories.h"

#include <memory>

namespace kit {
class HttpClient;
}

namespace tervanis {

// A WhatsApp number the tenant linked as a web session.
struct WhatsappSession
{
    QString id;
    QString name;
    QString phone;
    QString status;

    static WhatsappSession fromJson(const QJsonObject &map);

    // "name · phone", whichever of the two there is, else "Sesión".
    QString label() const;
    bool isConnected() const { return status == QLatin1String("connected") || status == QLatin1String("active"); }

    friend bool operator==(const WhatsappSession &a, const WhatsappSession &b) = default;
};

// The linked WhatsApp sessions: listing them, sending a text to any number and creating a group.
class ApiWhatsappRepository : public WhatsappRepository
{
public:
    explicit ApiWhatsappRepository(std::shared_ptr<kit::HttpClient> client);

    QCoro::Task<QList<WhatsappSession>> sessions() override;
    QCoro::Task<> sendText(QString phone, QString sessionId, QString text) override;
    QCoro::Task<> createGroup(QString name, QStringList participants, QString sessionId) override;

private:
    std::shared_ptr<kit::HttpClient> m_client;
};

} // namespace tervanis
