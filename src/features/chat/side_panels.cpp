/*
 * Keeps the open or closed state of the conversation's side panels and decides which widget fills
 * each one. The state lives in flags that callers reach through a provider container, and toggling
 * is what keeps them exclusive, as the flags themselves do not know of each other. Widgets come
 * from factories: a registered one is looked up first, and the built-in one serves as the
 * fallback.
 */
#include "features/chat/side_panels.h"

#include "features/chat/panels/ai_panel.h"
#include "features/chat/panels/crm_panel.h"
#include "features/chat/panels/customer_panel.h"
#include "features/chat/panels/documents_panel.h"
#include "features/chat/panels/forms_panel.h"
#include "features/chat/panels/kb_panel.h"

#include <QHash>

namespace tervanis {

namespace {

const kit::StateProvider<bool> showCustomerProvider {"showCustomerProvider", false};
const kit::StateProvider<bool> showCrmProvider {"showCrmProvider", false};
const kit::StateProvider<bool> showDocsProvider {"showDocsProvider", false};
const kit::StateProvider<bool> showFormsProvider {"showFormsProvider", false};
const kit::StateProvider<bool> showKbProvider {"showKbProvider", false};
const kit::StateProvider<bool> showAiProvider {"showAiProvider", false};

// The registry is created on first use, so a factory can be registered during static
// initialisation too. The key is the panel's integer value.
QHash<int, SidePanelFactory> &factories()
{
    static QHash<int, SidePanelFactory> registry;
    return registry;
}

} // namespace

const kit::StateProvider<bool> &sidePanelFlag(SidePanel panel)
{
    switch (panel) {
    case SidePanel::customer:
        return showCustomerProvider;
    case SidePanel::crm:
        return showCrmProvider;
    case SidePanel::documents:
        return showDocsProvider;
    case SidePanel::forms:
        return showFormsProvider;
    case SidePanel::knowledgeBase:
        return showKbProvider;
    case SidePanel::ai:
        return showAiProvider;
    }
    return showCustomerProvider;
}

int sidePanelWidth(SidePanel panel)
{
    return panel == SidePanel::customer ? 260 : 320;
}

// The old state must be read before the loop clears every flag, or a second press could not be
// told from a first. With customer open, toggling crm reads false, clears all and sets crm;
// toggling crm again reads true, clears all and sets nothing.
void toggleSidePanel(kit::ProviderContainer &container, SidePanel panel)
{
    const bool wasOpen = container.read(sidePanelFlag(panel));
    for (SidePanel each : {SidePanel::customer, SidePanel::ai, SidePanel::knowledgeBase, SidePanel::forms,
             SidePanel::documents, SidePanel::crm}) {
        container.set(sidePanelFlag(each), false);
    }
    if (!wasOpen) {
        container.set(sidePanelFlag(panel), true);
    }
}

// Inserting under an existing key replaces the earlier factory.
void setSidePanelFactory(SidePanel panel, SidePanelFactory factory)
{
    factories().insert(int(panel), std::move(factory));
}

namespace {

// The panels the conversations section ships with.
SidePanelFactory builtInSidePanel(SidePanel panel)
{
    switch (panel) {
    case SidePanel::customer:
        return [](const SidePanelContext &context, QWidget *parent) -> QWidget * {
            return new CustomerPanel(context.conversation, context.close, parent);
        };
    case SidePanel::crm:
        return [](const SidePanelContext &context, QWidget *parent) -> QWidget * {
            return new CrmPanel(context.conversation, parent);
        };
    case SidePanel::documents:
        return [](const SidePanelContext &context, QWidget *parent) -> QWidget * {
            return new DocumentsPanel(context.conversation, context.close, parent);
        };
    case SidePanel::forms:
        return [](const SidePanelContext &context, QWidget *parent) -> QWidget * {
            return new FormsPanel(context.conversation, context.close, parent);
        };
    case SidePanel::knowledgeBase:
        return [](const SidePanelContext &context, QWidget *parent) -> QWidget * {
            return new KbPanel(context.insertToComposer, context.close, parent);
        };
    case SidePanel::ai:
        return [](const SidePanelContext &context, QWidget *parent) -> QWidget * {
            return new AiPanel(context.conversation, context.insertToComposer, context.close, parent);
        };
    }
    // Each enumerator returns above, so only a value outside the enum gets this empty factory.
    return {};
}

} // namespace

SidePanelFactory sidePanelFactory(SidePanel panel)
{
    // A missing key yields an empty std::function, the same as one registered empty, so one test
    // covers both and falls back to the built-in panel.
    const SidePanelFactory registered = factories().value(int(panel));
    return registered ? registered : builtInSidePanel(panel);
}

} // namespace tervanis
