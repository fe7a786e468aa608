#pragma once

#include "kit/reactive/reactive.h"

#include <QWidget>

#include <functional>

class QStackedLayout;

namespace tervanis {

// A pane of the conversations section. With the rail's channel filter on the internal chat it shows the
// internal chat view, otherwise the customer conversations view; only the one shown exists, so leaving a mode
// drops its view and whatever it was watching.
class InternalChatSwitch : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    // The customer conversations view, nothing while the internal chat is shown.
    QWidget *customerView() const { return m_customer; }

protected:
    using Factory = std::function<QWidget *(QWidget *parent)>;
    InternalChatSwitch(Factory makeInternal, Factory makeCustomer, QWidget *parent);

    QWidget *internalView() const { return m_internal; }
    void refresh(kit::WidgetRef &ref) override;

private:
    Factory m_makeInternal;
    Factory m_makeCustomer;
    QStackedLayout *m_pages;
    QWidget *m_internal = nullptr;
    QWidget *m_customer = nullptr;
};

} // namespace tervanis
