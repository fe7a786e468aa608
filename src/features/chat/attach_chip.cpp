/*
 * Lays out a rounded, clickable chip from labels in a row and paints its background itself. The
 * constructor fixes the colours and decides whether the download mark exists; afterwards a left
 * click anywhere on the chip is reported through one signal.
 */
#include "features/chat/attach_chip.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "features/chat/chat_icons.h"
#include "shared/elided_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace tervanis {

namespace {
constexpr int radius = 12;
constexpr int iconSize = 16;
} // namespace

AttachChip::AttachChip(bool mine, const QString &name, bool downloadable, QWidget *parent)
    : QFrame(parent), m_mine(mine), m_name(new ElidedLabel(name, this))
{
    setMaximumWidth(maxWidth);
    setCursor(Qt::PointingHandCursor);
    const QColor ink = mine ? QColor(Qt::white) : AppColors::text();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(6);
    auto *clip = new QLabel(AppIcons::glyph(AppIcons::attachFile), this);
    clip->setFont(AppIcons::font(iconSize));
    QPalette clipPalette = clip->palette();
    clipPalette.setColor(QPalette::WindowText, mine ? QColor(Qt::white) : AppColors::textMuted());
    clip->setPalette(clipPalette);
    row->addWidget(clip);
    QPalette namePalette = m_name->palette();
    namePalette.setColor(QPalette::WindowText, ink);
    m_name->setPalette(namePalette);
    row->addWidget(m_name, 1);
    // The label's existence is the only record of this flag: m_download stays null otherwise, and
    // isDownloadable() tests just that.
    if (downloadable) {
        m_download = new QLabel(AppIcons::glyph(AppIcons::fileDownload), this);
        m_download->setFont(AppIcons::font(iconSize));
        QPalette palette = m_download->palette();
        palette.setColor(QPalette::WindowText, mine ? QColor(Qt::white) : AppColors::brand());
        m_download->setPalette(palette);
        row->addWidget(m_download);
    }
}

QString AttachChip::name() const
{
    return m_name->fullText();
}

void AttachChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A one pixel pen is centred on its path, so insetting by half a pixel keeps the border sharp
    // and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(m_mine ? AppColors::brand() : AppColors::border(), 1));
    p.setBrush(m_mine ? AppColors::brand() : AppColors::surface());
    p.drawRoundedRect(box, radius, radius);
}

// Dragging off the chip before letting go cancels the tap. The base handler still runs after the
// signal, so a slot must not delete the chip directly; deleteLater() is fine.
void AttachChip::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT tapped();
    }
    QFrame::mouseReleaseEvent(event);
}

} // namespace tervanis
