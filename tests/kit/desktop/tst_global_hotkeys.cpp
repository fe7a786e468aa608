/*
 * Checks the conversion from HID usages to X11 keysyms, the refusal on the offscreen platform, and
 * the rules by which the fake accepts, refuses and delivers hotkeys. Each test builds its own
 * objects, so their order does not matter.
 */
#include "kit/desktop/fake_global_hotkeys.h"
#include "kit/desktop/global_hotkeys.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <X11/keysym.h>

using kit::HotkeyModifier;
using Refusal = kit::HotkeyResult::Refusal;

// Headless parts: the key table, the refusal where there is no X11, and the double used by the product tests.
class TestGlobalHotkeys : public QObject
{
    Q_OBJECT

private slots:
    void keysymForHidUsage_data()
    {
        QTest::addColumn<quint32>("usage");
        QTest::addColumn<quint32>("keysym");
        // The upper 16 bits are the usage page and the lower 16 the key: 0x70004 is key 4 on page
        // 7, the keyboard page. A usage without a page is read as that page too.
        QTest::newRow("A with page") << 0x70004u << quint32(XK_a);
        QTest::newRow("A bare usage") << 0x04u << quint32(XK_a);
        QTest::newRow("H") << 0x7000Bu << quint32(XK_h);
        QTest::newRow("M") << 0x70010u << quint32(XK_m);
        QTest::newRow("Z") << 0x7001Du << quint32(XK_z);
        QTest::newRow("1") << 0x7001Eu << quint32(XK_1);
        // HID places 0 after 9, so the digits run from 0x1E for 1 to 0x27 for 0.
        QTest::newRow("0") << 0x70027u << quint32(XK_0);
        QTest::newRow("F1") << 0x7003Au << quint32(XK_F1);
        QTest::newRow("F12") << 0x70045u << quint32(XK_F12);
        QTest::newRow("keypad 0") << 0x70062u << quint32(XK_KP_0);
        QTest::newRow("up arrow") << 0x70052u << quint32(XK_Up);
        // Keysym 0 means there is no key for the usage, whether it is reserved or on another page.
        QTest::newRow("reserved usage") << 0x70000u << 0u;
        QTest::newRow("another usage page") << 0x90004u << 0u;
    }
    void keysymForHidUsage()
    {
        QFETCH(quint32, usage);
        QFETCH(quint32, keysym);
        QCOMPARE(kit::keysymForHidUsage(usage), keysym);
    }

    void offscreenRefusesEverything()
    {
        // Guards the premise: the platform is chosen outside this code, and on another one the
        // refusal below would prove nothing.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        std::unique_ptr<kit::GlobalHotkeys> hotkeys(kit::createGlobalHotkeys());
        const auto result
            = hotkeys->registerHotkey(QStringLiteral("answer"), 0x70004, HotkeyModifier::control | HotkeyModifier::alt);
        QCOMPARE(result.refusal, Refusal::unsupported);
        QVERIFY(!result.message.isEmpty());
        hotkeys->unregisterAll();
    }

    void fakeRefusesTakenAndRoutesPresses()
    {
        kit::FakeGlobalHotkeys hotkeys;
        const auto ctrlAlt = HotkeyModifier::control | HotkeyModifier::alt;
        hotkeys.markTaken(0x7000B, ctrlAlt);
        QVERIFY(hotkeys.registerHotkey(QStringLiteral("answer"), 0x70004, ctrlAlt).ok());
        QCOMPARE(hotkeys.registerHotkey(QStringLiteral("hangup"), 0x7000B, ctrlAlt).refusal, Refusal::taken);
        // The combination is compared before anything else could let it pass: a new id does not
        // free keys that "answer" holds. The next line reverses this, with free keys but a used
        // id.
        QCOMPARE(hotkeys.registerHotkey(QStringLiteral("again"), 0x70004, ctrlAlt).refusal, Refusal::taken);
        QCOMPARE(hotkeys.registerHotkey(QStringLiteral("answer"), 0x70010, ctrlAlt).refusal, Refusal::duplicateId);
        QCOMPARE(hotkeys.registerHotkey(QStringLiteral("odd"), 0x90004, ctrlAlt).refusal, Refusal::unknownKey);

        QSignalSpy activated(&hotkeys, &kit::GlobalHotkeys::activated);
        QVERIFY(hotkeys.press(0x70004, ctrlAlt));
        // Modifiers must match exactly, so Control alone does not trigger Control+Alt, and the spy
        // still counts one activation.
        QVERIFY(!hotkeys.press(0x70004, HotkeyModifier::control));
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.constFirst().constFirst().toString(), QStringLiteral("answer"));

        hotkeys.setSupported(false);
        // Both the id and the combination are unused, which leaves the missing support as the only
        // ground for refusal.
        QCOMPARE(hotkeys.registerHotkey(QStringLiteral("mute"), 0x70010, ctrlAlt).refusal, Refusal::unsupported);
    }
};

QTEST_MAIN(TestGlobalHotkeys)
#include "tst_global_hotkeys.moc"
