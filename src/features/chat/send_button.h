#pragma once

class QToolButton;
class QWidget;

namespace tervanis {

// The round accent send button of the chat composers, with its progress ring (hidden) over it for a send in
// flight. The ring comes back through `ring`; a "busy" property on the button hides its icon.
QToolButton *makeSendButton(int diameter, QWidget **ring, QWidget *parent);

} // namespace tervanis
