#pragma once

#include "kit/desktop/global_hotkeys.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QList>

struct xcb_connection_t;
struct _XCBKeySymbols;

namespace kit {

// Key grabs on the X root window, with every NumLock/CapsLock variant so the lock keys don't disable them.
class X11GlobalHotkeys : public GlobalHotkeys, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // The connection must stay valid for the object's lifetime (the application's own).
    explicit X11GlobalHotkeys(xcb_connection_t *connection, QObject *parent = nullptr);
    ~X11GlobalHotkeys() override;

    HotkeyResult registerHotkey(const QString &id, quint32 hidUsage, HotkeyModifiers modifiers) override;
    void unregisterHotkey(const QString &id) override;
    void unregisterAll() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Grab
    {
        QList<quint8> keycodes;
        quint16 modifiers = 0;
    };

    void ungrab(const Grab &grab);
    QList<quint16> lockVariants() const;
    quint16 numLockMask();

    xcb_connection_t *m_connection;
    quint32 m_root = 0;
    _XCBKeySymbols *m_keySymbols = nullptr;
    quint16 m_numLockMask = 0;
    bool m_numLockKnown = false;
    quint8 m_lastReleaseKeycode = 0;
    quint32 m_lastReleaseTime = 0;
    QHash<QString, Grab> m_grabs;
};

// Used where there is no way to grab keys: every registration is refused.
class UnsupportedGlobalHotkeys : public GlobalHotkeys
{
    Q_OBJECT
public:
    using GlobalHotkeys::GlobalHotkeys;

    HotkeyResult registerHotkey(const QString &id, quint32 hidUsage, HotkeyModifiers modifiers) override;
    void unregisterHotkey(const QString &) override { }
    void unregisterAll() override { }
    bool isSupported() const override { return false; }
};

} // namespace kit
