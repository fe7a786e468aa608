#include "features/chat/side_panels.h"

#include <QHash>

namespace tervanis {

namespace {

const kit::StateProvider<bool> showCustomerProvider {"showCustomerProvider", false};
const kit::StateProvider<bool> showCrmProvider {"showCrmProvider", false};
const kit::StateProvider<bool> showDocsProvider {"showDocsProvider", false};
const kit::StateProvider<bool> showFormsProvider {"showFormsProvider", false};
const kit::StateProvider<bool> showKbProvider {"showKbProvider", false};
const kit::StateProvider<bool> showAiProvider {"showAiProvider", false};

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

void setSidePanelFactory(SidePanel panel, SidePanelFactory factory)
{
    factories().insert(int(panel), std::move(factory));
}

SidePanelFactory sidePanelFactory(SidePanel panel)
{
    return factories().value(int(panel));
}

} // namespace tervanis
