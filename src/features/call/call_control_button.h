#pragma once

#include <QAbstractButton>
#include <QColor>

namespace tervanis {

// A round in-call control with its icon in the circle and its label below; the label is also the tooltip.
// Active controls are drawn inverted, recording ones in a tint of the recording colour.
class CallControlButton : public QAbstractButton
{
    Q_OBJECT
public:
    // The colours of the surface the control sits on.
    struct Look
    {
        QColor fill; // the circle of an idle control
        QColor ink; // icon and label of an idle control
        QColor activeFill;
        QColor activeInk;
        QColor label;
    };

    CallControlButton(char16_t icon, const QString &label, const Look &look, int diameter, QWidget *parent = nullptr);

    void setIcon(char16_t icon);
    void setLabel(const QString &label);
    QString label() const { return text(); }
    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setRecordingLook(bool recording);
    bool hasRecordingLook() const { return m_recording; }
    void setLook(const Look &look);
    // A control drawn as a filled circle of one colour with a white icon (hang-up).
    void setSolid(const QColor &colour);
    void setShowLabel(bool show);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char16_t m_icon;
    Look m_look;
    int m_diameter;
    bool m_active = false;
    bool m_recording = false;
    bool m_showLabel = true;
    QColor m_solid;
};

} // namespace tervanis
