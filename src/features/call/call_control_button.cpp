/*
 * Paints a round icon button and its caption by hand, without child widgets. The setters store the
 * state, and paintEvent derives the colours from it on each paint. sizeHint and paintEvent share
 * the caption font, size and gap, so a change to one has to be made in the other or the text gets
 * cut off.
 */
#include "features/call/call_control_button.h"

#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "core/theme/call_state_colors.h"

#include <QPainter>

#include <algorithm>

namespace tervanis {

namespace {
constexpr int kLabelPixels = 11;
constexpr int kLabelGap = 4;
constexpr int kMinWidth = 56;
} // namespace

CallControlButton::CallControlButton(
    char16_t icon, const QString &label, const Look &look, int diameter, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_look(look), m_diameter(diameter)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setLabel(label);
}

void CallControlButton::setIcon(char16_t icon)
{
    if (icon != m_icon) {
        m_icon = icon;
        update();
    }
}

void CallControlButton::setLabel(const QString &label)
{
    setText(label);
    setToolTip(label);
    setAccessibleName(label);
    updateGeometry();
    update();
}

void CallControlButton::setActive(bool active)
{
    if (active != m_active) {
        m_active = active;
        update();
    }
}

void CallControlButton::setRecordingLook(bool recording)
{
    if (recording != m_recording) {
        m_recording = recording;
        update();
    }
}

void CallControlButton::setLook(const Look &look)
{
    m_look = look;
    update();
}

void CallControlButton::setSolid(const QColor &colour)
{
    m_solid = colour;
    update();
}

void CallControlButton::setShowLabel(bool show)
{
    m_showLabel = show;
    updateGeometry();
}

QSize CallControlButton::sizeHint() const
{
    if (!m_showLabel) {
        return {m_diameter, m_diameter};
    }
    QFont font(QString::fromLatin1(AppTheme::fontFamily));
    font.setPixelSize(kLabelPixels);
    const QFontMetrics metrics(font);
    // The 6 extra pixels keep the caption off the edges. With a 48 pixel circle and a 60 pixel
    // caption the width is max(56, 48, 66) = 66.
    return {std::max({kMinWidth, m_diameter, metrics.horizontalAdvance(text()) + 6}),
        m_diameter + kLabelGap + metrics.height()};
}

void CallControlButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle((width() - m_diameter) / 2.0, 0, m_diameter, m_diameter);

    QColor fill = m_look.fill;
    QColor ink = m_look.ink;
    // The first match wins: a solid colour beats active, active beats recording, and the idle
    // colours remain when none applies.
    if (m_solid.isValid()) {
        fill = m_solid;
        ink = Qt::white;
    } else if (m_active) {
        fill = m_look.activeFill;
        ink = m_look.activeInk;
    } else if (m_recording) {
        fill = callColors().recording;
        // Only the circle turns translucent; the icon takes the recording colour at its own
        // opacity.
        fill.setAlphaF(0.22);
        ink = callColors().recording;
    }
    // Comes after the choice above so that pressing darkens whichever fill was picked.
    if (isDown()) {
        fill = fill.darker(115);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    painter.setPen(ink);
    painter.setFont(AppIcons::font(int(m_diameter * 0.5)));
    painter.drawText(circle, Qt::AlignCenter, AppIcons::glyph(m_icon));

    if (m_showLabel) {
        QFont font(QString::fromLatin1(AppTheme::fontFamily));
        font.setPixelSize(kLabelPixels);
        painter.setFont(font);
        // The active state wins over recording here too, and an active control's caption stays in
        // the label colour instead of activeInk, because it lies outside the filled circle.
        painter.setPen(m_recording && !m_active ? callColors().recording : m_look.label);
        const QRectF label(0, m_diameter + kLabelGap, width(), height() - m_diameter - kLabelGap);
        painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop, text());
    }
}

} // namespace tervanis
