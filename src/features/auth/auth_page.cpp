/*
 * Keeps the caption bar across the top edge of the page and above its other children, on a resize
 * and when a child is polished.
 */
#include "features/auth/auth_page.h"

#include "shared/window_caption_bar.h"

#include <QChildEvent>

namespace tervanis {

AuthPage::AuthPage(QWidget *parent) : QWidget(parent)
{
    m_caption = new WindowCaptionBar(this);
    setProperty("tvRole", QStringLiteral("page"));
    // A QWidget subclass paints its style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    m_caption->setGeometry(0, 0, width(), WindowCaptionBar::barHeight);
}

void AuthPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The bar is in no layout, so its width is set by hand.
    m_caption->setGeometry(0, 0, width(), WindowCaptionBar::barHeight);
    m_caption->raise();
}

void AuthPage::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    // Content added later must not cover the caption bar.
    if (event->type() == QEvent::ChildPolished && m_caption) {
        m_caption->raise();
    }
}

} // namespace tervanis
