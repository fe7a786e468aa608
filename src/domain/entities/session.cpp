/*
 * Answers questions about the signed-in user: which number reaches them, which message channels
 * they work and what they may do. Sessions are treated as values, so the with... methods return an
 * altered copy and leave the original untouched. The permission gate puts the role before the
 * permission list, and a missing session before both.
 */
#include "domain/entities/session.h"

namespace tervanis {

QString SessionExtension::marcable() const
{
    return callerIdNumber.trimmed().isEmpty() ? extension : callerIdNumber;
}

Session Session::withTokens(const Tokens &newTokens) const
{
    Session copy = *this;
    copy.tokens = newTokens;
    return copy;
}

Session Session::withPermissions(const QStringList &newPermissions) const
{
    Session copy = *this;
    copy.permissions = newPermissions;
    return copy;
}

bool Session::hasPermission(const QString &code) const
{
    return permissions.contains(code);
}

// Admin roles give false here, although SessionRbac::can lets them do everything.
bool Session::isAgentOrSupervisor() const
{
    return roleCode == QLatin1String("agent") || roleCode == QLatin1String("supervisor");
}

QList<AgentChannel> Session::messagingChannels() const
{
    QList<AgentChannel> source = channels;
    // The codes are consulted only when there are no records at all; records that are all inactive
    // give an empty result. With no records and the codes "voice" and "whatsapp", two active
    // entries are made and the filter below leaves one, labelled "WhatsApp".
    if (source.isEmpty()) {
        for (const QString &code : channelCodes) {
            source.append(AgentChannel {code, channelLabel(code), defaultChannelColor, true});
        }
    }
    QList<AgentChannel> result;
    // The const view keeps the loop from detaching the list, which may still share its data with
    // the channels member.
    for (const AgentChannel &channel : std::as_const(source)) {
        if (channel.isActive && channel.code != QLatin1String("voice") && channel.code != QLatin1String("video")) {
            result.append(channel);
        }
    }
    return result;
}

QString channelLabel(const QString &code)
{
    if (code == QLatin1String("whatsapp")) {
        return QStringLiteral("WhatsApp");
    }
    if (code == QLatin1String("webchat") || code == QLatin1String("web_chat")) {
        return QStringLiteral("Chat web");
    }
    if (code == QLatin1String("sms")) {
        return QStringLiteral("SMS");
    }
    if (code == QLatin1String("email")) {
        return QStringLiteral("Email");
    }
    if (code == QLatin1String("chat")) {
        return QStringLiteral("Chat interno");
    }
    if (code == QLatin1String("telegram")) {
        return QStringLiteral("Telegram");
    }
    if (code == QLatin1String("facebook") || code == QLatin1String("messenger")) {
        return QStringLiteral("Facebook");
    }
    if (code == QLatin1String("instagram")) {
        return QStringLiteral("Instagram");
    }
    // An unknown code is its own label, so a new channel still shows something.
    return code;
}

namespace SessionRbac {

bool can(const Session *session, const QString &code)
{
    // Nobody signed in may do nothing: the gate also guards actions, not just what is drawn.
    if (!session) {
        return false;
    }
    // Checked before the permission list, so an admin passes even when that list is empty or lacks
    // the code.
    if (session->roleCode == QLatin1String("admin") || session->roleCode == QLatin1String("superadmin")) {
        return true;
    }
    return session->hasPermission(code);
}

bool can(const std::optional<Session> &session, const QString &code)
{
    // The pointer refers into the caller's optional and is used only during this call; an empty
    // optional becomes null and is refused.
    return can(session ? &*session : nullptr, code);
}

} // namespace SessionRbac

} // namespace tervanis
