/*
 * Maps channel keys to an icon, a colour and a translated name. Keys pass through normChannel()
 * first, so both spellings of the web chat key give the same result, and lookOf() is the one table
 * behind channelColor() and channelIcon(). A new channel needs an entry there and another in
 * channelLabel().
 */
#include "features/chat/channel_keys.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "domain/entities/session.h"

namespace tervanis {

namespace {

struct ChannelLook
{
    char16_t icon;
    quint32 colour; // 0: the muted text colour
};

ChannelLook lookOf(const QString &key)
{
    const QString code = normChannel(key);
    if (code == u"whatsapp") {
        return {0xe0b7, 0xFF25D366}; // chat
    }
    if (code == u"voice") {
        return {0xe0b0, 0xFF3B82F6}; // call
    }
    if (code == u"webchat") {
        return {0xe894, 0xFF14B8A6}; // language
    }
    if (code == u"sms") {
        return {0xe625, 0xFF8B5CF6}; // sms
    }
    if (code == u"email") {
        return {0xe158, 0xFFEF4444}; // mail
    }
    if (code == u"chat") {
        return {0xf233, 0xFF10B981}; // groups
    }
    if (code == u"facebook" || code == u"messenger") {
        return {0xf234, 0xFF1877F2}; // facebook
    }
    if (code == u"telegram") {
        return {0xe163, 0xFF229ED9}; // send
    }
    if (code == u"instagram") {
        return {0xe3b0, 0xFFE1306C}; // camera_alt
    }
    return {0xe0bf, 0}; // forum
}

} // namespace

QString normChannel(const QString &key)
{
    return key == u"web_chat" ? QStringLiteral("webchat") : key;
}

QString channelLabel(const AppLocalizations &l10n, const QString &key)
{
    const QString code = normChannel(key);
    if (code == u"whatsapp") {
        return l10n.convChannelWhatsapp();
    }
    if (code == u"voice") {
        return l10n.convChannelVoice();
    }
    if (code == u"webchat") {
        return l10n.convChannelWebchat();
    }
    if (code == u"sms") {
        return l10n.convChannelSms();
    }
    if (code == u"email") {
        return l10n.convChannelEmail();
    }
    if (code == u"chat") {
        return l10n.convChannelChat();
    }
    if (code == u"facebook") {
        return l10n.convChannelFacebook();
    }
    if (code == u"telegram") {
        return l10n.convChannelTelegram();
    }
    if (code == u"instagram") {
        return l10n.convChannelInstagram();
    }
    return key;
}

QColor channelColor(const QString &key)
{
    // Zero can stand for "no colour of its own" because each real entry in lookOf() has an alpha
    // of 0xFF. The muted colour is fetched at each call, not stored in the table.
    const quint32 colour = lookOf(key).colour;
    return colour == 0 ? AppColors::textMuted() : QColor::fromRgba(colour);
}

char16_t channelIcon(const QString &key)
{
    return lookOf(key).icon;
}

QString channelDisplayName(const AppLocalizations &l10n, const AgentChannel &channel)
{
    // The one-argument overload gives the default name for the code. A name equal to that default
    // is translated: code "webchat" named "Chat web" becomes the label in the active language. A
    // custom name, an empty one or one that merely repeats the code is returned unchanged.
    if (!channel.name.isEmpty() && channel.name == tervanis::channelLabel(channel.code)
        && channel.name != channel.code) {
        return channelLabel(l10n, channel.code);
    }
    return channel.name;
}

} // namespace tervanis
