#pragma once

#include <QFlags>
#include <QHash>
#include <QObject>
#include <QString>

namespace kit {

enum class HotkeyModifier { control = 0x1, alt = 0x2, shift = 0x4, meta = 0x8 };
Q_DECLARE_FLAGS(HotkeyModifiers, HotkeyModifier)
Q_DECLARE_OPERATORS_FOR_FLAGS(HotkeyModifiers)

// The outcome of a registration: ok, or why the system refused it.
struct HotkeyResult
{
    enum class Refusal {
        none,
        unsupported, // no global hotkeys on this session (no X11 connection, e.g. Wayland or offscreen)
        unknownKey, // the key has no counterpart on this keyboard
        taken, // another application holds the combination
        duplicateId,
        failed,
    };

    Refusal refusal = Refusal::none;
    QString message; // for logs

    bool ok() const { return refusal == Refusal::none; }
};

// System-wide key combinations that fire while another application has the focus. Keys are USB HID usages of
// the keyboard page (0x70004 is A; the bare usage 0x04 is accepted too).
class GlobalHotkeys : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual HotkeyResult registerHotkey(const QString &id, quint32 hidUsage, HotkeyModifiers modifiers) = 0;
    virtual void unregisterHotkey(const QString &id) = 0;
    virtual void unregisterAll() = 0;
    // False where this session offers no global hotkeys at all.
    virtual bool isSupported() const { return true; }
    // True while the registrations made so far still wait for the desktop's answer (its portal binds a whole set
    // later, possibly after asking the user): their results so far are provisional, answered() gives the outcome.
    virtual bool answerPending() const { return false; }

    // What the desktop shows the user for the hotkey registered (next) under id, in the application's language;
    // the id itself where none was given.
    void describe(const QString &id, const QString &text) { m_descriptions.insert(id, text); }
    QString description(const QString &id) const { return m_descriptions.value(id, id); }

signals:
    // The combination registered under id was pressed.
    void activated(const QString &id);
    // The desktop's later answer to the pending registrations: the ids it refused (none: all bound) and, for the
    // log, why.
    void answered(const QStringList &refusedIds, const QString &message);

private:
    QHash<QString, QString> m_descriptions;
};

// The desktop portal's global shortcuts where the session bus offers them, else X11 key grabs when the application
// runs on an X11 connection, otherwise one that refuses every registration as unsupported. Whether the portal is
// there is asked without waiting: registrations made before the bus answers are kept and made once the facility is
// chosen, and their outcome comes with answered().
GlobalHotkeys *createGlobalHotkeys(QObject *parent = nullptr);

// The X keysym for a HID keyboard usage, or 0 when there is none.
quint32 keysymForHidUsage(quint32 hidUsage);

} // namespace kit
