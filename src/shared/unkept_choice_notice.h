#pragma once

class QWidget;

namespace tervanis {

// Tells the user over the host's bottom edge, once per run and kind, that a choice applies only until the
// next start because the credential store refused to keep it; also what was refused before the host existed.
void showUnkeptChoiceNotices(QWidget *host);

} // namespace tervanis
