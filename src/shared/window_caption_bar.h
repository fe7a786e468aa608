#pragma once

#include <QWidget>

namespace tervanis {

class WindowControls;

// The caption strip of the borderless screens: press and drag moves the window, a double click maximises
// or restores it, and the window buttons sit at its right end.
class WindowCaptionBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int barHeight = 38;

    explicit WindowCaptionBar(QWidget *parent = nullptr);

    WindowControls *controls() const { return m_controls; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    WindowControls *m_controls;
};

} // namespace tervanis
