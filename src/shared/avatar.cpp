/*
 * Paints a filled circle with centred initials and, while the status is non-empty, a presence dot
 * at the bottom right. The setters store a value and call update(), so the change shows at the
 * next paint event, which reads the stored fields afresh.
 */
#include "shared/avatar.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/call_state_colors.h"

#include <QPainter>
#include <QtMath>

namespace tervanis {

namespace {
// The dot reaches this far beyond the circle's square on the right and at the bottom.
constexpr qreal dotOverhang = 1;
constexpr qreal dotRing = 2;
} // namespace

Avatar::Avatar(const QString &initials, quint32 argb, qreal size, const QString &status, QWidget *parent)
    : QWidget(parent), m_initials(initials), m_argb(argb), m_size(size), m_status(status)
{
    // Rounded up so the dot's overhang is not clipped: size 40 gives 41, size 40.5 gives 42.
    const int extent = qCeil(size + dotOverhang);
    setFixedSize(extent, extent);
}

void Avatar::setInitials(const QString &initials)
{
    m_initials = initials;
    update();
}

void Avatar::setColor(quint32 argb)
{
    m_argb = argb;
    update();
}

void Avatar::setStatus(const QString &status)
{
    m_status = status;
    update();
}

void Avatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(m_argb));
    const QRectF circle(0, 0, m_size, m_size);
    p.drawEllipse(circle);

    QFont font(QString::fromLatin1(AppTheme::fontFamily));
    font.setPixelSize(qMax(1, qRound(textPixelSize())));
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(circle, Qt::AlignCenter, m_initials);

    if (hasDot()) {
        const qreal d = dotDiameter();
        const QRectF dot(m_size + dotOverhang - d, m_size + dotOverhang - d, d, d);
        p.setPen(Qt::NoPen);
        // A full dot in the surface colour goes down first and the status colour covers all but
        // its rim; at size 40 the dot is 13.6 wide and the coloured part 9.6.
        p.setBrush(AppColors::surface());
        p.drawEllipse(dot);
        p.setBrush(callColors().forPresence(m_status));
        p.drawEllipse(dot.adjusted(dotRing, dotRing, -dotRing, -dotRing));
    }
}

} // namespace tervanis
