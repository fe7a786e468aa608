#pragma once

#include "kit/reactive/reactive.h"
#include "services/telephony/telephony_engine.h"

#include <QColor>
#include <QWidget>

namespace tervanis {

// The pill that shows the SIP registration state: a coloured dot and a label, the label again in the tooltip.
class RegistrationIndicator : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit RegistrationIndicator(kit::ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    RegistrationState shownState() const { return m_state; }
    QString label() const;
    QColor dotColour() const;

    QSize sizeHint() const override;

protected:
    void refresh(kit::WidgetRef &ref) override;
    void paintEvent(QPaintEvent *event) override;

private:
    RegistrationState m_state = RegistrationState::unregistered;
};

} // namespace tervanis
