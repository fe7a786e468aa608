#pragma once

#include <QJsonObject>
#include <QString>

namespace tervanis {

// A campaign the agent may join.
struct OutboundCampaign
{
    QString id;
    QString name;
    QString status;

    static OutboundCampaign fromJson(const QJsonObject &object);
};

// The agent's state inside the joined campaign.
struct OutboundSession
{
    QString agentStatus;
    QString currentContactId; // empty while no contact is connected
    QString currentAttemptId;

    static OutboundSession fromJson(const QJsonObject &object);
};

// The contact the dialler connected.
struct CampaignContact
{
    QString id;
    QString phoneNumber;
    QString firstName;
    QString lastName;
    QString name;
    QString email;
    QString company;
    QJsonObject customFields;
    qint64 attempts = 0;
    QString dispositionCode;

    static CampaignContact fromJson(const QJsonObject &object);
    QString displayName() const;
};

// A call script of a campaign.
struct CampaignScript
{
    QString name;
    QString content;
    bool isDefault = false;
    qint64 displayOrder = 0;

    static CampaignScript fromJson(const QJsonObject &object);
};

namespace outbound {

// An outcome the agent can record for an outbound call. Not the after-call wrap-up disposition: the two
// records differ and live apart.
struct Disposition
{
    QString code;
    QString name;
    QString category;
    bool isSuccess = false;
    bool addToDnc = false;
    QString color; // six hex digits, with or without "#"
    qint64 displayOrder = 0;

    static Disposition fromJson(const QJsonObject &object);
    QString label() const;
    bool operator==(const Disposition &) const = default;
};

} // namespace outbound

} // namespace tervanis
