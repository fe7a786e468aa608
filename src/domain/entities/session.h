#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tervanis {

inline constexpr quint32 defaultChannelColor = 0xFF8A93A1;

// A messaging channel the user works.
struct AgentChannel
{
    QString code;
    QString name;
    quint32 colorValue = defaultChannelColor;
    bool isActive = true;
};

struct SessionTenant
{
    QString id;
    QString name;
    QString domain;
    QString sipDomain;
};

struct Tokens
{
    QString accessToken;
    QString refreshToken;
    QDateTime expiresAt; // UTC
};

// The signed-in user's own SIP extension.
struct SessionExtension
{
    QString id;
    QString extension;
    QString sipUsername;
    QString sipPassword;
    QString sipDomain;
    QString callerIdName;
    QString callerIdNumber;
    QString displayName;
    bool isActive = false;

    // The number the user can be dialled at.
    QString marcable() const;
};

// The signed-in user. A value: a token refresh or a new permission list makes a copy. It has no value equality on
// purpose, so every refresh counts as a new session for whoever watches it.
struct Session
{
    QString userId;
    QString email;
    QString fullName;
    QString roleCode;
    QStringList permissions;
    QStringList channelCodes;
    QList<AgentChannel> channels;
    SessionTenant tenant;
    Tokens tokens;
    std::optional<SessionExtension> extension;

    Session withTokens(const Tokens &newTokens) const;
    Session withPermissions(const QStringList &newPermissions) const;
    bool hasPermission(const QString &code) const;
    bool isAgentOrSupervisor() const;
    // Active channels other than voice and video, from the channel records or else from the channel codes.
    QList<AgentChannel> messagingChannels() const;
};

// The label shown for a channel code.
QString channelLabel(const QString &code);

namespace SessionRbac {
// The usual gate for a section or an action: admins may do everything, others what their permissions name.
// Without a session nothing is allowed.
bool can(const Session *session, const QString &code);
bool can(const std::optional<Session> &session, const QString &code);
} // namespace SessionRbac

} // namespace tervanis
