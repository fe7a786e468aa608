#pragma once

#include <QFrame>

namespace tervanis {

// A frame laid over its host window, following the window's size, until it is closed.
class WindowCoverFrame : public QFrame
{
    Q_OBJECT
public:
    using QFrame::QFrame;

    // Places the frame over the anchor's window and shows it on top.
    void openOver(QWidget *anchor);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace tervanis
