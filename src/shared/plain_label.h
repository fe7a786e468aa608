#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace tervanis {

// A label that shows its text as it is. Every label whose text comes from the platform, a peer or a file is made
// here, so a name such as "<b>Ana</b>" is never read as markup; rich text is set explicitly where a view wants it.
QLabel *plainLabel(const QString &text = {}, QWidget *parent = nullptr);

// A tooltip that shows outside text as it is (a tooltip would otherwise take "<b>…" for markup).
QString plainToolTip(const QString &text);

} // namespace tervanis
