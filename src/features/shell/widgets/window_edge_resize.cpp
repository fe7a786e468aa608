/*
 * Turns the outer pixels of a frameless window into resize handles. An application-wide event
 * filter sees mouse events before the child widgets that cover those pixels, keeps those meant for
 * widgets in the owner's window, and maps their global position into that window. edgesAt() then
 * names the edges in reach: a move with no button held updates the cursor, and a left press hands
 * the drag to the window system. m_cursorOverridden records the single override this object has on
 * the application's cursor stack.
 */
#include "features/shell/widgets/window_edge_resize.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace tervanis {

WindowEdgeResize::WindowEdgeResize(QWidget *owner) : QObject(owner), m_owner(owner)
{
    qApp->installEventFilter(this);
}

WindowEdgeResize::~WindowEdgeResize()
{
    if (m_cursorOverridden) {
        QApplication::restoreOverrideCursor();
    }
}

Qt::Edges WindowEdgeResize::edgesAt(const QWidget *window, const QPoint &pos)
{
    Qt::Edges edges;
    if (!window || window->isMaximized() || window->isFullScreen()) {
        return edges;
    }
    // With a width of 800 and a grip of 5, x from 0 to 4 is left and from 795 up is right. The two
    // axes are tested apart, so a corner yields two flags.
    if (pos.x() < grip) {
        edges |= Qt::LeftEdge;
    } else if (pos.x() >= window->width() - grip) {
        edges |= Qt::RightEdge;
    }
    if (pos.y() < grip) {
        edges |= Qt::TopEdge;
    } else if (pos.y() >= window->height() - grip) {
        edges |= Qt::BottomEdge;
    }
    return edges;
}

void WindowEdgeResize::showCursorFor(Qt::Edges edges)
{
    // Pop the earlier override before pushing another, or the stack would grow with each move.
    if (m_cursorOverridden) {
        QApplication::restoreOverrideCursor();
        m_cursorOverridden = false;
    }
    if (!edges) {
        return;
    }
    Qt::CursorShape shape = Qt::SizeHorCursor;
    const bool diagonalDown = edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
    const bool diagonalUp = edges == (Qt::TopEdge | Qt::RightEdge) || edges == (Qt::BottomEdge | Qt::LeftEdge);
    if (diagonalDown) {
        shape = Qt::SizeFDiagCursor;
    } else if (diagonalUp) {
        shape = Qt::SizeBDiagCursor;
    } else if (edges & (Qt::TopEdge | Qt::BottomEdge)) {
        shape = Qt::SizeVerCursor;
    }
    QApplication::setOverrideCursor(shape);
    m_cursorOverridden = true;
}

bool WindowEdgeResize::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (!m_owner || (type != QEvent::MouseMove && type != QEvent::MouseButtonPress)) {
        return false;
    }
    auto *widget = qobject_cast<QWidget *>(watched);
    QWidget *window = m_owner->window();
    if (!widget || widget->window() != window || !window->isWindow()
        || !(window->windowFlags() & Qt::FramelessWindowHint)) {
        return false;
    }
    auto *mouse = static_cast<QMouseEvent *>(event);
    const Qt::Edges edges = edgesAt(window, window->mapFromGlobal(mouse->globalPosition().toPoint()));
    if (type == QEvent::MouseMove) {
        if (mouse->buttons() == Qt::NoButton) {
            showCursorFor(edges);
        }
        return false;
    }
    if (mouse->button() != Qt::LeftButton || !edges) {
        return false;
    }
    if (QWindow *handle = window->windowHandle()) {
        handle->startSystemResize(edges);
        // Consume the press, so the widget under the pointer does not also react to it.
        return true;
    }
    return false;
}

} // namespace tervanis
