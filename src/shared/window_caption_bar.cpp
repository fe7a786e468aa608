/*
 * Lays out a strip of fixed height whose stretch pushes the window buttons to the right end, and
 * turns left-button presses on the strip into window moves or a maximise toggle. Other mouse
 * buttons go on to QWidget.
 */
#include "shared/window_caption_bar.h"

#include "shared/window_controls.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QWindow>

namespace tervanis {

WindowCaptionBar::WindowCaptionBar(QWidget *parent) : QWidget(parent), m_controls(new WindowControls(this))
{
    setFixedHeight(barHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    row->addWidget(m_controls, 0, Qt::AlignTop);
}

void WindowCaptionBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // The handle is null until the top-level window has a native window; the press is then
        // accepted without starting a move.
        if (QWindow *handle = window()->windowHandle()) {
            handle->startSystemMove();
        }
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void WindowCaptionBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        WindowControls::toggleMaximized(window());
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace tervanis
