#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

namespace tervanis {

// A small spinning ring: the busy state of buttons and the loading state of panes. It spins only while shown.
class ProgressRing : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressRing(int diameter, QWidget *parent = nullptr);

    // Without a colour the ring is drawn in the brand colour of the current mode.
    void setColour(const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer *m_timer;
    QColor m_colour;
    int m_angle = 0;
};

} // namespace tervanis
