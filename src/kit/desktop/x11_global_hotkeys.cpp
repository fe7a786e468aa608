/*
 * Registers system-wide key combinations by grabbing them on the X root window and reports presses
 * through a native event filter. A registration turns a HID usage into a keysym and then into the
 * keycodes that carry it, and grabs each keycode once per state of CapsLock and NumLock. The
 * filter compares incoming presses with the stored grabs, ignoring the lock keys, and emits the id
 * of the match. It also tracks keyboard mapping changes and key releases, the latter to recognise
 * autorepeat.
 */
#include "kit/desktop/x11_global_hotkeys.h"

#include <QCoreApplication>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace kit {

namespace {

// Error code the X protocol gives when another client already holds a grab.
constexpr quint8 badAccess = 10;
// Modifiers that take part in matching. CapsLock, NumLock and mouse button bits in an event's
// state are masked out, or a press with NumLock on would not equal the stored combination.
constexpr quint16 relevantModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// Control and alt together give 4 | 8 = 12. Alt is taken to be Mod1 and meta to be Mod4, the
// customary X layout.
quint16 x11Modifiers(HotkeyModifiers modifiers)
{
    quint16 mask = 0;
    if (modifiers & HotkeyModifier::control) {
        mask |= XCB_MOD_MASK_CONTROL;
    }
    if (modifiers & HotkeyModifier::alt) {
        mask |= XCB_MOD_MASK_1;
    }
    if (modifiers & HotkeyModifier::shift) {
        mask |= XCB_MOD_MASK_SHIFT;
    }
    if (modifiers & HotkeyModifier::meta) {
        mask |= XCB_MOD_MASK_4;
    }
    return mask;
}

} // namespace

X11GlobalHotkeys::X11GlobalHotkeys(xcb_connection_t *connection, QObject *parent)
    : GlobalHotkeys(parent), m_connection(connection), m_keySymbols(xcb_key_symbols_alloc(connection))
{
    // The root of the first screen; grabs are made on this window and the filter accepts presses
    // reported for it only.
    m_root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11GlobalHotkeys::~X11GlobalHotkeys()
{
    // The grabs go first, while the connection and the key table can still be used.
    unregisterAll();
    xcb_key_symbols_free(m_keySymbols);
}

// Finds which of the eight modifier bits NumLock is bound to. The answer is cached until the
// keyboard mapping changes, as reading it costs a round trip to the server.
quint16 X11GlobalHotkeys::numLockMask()
{
    if (m_numLockKnown) {
        return m_numLockMask;
    }
    m_numLockKnown = true;
    m_numLockMask = XCB_MOD_MASK_2; // the usual place, if the mapping cannot be read
    xcb_keycode_t *numLockCodes = xcb_key_symbols_get_keycode(m_keySymbols, XK_Num_Lock);
    xcb_get_modifier_mapping_reply_t *mapping
        = xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
    if (numLockCodes && mapping) {
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mapping);
        const int perModifier = mapping->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int j = 0; j < perModifier; ++j) {
                // The table has eight rows of keycodes_per_modifier entries, one row per modifier
                // bit. A zero entry is an unused slot, and a zero also ends the NumLock keycode
                // list.
                const xcb_keycode_t code = codes[modifier * perModifier + j];
                for (const xcb_keycode_t *n = numLockCodes; code != 0 && *n != 0; ++n) {
                    if (*n == code) {
                        // The row number is the bit number: a match in row 4 gives 1 << 4 = 16,
                        // which is Mod2.
                        m_numLockMask = quint16(1u << modifier);
                    }
                }
            }
        }
    }
    std::free(numLockCodes);
    std::free(mapping);
    return m_numLockMask;
}

// X matches a grab's modifiers exactly, so each lock state needs a grab of its own. With NumLock
// on Mod2 the list is 0, 2, 16 and 18. It reads the cached mask, so numLockMask() must have run
// before the first grab.
QList<quint16> X11GlobalHotkeys::lockVariants() const
{
    const quint16 numLock = m_numLockMask;
    return {0, XCB_MOD_MASK_LOCK, numLock, quint16(numLock | XCB_MOD_MASK_LOCK)};
}

HotkeyResult X11GlobalHotkeys::registerHotkey(const QString &id, quint32 hidUsage, HotkeyModifiers modifiers)
{
    using Refusal = HotkeyResult::Refusal;
    if (m_grabs.contains(id)) {
        return {Refusal::duplicateId, QStringLiteral("id already registered")};
    }
    const quint32 keysym = keysymForHidUsage(hidUsage);
    if (keysym == 0) {
        return {Refusal::unknownKey, QStringLiteral("no key for HID usage 0x%1").arg(hidUsage, 0, 16)};
    }
    Grab grab;
    grab.modifiers = x11Modifiers(modifiers);
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_keySymbols, keysym);
    // The list ends with a zero keycode and may be null when no key carries the keysym. One keysym
    // can sit on several keys, and all of them are grabbed.
    for (const xcb_keycode_t *code = codes; code && *code != 0; ++code) {
        if (!grab.keycodes.contains(*code)) {
            grab.keycodes.append(*code);
        }
    }
    std::free(codes);
    if (grab.keycodes.isEmpty()) {
        return {Refusal::unknownKey, QStringLiteral("keysym 0x%1 is not on this keyboard").arg(keysym, 0, 16)};
    }
    // The server lets a client grab its own combination twice, so the duplicate check is ours.
    for (const Grab &other : std::as_const(m_grabs)) {
        if (other.modifiers == grab.modifiers && other.keycodes == grab.keycodes) {
            return {Refusal::taken, QStringLiteral("combination already registered by this application")};
        }
    }

    // Called for its effect on m_numLockMask, which lockVariants() reads below.
    numLockMask();
    QList<xcb_void_cookie_t> cookies;
    for (const quint8 keycode : std::as_const(grab.keycodes)) {
        for (const quint16 variant : lockVariants()) {
            // All grabs are sent before any is checked, so the server's answers are collected
            // together instead of waiting for each in turn. One keycode yields four requests.
            cookies.append(xcb_grab_key_checked(
                m_connection, 1, m_root, grab.modifiers | variant, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    int errorCode = 0;
    for (const xcb_void_cookie_t cookie : std::as_const(cookies)) {
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
            // The first error decides the result, but the remaining cookies are still checked so
            // that their errors are fetched and freed.
            if (errorCode == 0) {
                errorCode = error->error_code;
            }
            std::free(error);
        }
    }
    if (errorCode != 0) {
        // Release the variants that did succeed, so nothing half-registered stays behind.
        ungrab(grab);
        if (errorCode == badAccess) {
            return {Refusal::taken, QStringLiteral("BadAccess: another client holds the combination")};
        }
        return {Refusal::failed, QStringLiteral("X error %1").arg(errorCode)};
    }
    m_grabs.insert(id, grab);
    return {};
}

void X11GlobalHotkeys::ungrab(const Grab &grab)
{
    for (const quint8 keycode : grab.keycodes) {
        for (const quint16 variant : lockVariants()) {
            xcb_ungrab_key(m_connection, keycode, m_root, grab.modifiers | variant);
        }
    }
    // No reply is awaited here, so without a flush the requests could stay in the client's buffer
    // and the keys remain grabbed.
    xcb_flush(m_connection);
}

void X11GlobalHotkeys::unregisterHotkey(const QString &id)
{
    const auto it = m_grabs.constFind(id);
    if (it == m_grabs.constEnd()) {
        return;
    }
    ungrab(*it);
    m_grabs.erase(it);
}

void X11GlobalHotkeys::unregisterAll()
{
    for (const Grab &grab : std::as_const(m_grabs)) {
        ungrab(grab);
    }
    m_grabs.clear();
}

// Returning true keeps an event from Qt, which happens only for presses of a registered
// combination; everything else passes through.
bool X11GlobalHotkeys::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks events sent by another client with SendEvent; it is removed to leave the
    // plain type.
    const quint8 type = event->response_type & ~0x80;
    if (type == XCB_MAPPING_NOTIFY) {
        xcb_refresh_keyboard_mapping(
            m_keySymbols, reinterpret_cast<xcb_mapping_notify_event_t *>(const_cast<xcb_generic_event_t *>(event)));
        // The next registration looks NumLock up again in the new mapping.
        m_numLockKnown = false;
        return false;
    }
    if (type == XCB_KEY_RELEASE) {
        const auto *release = reinterpret_cast<const xcb_key_release_event_t *>(event);
        m_lastReleaseKeycode = release->detail;
        m_lastReleaseTime = release->time;
        return false;
    }
    if (type != XCB_KEY_PRESS) {
        return false;
    }
    const auto *press = reinterpret_cast<const xcb_key_press_event_t *>(event);
    if (press->event != m_root) {
        return false;
    }
    // Autorepeat sends release and press with the same timestamp; a held combination acts once.
    const bool repeat = press->detail == m_lastReleaseKeycode && press->time == m_lastReleaseTime;
    const quint16 state = press->state & relevantModifiers;
    for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it) {
        if (it->modifiers == state && it->keycodes.contains(press->detail)) {
            // A repeat is still consumed, so that the held key does not reach Qt as ordinary
            // input.
            if (!repeat) {
                emit activated(it.key());
            }
            return true;
        }
    }
    return false;
}

HotkeyResult UnsupportedGlobalHotkeys::registerHotkey(const QString &, quint32, HotkeyModifiers)
{
    return {HotkeyResult::Refusal::unsupported,
        QStringLiteral("ni el portal de atajos globales ni una sesión X11 están disponibles")};
}

} // namespace kit
