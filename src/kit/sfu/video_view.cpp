/*
 * Paints a track's current frame and keeps the track informed of the size this widget needs. Each
 * frameChanged signal schedules a repaint, which fetches the frame afresh, so several signals
 * before one paint cost a single drawing. Resizing, showing and hiding update the reported size,
 * which is registered under the view's own pointer and withdrawn when the track is replaced or the
 * view destroyed.
 */
#include "kit/sfu/video_view.h"

#include "kit/sfu/room.h"

#include <QPainter>

namespace kit::sfu {

VideoView::VideoView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

VideoView::~VideoView()
{
    if (m_track) {
        m_track->setDisplaySize(this, {});
    }
}

void VideoView::reportSize()
{
    if (m_track) {
        // In device pixels, so a 320x180 widget at ratio 2 reports 640x360.
        m_track->setDisplaySize(this, isVisible() ? size() * devicePixelRatioF() : QSize());
    }
}

void VideoView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    reportSize();
}

void VideoView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    reportSize();
}

void VideoView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_track) {
        m_track->setDisplaySize(this, {});
    }
}

void VideoView::setTrack(std::shared_ptr<VideoTrack> track)
{
    if (track == m_track) {
        return;
    }
    // The old track may live on through other owners, so its signal must be cut here or it would
    // keep repainting this view.
    disconnect(m_frames);
    if (m_track) {
        m_track->setDisplaySize(this, {});
    }
    m_track = std::move(track);
    if (m_track) {
        m_frames = connect(m_track.get(), &VideoTrack::frameChanged, this, qOverload<>(&QWidget::update));
        reportSize();
    }
    update();
}

void VideoView::setFit(Fit fit)
{
    m_fit = fit;
    update();
}

void VideoView::setMirrored(bool mirrored)
{
    m_mirrored = mirrored;
    update();
}

QRectF VideoView::targetRect(const QSizeF &frame, const QSizeF &area, Fit fit)
{
    if (frame.isEmpty() || area.isEmpty()) {
        return {};
    }
    const QSizeF scaled
        = frame.scaled(area, fit == Fit::contain ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    // Centres the picture: 1280x720 in a 400x400 area gives 400x225 at y 87.5 with contain, and
    // about 711x400 at x -155.6 with cover, where the negative offset crops both sides equally.
    return QRectF(QPointF((area.width() - scaled.width()) / 2, (area.height() - scaled.height()) / 2), scaled);
}

void VideoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_track) {
        return;
    }
    const QImage frame = m_track->currentFrame();
    const QRectF target = targetRect(frame.size(), size(), m_fit);
    if (target.isEmpty()) {
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(rect());
    if (m_mirrored) {
        // Moving the origin to the right edge before flipping maps x to width - x, which keeps the
        // picture inside the widget.
        painter.translate(width(), 0);
        painter.scale(-1, 1);
    }
    painter.drawImage(target, frame);
}

} // namespace kit::sfu
