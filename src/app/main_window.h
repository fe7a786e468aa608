#pragma once

#include <QSize>
#include <QWidget>

namespace tervanis {

class TervanisApp;

// The one top-level window: borderless (the application draws its own caption), titled "Tervanis", holding
// the root view.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);

    // The first size, as far as the screen allows: wide enough for the rail with its labels (the large layout)
    // and tall enough for every rail item without scrolling.
    static QSize defaultSize();

    // Takes ownership of the root view.
    void setRootView(TervanisApp *root);
    TervanisApp *rootView() const { return m_root; }

Q_SIGNALS:
    // The first time the window has been painted with a page of the root view in it (the sign-in page or the
    // shell, not the splash shown while the stored session is looked at).
    void firstFramePainted();
    // Once, when the first page is up: painted, or, while the window is minimised or hidden to the tray and so
    // paints nothing, shown by the root view and the event loop idle. What start-up leaves for after the first page
    // waits for this, so that it never waits for a window the user has not opened.
    void firstPageUp();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void notePainted();
    // Asks again for a minimise that the window manager dropped, now that it has the window.
    void minimizeAgain();
    void endMinimizing();
    // Whether nothing of the window can be painted now: minimised or not shown.
    bool unseen() const;
    // Settles on the first page while the window is unseen, at the event loop's next idle moment.
    void settleWhileUnseen();
    void settle();

    TervanisApp *m_root = nullptr;
    bool m_painted = false;
    bool m_up = false;
    bool m_settling = false;
    // The window system has shown the window at least once; a minimise asked before that may have been dropped, and
    // is asked again while still wanted.
    bool m_mapped = false;
    bool m_minimizeWanted = false;
    bool m_askingAgain = false;
    // Asked again and not minimised yet: nothing is painted meanwhile.
    bool m_minimizing = false;
};

} // namespace tervanis
