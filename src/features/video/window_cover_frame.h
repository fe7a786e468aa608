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
    // The session the page belongs to has ended: it stops what it runs and closes.
    virtual void endWithSession();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Ends every page laid over that window, so that none outlives the session (e.g. stays over the sign-in).
void endCoverPagesWithSession(QWidget *window);

} // namespace tervanis
