#pragma once

#include "kit/reactive/reactive.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace tervanis {

class PresenceChip;
class WindowControls;

// The main window's own title bar: the rail toggle, the drag area with the application and the signed-in user,
// the SIP and connection indicators, the presence chip, the shortcuts help and the window buttons.
class TitleBar : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    static constexpr int barHeight = 44;
    // Below this window width the user's name and extension are left out.
    static constexpr int userLineMinWidth = 600;

    explicit TitleBar(kit::ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    QToolButton *railToggle() const { return m_railToggle; }
    QWidget *dragArea() const { return m_dragArea; }
    QLabel *userLine() const { return m_userLine; }
    PresenceChip *presenceChip() const { return m_chip; }
    QToolButton *helpButton() const { return m_help; }
    WindowControls *windowControls() const { return m_controls; }

protected:
    void refresh(kit::WidgetRef &ref) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateUserLineVisibility();

    QToolButton *m_railToggle;
    QWidget *m_dragArea;
    QWidget *m_userSeparator;
    QLabel *m_userLine;
    PresenceChip *m_chip;
    QToolButton *m_help;
    WindowControls *m_controls;
};

} // namespace tervanis
