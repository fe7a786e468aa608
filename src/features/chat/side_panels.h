#pragma once

#include "domain/entities/conversation.h"
#include "kit/reactive/reactive.h"

#include <QString>

#include <functional>

class QWidget;

namespace tervanis {

// The side panels of the open conversation, in the order they stand at its right. At most one is open.
enum class SidePanel { customer, crm, documents, forms, knowledgeBase, ai };

// One global flag per panel; they survive a change of conversation and of session.
const kit::StateProvider<bool> &sidePanelFlag(SidePanel panel);
inline constexpr SidePanel allSidePanels[] {SidePanel::customer, SidePanel::crm, SidePanel::documents,
    SidePanel::forms, SidePanel::knowledgeBase, SidePanel::ai};
int sidePanelWidth(SidePanel panel);

// Opens the panel, closing any other; pressing the open panel's toggle closes it.
void toggleSidePanel(kit::ProviderContainer &container, SidePanel panel);

// What a panel is given: the conversation, a close action, and the action that writes into the composer.
struct SidePanelContext
{
    AgentConversation conversation;
    std::function<void()> close;
    std::function<void(const QString &)> insertToComposer;
};
using SidePanelFactory = std::function<QWidget *(const SidePanelContext &context, QWidget *parent)>;

// A view registered here replaces the panel the section ships with; an empty one restores it.
void setSidePanelFactory(SidePanel panel, SidePanelFactory factory);
SidePanelFactory sidePanelFactory(SidePanel panel);

} // namespace tervanis
