#pragma once

#include "kit/reactive/reactive.h"

#include <QWidget>

class QStackedLayout;

namespace tervanis {

class EmptyDetail;
class InternalChatCenter;

// The list pane of the conversations section. With the rail's channel filter on the internal chat it is the
// room list; the customer inbox is not part of this version, so every other filter shows a notice saying so.
class ChatCenter : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit ChatCenter(QWidget *parent = nullptr);

    InternalChatCenter *internalChat() const { return m_internal; }
    EmptyDetail *unavailableView() const { return m_unavailable; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void retranslate();

    QStackedLayout *m_pages;
    EmptyDetail *m_unavailable;
    InternalChatCenter *m_internal = nullptr;
};

} // namespace tervanis
