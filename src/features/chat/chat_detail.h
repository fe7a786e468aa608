#pragma once

#include "kit/reactive/reactive.h"

#include <QWidget>

class QStackedLayout;

namespace tervanis {

class EmptyDetail;
class InternalChatDetail;

// The detail pane of the conversations section: the open internal chat room while the rail's channel filter is
// the internal chat (its state, the draft included, is dropped when the filter changes); otherwise a notice
// that the customer inbox is not part of this version.
class ChatDetail : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit ChatDetail(QWidget *parent = nullptr);

    InternalChatDetail *internalChat() const { return m_internal; }
    EmptyDetail *unavailableView() const { return m_unavailable; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void retranslate();

    QStackedLayout *m_pages;
    EmptyDetail *m_unavailable;
    InternalChatDetail *m_internal = nullptr;
};

} // namespace tervanis
