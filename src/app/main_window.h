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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void notePainted();

    TervanisApp *m_root = nullptr;
    bool m_painted = false;
};

} // namespace tervanis
