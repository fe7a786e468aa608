#pragma once

// The small pieces every supervisor view shares: the agent status colour, the channel icon, chips, the SLA
// colour band and the figure tile.

#include <QColor>
#include <QList>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <QString>

class QLabel;
class QPainter;

namespace tervanis {

// The warning amber of waiting interactions and middling figures, the same in both themes.
QColor supervisorAmber();
// An agent's status colour, compared without regard to case.
QColor supervisorStatusColor(const QString &status);
// A telephone for "voice", "call" and "phone", a chat bubble for anything else.
char16_t supervisorChannelIcon(const QString &channel);
// Green from 90 up, amber from 75, red below; p is the unrounded percentage.
QColor slaBandColor(double percent);
// A percentage rounded to no decimals with its sign, e.g. "90%".
QString supervisorPercent(double percent);
// The colour of one hour of the abandonment heat map.
QColor abandonmentCellColor(double rate, bool hasData);
QColor withAlpha(QColor colour, double opacity);

// Paints a chip (text on a pill of its colour at 12 %) with its left edge at x, vertically centred on
// centreY; gives the chip's width.
int paintSupervisorChip(QPainter &painter, int x, int centreY, const QString &text, const QColor &colour);
int supervisorChipHeight();

// A figure tile: a short bar, the value and its label, all in the tile's colour but the label.
class KpiCard : public QWidget
{
    Q_OBJECT
public:
    explicit KpiCard(QWidget *parent = nullptr);

    void set(const QString &value, const QString &label, const QColor &colour);
    QString value() const { return m_value; }
    QString caption() const { return m_label; }
    QColor colour() const { return m_colour; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_value;
    QString m_label;
    QColor m_colour;
};

// A label drawn in a colour of its own (the style sheet otherwise gives every label the text colour).
void setSupervisorLabelColour(QLabel *label, const QColor &colour);

// Places items of the given sizes left to right, wrapping onto further lines within width.
QList<QRect> supervisorFlow(const QList<QSize> &sizes, int width, int gap);

// A caption in capitals and a note for an empty section.
QLabel *supervisorSectionTitle(QWidget *parent, double pixelSize = 10.5, double spacing = 0.4);
QLabel *supervisorSectionEmpty(QWidget *parent);

} // namespace tervanis
