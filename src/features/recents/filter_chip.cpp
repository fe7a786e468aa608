/*
 * Draws a chip button from its label, count, glyph, accent and selected flag. The setters store a
 * value and ask for a repaint, and those that can change the width also make the layout ask
 * sizeHint() again. sizeHint() and paintEvent() add up the same paddings and gaps, so a change to
 * one needs the same change in the other. A click does not select the chip by itself: the owner
 * reacts to clicked() and calls setSelected().
 */
#include "features/recents/filter_chip.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace tervanis {

namespace {

constexpr int chipHeight = 28;
constexpr int chipPadding = 10;
constexpr int chipGap = 5;
constexpr int chipIcon = 15;
constexpr qreal chipRadius = 8;
constexpr qreal chipPointSize = 9.5;
const QColor brandBorder = QColor::fromRgba(0xFF9DBDFF);

QFont chipFont(bool bold)
{
    QFont font = AppTheme::labelLarge().font();
    font.setPointSizeF(chipPointSize);
    font.setWeight(bold ? QFont::DemiBold : QFont::Normal);
    return font;
}

QFont countFont()
{
    QFont font = chipFont(true);
    return font;
}

} // namespace

FilterChip::FilterChip(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the chip, but a mouse click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(chipHeight);
}

void FilterChip::setLabel(const QString &label)
{
    m_label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void FilterChip::setCount(std::optional<int> count)
{
    m_count = count;
    updateGeometry();
    update();
}

void FilterChip::setGlyph(std::optional<char16_t> glyph)
{
    m_glyph = glyph;
    updateGeometry();
    update();
}

void FilterChip::setAccent(std::optional<QColor> accent)
{
    m_accent = accent;
    update();
}

void FilterChip::setSelected(bool selected)
{
    // No updateGeometry() is needed: the width is measured in the bold font whether the chip is
    // selected or not.
    if (m_selected != selected) {
        m_selected = selected;
        update();
    }
}

QSize FilterChip::sizeHint() const
{
    // Measured in bold even when drawn in normal weight, so selecting a chip does not shift its
    // neighbours. A 40 px label with a glyph and a 14 px count takes 20 + 40 + 20 + 5 + 14 = 99
    // px.
    int width = 2 * chipPadding + QFontMetrics(chipFont(true)).horizontalAdvance(m_label);
    if (m_glyph) {
        width += chipIcon + chipGap;
    }
    if (m_count) {
        width += chipGap + QFontMetrics(countFont()).horizontalAdvance(QString::number(*m_count));
    }
    return {width, chipHeight};
}

void FilterChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset puts the 1 px outline on whole pixels and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = AppColors::surfaceSunken();
    QColor ink = AppColors::textMuted();
    std::optional<QColor> border;
    if (m_selected && m_accent) {
        fill = *m_accent;
        fill.setAlphaF(0.14f);
        border = *m_accent;
        border->setAlphaF(0.5f);
        ink = *m_accent;
    } else if (m_selected) {
        fill = AppColors::brandSoft();
        border = AppColors::isDark() ? AppColors::brand() : brandBorder;
        ink = AppColors::brandDeep();
    }
    p.setPen(border ? QPen(*border, 1) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, chipRadius, chipRadius);

    int x = chipPadding;
    if (m_glyph) {
        p.setFont(AppIcons::font(chipIcon));
        p.setPen(m_selected ? ink : (m_accent ? AppColors::textMuted() : ink));
        p.drawText(QRect(x, 0, chipIcon, height()), Qt::AlignCenter, AppIcons::glyph(*m_glyph));
        x += chipIcon + chipGap;
    }
    p.setPen(ink);
    p.setFont(chipFont(m_selected));
    // The bold width again, as in sizeHint(), so the count stays in place when the label changes
    // weight.
    const int labelWidth = QFontMetrics(chipFont(true)).horizontalAdvance(m_label);
    p.drawText(QRect(x, 0, labelWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
    x += labelWidth + chipGap;
    if (m_count) {
        p.setFont(countFont());
        p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, QString::number(*m_count));
    }
}

} // namespace tervanis
