#pragma once

#include <QColor>
#include <QString>

namespace tervanis {

// Channel keys are lower-case codes compared exactly; "web_chat" is the one alternative spelling, of "webchat".
QString normChannel(const QString &key);
// The brand colour of a channel key; unknown keys get the theme's muted text colour of the mode in force.
QColor channelColor(const QString &key);
// A glyph of the Material Icons font; unknown keys get a generic conversation icon.
char16_t channelIcon(const QString &key);

} // namespace tervanis
