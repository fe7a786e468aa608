#pragma once

#include <QColor>
#include <QString>

namespace tervanis {

class AppLocalizations;
struct AgentChannel;

// Channel keys are lower-case codes compared exactly; "web_chat" is the one alternative spelling, of "webchat".
QString normChannel(const QString &key);
// The display name of a channel key in the active language; an unknown key is returned exactly as passed.
QString channelLabel(const AppLocalizations &l10n, const QString &key);
// What a session's channel is called on screen: the name it was given, except the platform's own Spanish default
// for its code ("Chat interno", "Chat web"), which reads in the active language like every other text.
QString channelDisplayName(const AppLocalizations &l10n, const AgentChannel &channel);
// The brand colour of a channel key; unknown keys get the theme's muted text colour of the mode in force.
QColor channelColor(const QString &key);
// A glyph of the Material Icons font; unknown keys get a generic conversation icon.
char16_t channelIcon(const QString &key);

} // namespace tervanis
