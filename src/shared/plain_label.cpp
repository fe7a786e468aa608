#include "shared/plain_label.h"

#include <QLabel>

namespace tervanis {

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

// The style keeps line breaks and runs of spaces; an empty text stays empty, so no tooltip
// appears.
QString plainToolTip(const QString &text)
{
    return text.isEmpty() ? text : QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

} // namespace tervanis
