#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace tervanis {

// Lets the borderless window be resized from its edges and corners through the window system: near an edge the
// pointer shows the resize cursor and a press starts the system's resize.
class WindowEdgeResize : public QObject
{
    Q_OBJECT
public:
    static constexpr int grip = 5;

    // Watches the events of every widget in window's window; lives as long as owner.
    explicit WindowEdgeResize(QWidget *owner);
    ~WindowEdgeResize() override;

    // The edges within reach of a point in window coordinates; none for a maximised or full-screen window.
    static Qt::Edges edgesAt(const QWidget *window, const QPoint &pos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showCursorFor(Qt::Edges edges);

    QPointer<QWidget> m_owner;
    bool m_cursorOverridden = false;
};

} // namespace tervanis
