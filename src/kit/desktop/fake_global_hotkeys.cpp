/*
 * Imitates hotkey registration in memory. registerHotkey() fills the map that press() searches,
 * and press() reports a hit through the activated signal.
 */
#include "kit/desktop/fake_global_hotkeys.h"

namespace kit {

HotkeyResult FakeGlobalHotkeys::registerHotkey(const QString &id, quint32 hidUsage, HotkeyModifiers modifiers)
{
    using Refusal = HotkeyResult::Refusal;
    // The checks run from general to specific and the first that fails names the refusal: a known
    // id with a taken combination yields duplicateId.
    if (!m_supported) {
        return {Refusal::unsupported, QStringLiteral("global hotkeys are not supported")};
    }
    if (keysymForHidUsage(hidUsage) == 0) {
        return {Refusal::unknownKey, QStringLiteral("unknown key")};
    }
    if (m_registered.contains(id)) {
        return {Refusal::duplicateId, QStringLiteral("id already registered")};
    }
    const Combination combination {hidUsage, modifiers};
    if (m_taken.contains(combination)
        || std::find(m_registered.cbegin(), m_registered.cend(), combination) != m_registered.cend()) {
        return {Refusal::taken, QStringLiteral("combination already grabbed")};
    }
    m_registered.insert(id, combination);
    return {};
}

bool FakeGlobalHotkeys::press(quint32 hidUsage, HotkeyModifiers modifiers)
{
    // registerHotkey() refuses a combination already in the map, so at most one id can match.
    for (auto it = m_registered.cbegin(); it != m_registered.cend(); ++it) {
        if (it.value() == Combination {hidUsage, modifiers}) {
            emit activated(it.key());
            return true;
        }
    }
    return false;
}

} // namespace kit
