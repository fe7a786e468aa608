/*
 * Converts the call hotkeys between bindings in memory, one line of stored text and the hotkey
 * service's modifier flags, and holds the user's current choice. The text nests its separators:
 * ';' between actions, '=' after the action's name, '|' between the three fields of a binding and
 * '+' between modifiers. Reading starts from the defaults and replaces only the actions whose
 * piece decodes to a valid binding. ShortcutsController checks a new binding against the current
 * map, publishes the changed map and then starts a save.
 */
#include "core/shortcuts/shortcut_binding.h"

#include "core/storage/app_secure_store.h"
#include "kit/securestore/secure_store.h"

#include <QCoro/QCoroTask>

namespace tervanis {

namespace {

// These words are written to the store and compared exactly, case included. After a renaming, a
// saved "control" would give neither a chip nor a flag.
const QString control = QStringLiteral("control");
const QString alt = QStringLiteral("alt");
const QString shift = QStringLiteral("shift");
const QString meta = QStringLiteral("meta");

} // namespace

// The name is the key of the action's piece in the stored text, so renaming one makes a saved
// piece unknown and brings that action back to its default.
QString shortcutActionName(AppShortcutAction action)
{
    switch (action) {
    case AppShortcutAction::answer:
        return QStringLiteral("answer");
    case AppShortcutAction::hangup:
        return QStringLiteral("hangup");
    case AppShortcutAction::mute:
        return QStringLiteral("mute");
    }
    // Reached only by a value that is none of the enumerators, such as one made by a cast.
    return {};
}

// Searches through shortcutActionName(), so each spelling is kept in one place. A new action has
// to join the list in this loop, or its saved piece is skipped on reading.
std::optional<AppShortcutAction> shortcutActionFromName(const QString &name)
{
    for (const auto action : {AppShortcutAction::answer, AppShortcutAction::hangup, AppShortcutAction::mute}) {
        if (shortcutActionName(action) == name) {
            return action;
        }
    }
    return std::nullopt;
}

// Repeated modifiers are dropped: control, alt, control becomes control, alt. operator== depends
// on this when it compares sizes.
ShortcutBinding::ShortcutBinding(quint32 keyCode, QStringList modifiers, QString label)
    : m_keyCode(keyCode), m_label(std::move(label))
{
    // A set that keeps the order of first insertion.
    for (const auto &modifier : modifiers) {
        if (!m_modifiers.contains(modifier)) {
            m_modifiers.append(modifier);
        }
    }
}

// Tests the modifiers in a fixed order instead of walking the list, so alt+control with the label
// A still gives Ctrl, Alt, A.
QStringList ShortcutBinding::chips() const
{
    QStringList chips;
    if (m_modifiers.contains(control)) {
        chips << QStringLiteral("Ctrl");
    }
    if (m_modifiers.contains(alt)) {
        chips << QStringLiteral("Alt");
    }
    if (m_modifiers.contains(shift)) {
        chips << QStringLiteral("Shift");
    }
    if (m_modifiers.contains(meta)) {
        chips << QStringLiteral("Meta");
    }
    chips << m_label;
    return chips;
}

kit::HotkeyModifiers ShortcutBinding::hotKeyModifiers() const
{
    kit::HotkeyModifiers modifiers;
    modifiers.setFlag(kit::HotkeyModifier::control, m_modifiers.contains(control));
    modifiers.setFlag(kit::HotkeyModifier::alt, m_modifiers.contains(alt));
    modifiers.setFlag(kit::HotkeyModifier::shift, m_modifiers.contains(shift));
    modifiers.setFlag(kit::HotkeyModifier::meta, m_modifiers.contains(meta));
    return modifiers;
}

// The key code is written in decimal, so 0x70004 becomes 458756. Without modifiers the text starts
// with '|' and still has three fields.
QString ShortcutBinding::encode() const
{
    return m_modifiers.join(QLatin1Char('+')) + QLatin1Char('|') + QString::number(m_keyCode) + QLatin1Char('|')
        + m_label;
}

// Checks the form only: three fields and an unsigned number in the middle. "|458756|A" decodes to
// a binding without modifiers, which decodeShortcuts() then drops through isValid().
std::optional<ShortcutBinding> ShortcutBinding::decode(const QString &text)
{
    const auto parts = text.split(QLatin1Char('|'));
    if (parts.size() != 3) {
        return std::nullopt;
    }
    bool ok = false;
    // Reads base 10: an empty field, a minus sign, a 0x prefix or a value above 4294967295 clears
    // ok.
    const auto keyCode = parts[1].toUInt(&ok);
    if (!ok) {
        return std::nullopt;
    }
    // Without SkipEmptyParts an empty first field would become one empty modifier, and isValid()
    // would accept the binding.
    return ShortcutBinding(keyCode, parts[0].split(QLatin1Char('+'), Qt::SkipEmptyParts), parts[2]);
}

bool ShortcutBinding::operator==(const ShortcutBinding &other) const
{
    if (m_keyCode != other.m_keyCode || m_modifiers.size() != other.m_modifiers.size()) {
        return false;
    }
    // Neither list holds duplicates, so equal sizes and every modifier found in the other list
    // mean equal sets.
    for (const auto &modifier : m_modifiers) {
        if (!other.m_modifiers.contains(modifier)) {
            return false;
        }
    }
    return true;
}

ShortcutMap defaultShortcuts()
{
    // In the USB HID keyboard page (0x07) the letters count up from 0x04 for A: H is seven
    // further, 0x0B, and M twelve further, 0x10.
    return {
        {AppShortcutAction::answer, ShortcutBinding(0x70004, {control, alt}, QStringLiteral("A"))},
        {AppShortcutAction::hangup, ShortcutBinding(0x7000B, {control, alt}, QStringLiteral("H"))},
        {AppShortcutAction::mute, ShortcutBinding(0x70010, {control, alt}, QStringLiteral("M"))},
    };
}

QString encodeShortcuts(const ShortcutMap &map)
{
    QStringList pieces;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        pieces << shortcutActionName(it.key()) + QLatin1Char('=') + it.value().encode();
    }
    return pieces.join(QLatin1Char(';'));
}

ShortcutMap decodeShortcuts(const QString &text)
{
    auto map = defaultShortcuts();
    if (text.isEmpty()) {
        return map;
    }
    for (const auto &piece : text.split(QLatin1Char(';'))) {
        const auto equals = piece.indexOf(QLatin1Char('='));
        // Covers a missing '=' (-1) and an empty name (0).
        if (equals <= 0) {
            continue;
        }
        const auto action = shortcutActionFromName(piece.left(equals));
        // Only the first '=' separates, so a label that is itself "=" survives.
        const auto binding = ShortcutBinding::decode(piece.mid(equals + 1));
        if (!action || !binding || !binding->isValid()) {
            continue;
        }
        // When an action appears twice, the last valid piece wins.
        map.insert(*action, *binding);
    }
    return map;
}

QCoro::Task<ShortcutMap> ShortcutPrefsStore::load() const
{
    try {
        const auto value = co_await appSecureStore().read(QString::fromLatin1(key));
        co_return decodeShortcuts(value.value_or(QString()));
    } catch (const std::exception &) {
        co_return defaultShortcuts();
    }
}

// The map is taken by value so that the coroutine owns its copy: publishAndSave() does not wait,
// and the map it was given may be gone before the write ends.
QCoro::Task<> ShortcutPrefsStore::save(ShortcutMap map) const
{
    try {
        co_await appSecureStore().write(QString::fromLatin1(key), encodeShortcuts(map));
    } catch (const std::exception &) {
        // The new bindings stay in effect for this run.
    }
}

ShortcutsController::ShortcutsController(std::optional<ShortcutMap> initial)
    : m_initial(initial.value_or(defaultShortcuts()))
{ }

// Gives the map the controller was constructed with; assign() changes the state and leaves
// m_initial alone.
ShortcutMap ShortcutsController::build(kit::Ref &)
{
    return m_initial;
}

// Validity is checked first, then conflicts, and a refusal changes and saves nothing. With the
// defaults, giving mute the key 0x70004 with control and alt returns answer.
std::optional<AppShortcutAction> ShortcutsController::assign(AppShortcutAction action, const ShortcutBinding &binding)
{
    if (!binding.isValid()) {
        return action;
    }
    const auto current = state();
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        // The action's own entry is skipped, so assigning it the binding it already has is no
        // conflict.
        if (it.key() != action && it.value() == binding) {
            return it.key();
        }
    }
    auto next = current;
    next.insert(action, binding);
    publishAndSave(next);
    return std::nullopt;
}

void ShortcutsController::resetToDefaults()
{
    publishAndSave(defaultShortcuts());
}

void ShortcutsController::publishAndSave(const ShortcutMap &map)
{
    setState(map);
    ShortcutPrefsStore().save(map); // not awaited: the change shows at once
}

// The controller's saves construct a store of their own and do not go through this provider.
const kit::Provider<std::shared_ptr<ShortcutPrefsStore>> shortcutPrefsStoreProvider {
    "shortcutPrefsStoreProvider", [](kit::Ref &) { return std::make_shared<ShortcutPrefsStore>(); }};

const kit::NotifierProvider<ShortcutsController> shortcutsProvider {"shortcutsProvider"};

} // namespace tervanis
