#pragma once

#include "kit/reactive/reactive.h"

#include <QWidget>

#include <functional>

class QStackedLayout;

namespace tervanis {

class EmptyDetail;

// A pane of the conversations section. With the rail's channel filter on the internal chat it shows the
// internal chat view it was given; the customer inbox is not part of this version, so every other filter shows a
// notice saying so.
class InternalChatSwitch : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    EmptyDetail *unavailableView() const { return m_unavailable; }

protected:
    using Factory = std::function<QWidget *(QWidget *parent)>;
    InternalChatSwitch(Factory makeInternal, QWidget *parent);

    QWidget *internalView() const { return m_internal; }
    void refresh(kit::WidgetRef &ref) override;

private:
    void retranslate();

    Factory m_makeInternal;
    QStackedLayout *m_pages;
    EmptyDetail *m_unavailable;
    QWidget *m_internal = nullptr;
};

} // namespace tervanis
