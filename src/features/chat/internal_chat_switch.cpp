/*
 * Swaps between two lazily built views according to the watched channel filter. Each change of
 * mode runs through refresh(), which destroys the old view, builds the other through its factory
 * and makes it current.
 */
#include "features/chat/internal_chat_switch.h"

#include "data/providers/shell_selections.h"

#include <QStackedLayout>

namespace tervanis {

namespace {
const QString kInternalChatFilter = QStringLiteral("chat");

// Takes the pointer by reference so the member itself becomes null, which is what refresh() tests
// before building.
void drop(QStackedLayout *pages, QWidget *&view)
{
    if (view) {
        pages->removeWidget(view);
        delete view;
        view = nullptr;
    }
}
} // namespace

InternalChatSwitch::InternalChatSwitch(Factory makeInternal, Factory makeCustomer, QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_makeInternal(std::move(makeInternal))
    , m_makeCustomer(std::move(makeCustomer))
    , m_pages(new QStackedLayout(this))
{
    startWatching();
}

void InternalChatSwitch::refresh(kit::WidgetRef &ref)
{
    const bool internal = ref.watch(channelFilterProvider) == kInternalChatFilter;
    if (internal && !m_internal) {
        // The old view goes first, so the two never exist together.
        drop(m_pages, m_customer);
        m_internal = m_makeInternal(this);
        m_pages->addWidget(m_internal);
    } else if (!internal && !m_customer) {
        drop(m_pages, m_internal);
        m_customer = m_makeCustomer(this);
        m_pages->addWidget(m_customer);
    }
    m_pages->setCurrentWidget(internal ? m_internal : m_customer);
}

} // namespace tervanis
