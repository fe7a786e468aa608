#pragma once

#include "kit/desktop/global_hotkeys.h"
#include "kit/reactive/reactive.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tervanis {

// The call actions that can have a system-wide hotkey; the name of each is used in the stored text and in logs.
enum class AppShortcutAction { answer, hangup, mute };

QString shortcutActionName(AppShortcutAction action);
std::optional<AppShortcutAction> shortcutActionFromName(const QString &name);

// One key combination: the USB HID usage of the physical key, modifier names ("control", "alt", "shift",
// "meta") in the order they were added, and the text shown for the key.
class ShortcutBinding
{
public:
    ShortcutBinding() = default;
    ShortcutBinding(quint32 keyCode, QStringList modifiers, QString label);

    quint32 keyCode() const { return m_keyCode; }
    const QStringList &modifiers() const { return m_modifiers; }
    const QString &label() const { return m_label; }

    bool isValid() const { return !m_modifiers.isEmpty() && !m_label.isEmpty(); }
    // "Ctrl", "Alt", "Shift", "Meta" (those present, in this order), then the label.
    QStringList chips() const;
    kit::HotkeyModifiers hotKeyModifiers() const;

    // "control+alt|458756|A"
    QString encode() const;
    static std::optional<ShortcutBinding> decode(const QString &text);

    // Same key and same modifiers in any order; the label is not compared.
    bool operator==(const ShortcutBinding &other) const;

private:
    quint32 m_keyCode = 0;
    QStringList m_modifiers;
    QString m_label;
};

// Ordered by action (answer, hangup, mute), which is the stored and the registration order.
using ShortcutMap = QMap<AppShortcutAction, ShortcutBinding>;

ShortcutMap defaultShortcuts();
// "answer=control+alt|458756|A;hangup=…;mute=…"
QString encodeShortcuts(const ShortcutMap &map);
// The stored text merged over the defaults, piece by piece.
ShortcutMap decodeShortcuts(const QString &text);

class ShortcutPrefsStore
{
public:
    static constexpr auto key = "tervanis.shortcuts";
    // Never fails: a missing or unreadable value gives the defaults.
    QCoro::Task<ShortcutMap> load() const;
    // Storage errors are swallowed.
    QCoro::Task<> save(ShortcutMap map) const;
};

// The bindings the user chose. Changing them registers nothing: the caller re-applies the map on the platform
// service.
class ShortcutsController : public kit::Notifier<ShortcutMap>
{
public:
    explicit ShortcutsController(std::optional<ShortcutMap> initial = std::nullopt);
    ShortcutMap build(kit::Ref &ref) override;

    // Nothing when stored; the action itself when the binding is not valid; the other action that already has
    // an equal binding.
    std::optional<AppShortcutAction> assign(AppShortcutAction action, const ShortcutBinding &binding);
    void resetToDefaults();

private:
    void publishAndSave(const ShortcutMap &map);

    ShortcutMap m_initial;
};

extern const kit::Provider<std::shared_ptr<ShortcutPrefsStore>> shortcutPrefsStoreProvider;
extern const kit::NotifierProvider<ShortcutsController> shortcutsProvider;

} // namespace tervanis
