#pragma once

#include <QWidget>

class QToolButton;

namespace tervanis {

// Minimise, maximise/restore and close for the borderless window. Close asks the window to close, so the
// platform service's close handling (hide to tray or quit) still decides.
class WindowControls : public QWidget
{
    Q_OBJECT
public:
    explicit WindowControls(QWidget *parent = nullptr);

    // Restores a maximised window, maximises any other.
    static void toggleMaximized(QWidget *window);

    QToolButton *minimizeButton() const { return m_minimize; }
    QToolButton *maximizeButton() const { return m_maximize; }
    QToolButton *closeButton() const { return m_close; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QToolButton *button(char16_t icon, const QString &tooltip, bool danger = false);

    QToolButton *m_minimize;
    QToolButton *m_maximize;
    QToolButton *m_close;
};

} // namespace tervanis
