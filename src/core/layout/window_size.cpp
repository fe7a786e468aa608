/*
 * Sorts a width into one of four classes and signals when that class changes.
 */
#include "core/layout/window_size.h"

namespace tervanis {

WindowSize windowSizeFor(qreal width)
{
    if (width < 600) {
        return WindowSize::compact;
    }
    if (width < 1024) {
        return WindowSize::medium;
    }
    if (width < 1600) {
        return WindowSize::expanded;
    }
    return WindowSize::large;
}

WindowSizeScope::WindowSizeScope(QObject *parent) : QObject(parent) { }

void WindowSizeScope::updateWidth(qreal width)
{
    const WindowSize next = windowSizeFor(width);
    // m_size starts as compact, so without m_known a first width of 500 would emit nothing.
    if (m_known && next == m_size) {
        return;
    }
    m_known = true;
    m_size = next;
    Q_EMIT changed(next);
}

} // namespace tervanis
