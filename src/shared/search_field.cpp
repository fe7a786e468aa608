/*
 * A line edit with a magnifier laid over it as a child label, which resizeEvent keeps in place,
 * and an optional callback for text changes.
 */
#include "shared/search_field.h"

#include "core/theme/app_icons.h"

#include <QLabel>

namespace tervanis {

namespace {
constexpr int searchFieldIconSize = 16;
constexpr int iconInset = 9;
} // namespace

SearchField::SearchField(const QString &hint, std::function<void(const QString &)> onChanged, QWidget *parent)
    : QLineEdit(parent), m_icon(new QLabel(AppIcons::glyph(AppIcons::search), this))
{
    setProperty("tvRole", QStringLiteral("search"));
    setPlaceholderText(hint);
    setClearButtonEnabled(false);
    m_icon->setProperty("tvRole", QStringLiteral("faint"));
    m_icon->setFont(AppIcons::font(searchFieldIconSize));
    // Clicks on the icon fall through to the line edit and focus it.
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_icon->setFixedSize(searchFieldIconSize, searchFieldIconSize);
    if (onChanged) {
        // textChanged also fires when code sets the text, not only when the user types.
        connect(this, &QLineEdit::textChanged, this,
            [onChanged = std::move(onChanged)](const QString &text) { onChanged(text); });
    }
}

void SearchField::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    // In a field 36 high the icon's top is at (36 - 16) / 2 = 10.
    m_icon->move(iconInset, (height() - searchFieldIconSize) / 2);
}

} // namespace tervanis
