#pragma once

#include "kit/desktop/global_hotkeys.h"

#include <QMap>
#include <QSet>

namespace kit {

// Test double: keeps registrations, refuses the combinations a test marks as taken, and lets it press one.
class FakeGlobalHotkeys : public GlobalHotkeys
{
    Q_OBJECT
public:
    struct Combination
    {
        quint32 hidUsage = 0;
        HotkeyModifiers modifiers;
        bool operator==(const Combination &other) const = default;
    };

    using GlobalHotkeys::GlobalHotkeys;

    HotkeyResult registerHotkey(const QString &id, quint32 hidUsage, HotkeyModifiers modifiers) override;
    void unregisterHotkey(const QString &id) override { m_registered.remove(id); }
    void unregisterAll() override { m_registered.clear(); }

    // Another application holds this combination from now on.
    void markTaken(quint32 hidUsage, HotkeyModifiers modifiers) { m_taken.append({hidUsage, modifiers}); }
    void setSupported(bool supported) { m_supported = supported; }
    bool isSupported() const override { return m_supported; }

    const QMap<QString, Combination> &registered() const { return m_registered; }
    // Presses the combination as the user would; false when nothing of ours is registered for it.
    bool press(quint32 hidUsage, HotkeyModifiers modifiers);

private:
    bool m_supported = true;
    QList<Combination> m_taken;
    QMap<QString, Combination> m_registered;
};

} // namespace kit
