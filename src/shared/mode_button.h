#pragma once

class QPushButton;
class QWidget;

namespace tervanis {

// The small icon buttons that switch a pane between its modes (one checked at a time, in a button group).
QPushButton *makeModeButton(char16_t glyph, QWidget *parent);
// Paints the button as on (primary) or off after its checked state changed, or the theme did.
void styleModeButton(QPushButton *button);

} // namespace tervanis
