#pragma once

#include <QColor>
#include <QString>

namespace tervanis {

class AppLocalizations;

// Channel keys are lower-case codes compared exactly; "web_chat" is the one alternative spelling, of "webchat".
QString normChannel(const QString &key);
// The display name of a channel key in the active language; an unknown key is returned exactly as passed.
QString channelLabel(const AppLocalizations &l10n, const QString &key);
// The brand colour of a channel key; unknown keys get the theme's muted text colour of the mode in force.
QColor channelColor(const QString &key);
// A glyph of the Material Icons font; unknown keys get a generic conversation icon.
char16_t channelIcon(const QString &key);

} // namespace tervanis
