#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

class QLabel;

namespace tervanis {

// A filled circle of one colour.
class ColourDot : public QWidget
{
    Q_OBJECT
public:
    ColourDot(int diameter, const QColor &colour, QWidget *parent = nullptr);

    void setColour(const QColor &colour);
    QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour;
};

// An on/off switch: a rounded track with a round knob.
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tervanis
