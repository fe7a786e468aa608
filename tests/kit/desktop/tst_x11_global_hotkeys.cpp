/*
 * Checks that registered key combinations reach their id through X11 grabs, and that unavailable
 * ones are refused with a reason. init builds the hotkeys for each test and waits until the X11
 * backend has been chosen; cleanup destroys them, because the tests reuse the same keys. Presses
 * come from xdotool, and a second X connection plays the other application: it takes a combination
 * first, or tries one to find out whether it is still held.
 */
#include "kit/desktop/global_hotkeys.h"
#include "kit/desktop/portal_global_hotkeys.h"
#include "kit/desktop/x11_global_hotkeys.h"
#include "support/desktop_env.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

using desktoptest::DesktopEnv;
using kit::HotkeyModifier;
using Refusal = kit::HotkeyResult::Refusal;

namespace {

const auto ctrlAlt = HotkeyModifier::control | HotkeyModifier::alt;

// Another X client, standing for an application that already holds a combination.
class OtherClient
{
public:
    OtherClient()
        : m_connection(xcb_connect(nullptr, nullptr))
        , m_symbols(xcb_key_symbols_alloc(m_connection))
        , m_root(xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root)
    { }
    ~OtherClient()
    {
        xcb_key_symbols_free(m_symbols);
        // Disconnecting makes the X server drop this client's grabs, so the end of the object's
        // scope gives the combinations back.
        xcb_disconnect(m_connection);
    }

    // True when the grab succeeded.
    bool grab(xcb_keysym_t keysym, quint16 modifiers)
    {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        // The checked form keeps an error for xcb_request_check, which waits for the server's
        // answer; an unchecked grab would report it later as an event.
        auto cookie
            = xcb_grab_key_checked(m_connection, 1, m_root, modifiers, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t *error = xcb_request_check(m_connection, cookie);
        std::free(error);
        return error == nullptr;
    }

private:
    // The order counts: the constructor fills the members as declared here, and the other two are
    // obtained through the connection.
    xcb_connection_t *m_connection;
    xcb_key_symbols_t *m_symbols;
    xcb_window_t m_root;
};

} // namespace

// Real key grabs on an Xvfb of the test's own, pressed with xdotool.
class TestX11GlobalHotkeys : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<kit::GlobalHotkeys> m_hotkeys;

private slots:
    void init()
    {
        m_hotkeys.reset(kit::createGlobalHotkeys());
        // X11 key grabs once the session bus has said it has no global-shortcuts portal.
        auto *session = qobject_cast<kit::SessionGlobalHotkeys *>(m_hotkeys.get());
        QVERIFY(session);
        QTRY_VERIFY(session->chosen());
        QVERIFY(dynamic_cast<kit::X11GlobalHotkeys *>(session->chosen()));
    }
    void cleanup() { m_hotkeys.reset(); }

    void pressedCombinationReachesItsId()
    {
        // The key codes follow the alphabet from 0x70004 for A: 0x7000B is 7 further, H, and
        // 0x70010 is 12 further, M.
        QVERIFY(m_hotkeys->registerHotkey(QStringLiteral("answer"), 0x70004, ctrlAlt).ok());
        QVERIFY(m_hotkeys->registerHotkey(QStringLiteral("hangup"), 0x7000B, ctrlAlt).ok());
        QSignalSpy activated(m_hotkeys.get(), &kit::GlobalHotkeys::activated);

        QVERIFY(DesktopEnv::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+h")}));
        QVERIFY(activated.wait(5000));
        QCOMPARE(activated.takeFirst().constFirst().toString(), QStringLiteral("hangup"));

        // Other modifiers, or none, are not the combination.
        QVERIFY(
            DesktopEnv::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+alt+a"), QStringLiteral("ctrl+a")}));
        QVERIFY(DesktopEnv::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+a")}));
        QVERIFY(activated.wait(5000));
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.takeFirst().constFirst().toString(), QStringLiteral("answer"));
    }

    void capsLockDoesNotDisableIt()
    {
        QVERIFY(m_hotkeys->registerHotkey(QStringLiteral("mute"), 0x70010, ctrlAlt).ok());
        QSignalSpy activated(m_hotkeys.get(), &kit::GlobalHotkeys::activated);
        // X11 grabs match the modifier state exactly, and Caps Lock is part of it, so a grab for
        // Ctrl+Alt alone would miss this press. The second Caps_Lock switches it off again for the
        // tests that follow.
        QVERIFY(DesktopEnv::xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock"), QStringLiteral("ctrl+alt+m"),
            QStringLiteral("Caps_Lock")}));
        QVERIFY(activated.wait(5000));
        QCOMPARE(activated.constFirst().constFirst().toString(), QStringLiteral("mute"));
    }

    void holdingTheKeysActsOnce()
    {
        QVERIFY(m_hotkeys->registerHotkey(QStringLiteral("mute"), 0x70010, ctrlAlt).ok());
        QVERIFY(m_hotkeys->registerHotkey(QStringLiteral("hangup"), 0x7000B, ctrlAlt).ok());
        QSignalSpy activated(m_hotkeys.get(), &kit::GlobalHotkeys::activated);
        // Held past the autorepeat delay, then a different hotkey as a marker: events arrive in order.
        QVERIFY(DesktopEnv::xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+m"), QStringLiteral("sleep"),
            QStringLiteral("1.5"), QStringLiteral("keyup"), QStringLiteral("ctrl+alt+m"), QStringLiteral("key"),
            QStringLiteral("ctrl+alt+h")}));
        // Waits for the marker instead of a fixed time. A repeat that got through would leave two
        // or more "mute" entries before "hangup" and fail the comparison.
        QTRY_VERIFY(!activated.isEmpty() && activated.constLast().constFirst() == QStringLiteral("hangup"));
        QStringList ids;
        for (const auto &arguments : std::as_const(activated)) {
            ids << arguments.constFirst().toString();
        }
        QCOMPARE(ids, (QStringList {QStringLiteral("mute"), QStringLiteral("hangup")}));
    }

    void combinationHeldElsewhereIsRefused()
    {
        OtherClient other;
        // XCB_MOD_MASK_1 is Alt in the usual X11 mapping, so this is the same Ctrl+Alt+H that is
        // registered next. It has to be taken first, and other must stay in scope to keep it.
        QVERIFY(other.grab(XK_h, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
        const auto refused = m_hotkeys->registerHotkey(QStringLiteral("hangup"), 0x7000B, ctrlAlt);
        QCOMPARE(refused.refusal, Refusal::taken);
        QVERIFY(refused.message.contains(QLatin1String("BadAccess")));
        // The others still register.
        QVERIFY(m_hotkeys->registerHotkey(QStringLiteral("answer"), 0x70004, ctrlAlt).ok());
        QVERIFY(m_hotkeys->registerHotkey(QStringLiteral("mute"), 0x70010, ctrlAlt).ok());
    }

    void ownDuplicatesAreRefused()
    {
        QVERIFY(m_hotkeys->registerHotkey(QStringLiteral("answer"), 0x70004, ctrlAlt).ok());
        // This call and the next two break a single rule each: the key is in use under another id,
        // the id is in use with another key, the key code is unknown.
        QCOMPARE(m_hotkeys->registerHotkey(QStringLiteral("other"), 0x70004, ctrlAlt).refusal, Refusal::taken);
        QCOMPARE(m_hotkeys->registerHotkey(QStringLiteral("answer"), 0x70005, ctrlAlt).refusal, Refusal::duplicateId);
        QCOMPARE(m_hotkeys->registerHotkey(QStringLiteral("odd"), 0x70000, ctrlAlt).refusal, Refusal::unknownKey);
    }

    void unregisterFreesEveryVariant()
    {
        QVERIFY(m_hotkeys->registerHotkey(QStringLiteral("answer"), 0x70004, ctrlAlt).ok());
        {
            OtherClient other;
            // Shows that registering also grabbed the Caps Lock variant; without this, the later
            // success of the same grab would prove nothing about unregistering.
            QVERIFY(!other.grab(XK_a, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK));
        }
        m_hotkeys->unregisterHotkey(QStringLiteral("answer"));
        OtherClient other;
        QVERIFY(other.grab(XK_a, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
        QVERIFY(other.grab(XK_a, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK));
    }
};

int main(int argc, char **argv)
{
    // Has to come before QGuiApplication, which connects to the display when constructed.
    if (const int rc = desktoptest::runInPrivateSession(argc, argv, {.xvfb = true, .bareBus = true}); rc >= 0) {
        return rc;
    }
    QGuiApplication app(argc, argv);
    TestX11GlobalHotkeys test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_x11_global_hotkeys.moc"
