#pragma once

#include "kit/reactive/reactive.h"

#include <QString>

#include <optional>

namespace tervanis {

// One in-app message alert. It has no equality on purpose: every alert is new to the overlay, also when its
// texts repeat the previous one.
struct InAppAlert
{
    QString title;
    QString body;
    QString channel; // "whatsapp", "sms", "email", "chat", … or ""
};

// The latest alert; none until the first one.
extern const kit::StateProvider<std::optional<InAppAlert>> messageAlertProvider;

} // namespace tervanis
