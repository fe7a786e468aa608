/*
 * Lays a frame over a whole window, keeps it at that window's size by filtering its resize events,
 * and closes all frames laid directly over a window in one call.
 */
#include "features/video/window_cover_frame.h"

#include <QEvent>

namespace tervanis {

void WindowCoverFrame::openOver(QWidget *anchor)
{
    QWidget *host = anchor->window();
    setParent(host);
    host->installEventFilter(this);
    setGeometry(host->rect());
    show();
    raise();
}

void WindowCoverFrame::endWithSession()
{
    close();
}

void endCoverPagesWithSession(QWidget *window)
{
    if (!window) {
        return;
    }
    // openOver() makes the window the direct parent, so searching its direct children finds them.
    for (WindowCoverFrame *page : window->findChildren<WindowCoverFrame *>(Qt::FindDirectChildrenOnly)) {
        page->endWithSession();
    }
}

bool WindowCoverFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace tervanis
