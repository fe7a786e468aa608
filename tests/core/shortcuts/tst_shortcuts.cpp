/*
 * Follows shortcut bindings from their text form, through the secure store, to the controller that
 * assigns them. Before a test runs, a fresh in-memory store is installed as the application's
 * store, so entries can be seeded, inspected or made to fail. Whole maps are compared by encoding
 * them, which covers actions, modifiers, keys and labels in one string. Controller state is
 * checked straight after a call, while the saved entry is polled for because it may arrive later.
 */
#include "core/shortcuts/shortcut_binding.h"
#include "core/storage/app_secure_store.h"
#include "kit/securestore/memory_secure_store.h"
#include "support/standin_wait.h"

#include <QTest>

Q_DECLARE_METATYPE(tervanis::ShortcutBinding)

using namespace tervanis;
using tervanis::testsupport::waitForTask;

namespace {

// Gives a task without a result a value, so that waitForTask has something to return. An exception
// leaves through co_await, so true is reached on normal completion alone. The task is taken by
// value to keep it alive in the coroutine frame while it is awaited.
QCoro::Task<bool> finished(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

// waitForTask for a task without a result.
tervanis::testsupport::TaskOutcome<bool> waitDone(QCoro::Task<> task)
{
    return tervanis::testsupport::waitForTask(finished(std::move(task)));
}

} // namespace

namespace {

// Key codes are written in decimal here but in hex in the tests: 458756 is 0x70004, 458763 is
// 0x7000B and 458768 is 0x70010. The order of the actions and of the modifiers matters, since this
// is compared as plain text.
const QString defaultText
    = QStringLiteral("answer=control+alt|458756|A;hangup=control+alt|458763|H;mute=control+alt|458768|M");

ShortcutBinding ctrlAlt(quint32 key, const QString &label)
{
    return ShortcutBinding(key, {QStringLiteral("control"), QStringLiteral("alt")}, label);
}

} // namespace

class TestShortcuts : public QObject
{
    Q_OBJECT

    std::shared_ptr<kit::MemorySecureStore> m_store;

private slots:
    // QTest calls this before every test function and every data row, so neither entries nor a
    // failure set on the store carry over to the next one.
    void init()
    {
        m_store = std::make_shared<kit::MemorySecureStore>();
        setAppSecureStore(m_store);
    }

    void defaultsEncodeToTheStoredText() { QCOMPARE(encodeShortcuts(defaultShortcuts()), defaultText); }

    // Readable and valid are separate answers. Three parts with a numeric key are enough to
    // decode, but a binding without a modifier or with an empty label is then reported as not
    // valid.
    void decodeBinding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("chips");
        QTest::newRow("ctrl+alt") << "control+alt|458756|A" << true << true << QStringList {"Ctrl", "Alt", "A"};
        QTest::newRow("chips in fixed order")
            << "meta+shift+alt+control|458756|A" << true << true << QStringList {"Ctrl", "Alt", "Shift", "Meta", "A"};
        // Splitting "+shift++" at the plus signs gives "", "shift", "" and "", of which shift
        // alone becomes a chip.
        QTest::newRow("empty pieces dropped") << "+shift++|458768|M" << true << true << QStringList {"Shift", "M"};
        QTest::newRow("no modifier") << "|458756|A" << true << false << QStringList {"A"};
        QTest::newRow("empty label") << "control|458756|" << true << false << QStringList {"Ctrl", ""};
        QTest::newRow("two parts") << "control|458756" << false << false << QStringList {};
        QTest::newRow("four parts") << "control|458756|A|B" << false << false << QStringList {};
        QTest::newRow("key not a number") << "control|A|A" << false << false << QStringList {};
    }
    void decodeBinding()
    {
        QFETCH(QString, text);
        QFETCH(bool, readable);
        QFETCH(bool, valid);
        QFETCH(QStringList, chips);
        const auto binding = ShortcutBinding::decode(text);
        QCOMPARE(binding.has_value(), readable);
        // An unreadable text gives an empty optional that must not be dereferenced. The valid and
        // chips columns of those rows are fillers and are not compared.
        if (binding) {
            QCOMPARE(binding->isValid(), valid);
            QCOMPARE(binding->chips(), chips);
        }
    }

    // A name without a matching flag, here "hyper", adds nothing to the result and does not spoil
    // the flags of its neighbours.
    void hotKeyModifiersIgnoreUnknownNames()
    {
        const ShortcutBinding binding(0x70004, {"alt", "hyper", "meta"}, "A");
        QCOMPARE(binding.hotKeyModifiers(), kit::HotkeyModifier::alt | kit::HotkeyModifier::meta);
    }

    void load_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("loaded");
        const QString muteShift
            = QStringLiteral("answer=control+alt|458756|A;hangup=control+alt|458763|H;mute=shift|458768|M");
        // The null string tells load() to leave the store without an entry, which is different
        // from storing an empty text.
        QTest::newRow("nothing stored") << QString() << defaultText;
        // Defaults are filled in per action: mute takes the stored binding, while answer and
        // hangup keep theirs.
        QTest::newRow("one action changed") << "mute=shift|458768|M" << muteShift;
        QTest::newRow("no modifier skipped") << "answer=|458756|A" << defaultText;
        QTest::newRow("unknown action skipped") << "pause=control|458756|A" << defaultText;
        QTest::newRow("no action name skipped") << "=control|458756|A" << defaultText;
        QTest::newRow("no equals skipped") << "mute" << defaultText;
        // The key "x" is not a number, so answer keeps its default, yet the mute piece after it
        // still counts.
        QTest::newRow("unreadable piece beside a readable one")
            << "answer=control|x|A;mute=shift|458768|M" << muteShift;
        // The extra bar makes four parts (shift, 458768, a, b), which does not decode.
        QTest::newRow("label with a bar cannot survive") << "mute=shift|458768|a|b" << defaultText;
        // The semicolon also ends a piece, so what remains is "shift|458768|" with an empty label,
        // and the default for mute stays.
        QTest::newRow("label that is a semicolon cannot survive") << "mute=shift|458768|;" << defaultText;
    }
    void load()
    {
        QFETCH(QString, stored);
        QFETCH(QString, loaded);
        if (!stored.isNull()) {
            m_store->setEntry(QStringLiteral("tervanis.shortcuts"), stored);
        }
        const auto map = waitForTask(ShortcutPrefsStore().load());
        QVERIFY(map.value);
        QCOMPARE(encodeShortcuts(*map.value), loaded);
    }

    // Saving completes with the label ";", but reading back cuts the piece at that character and
    // leaves an empty label. The whole default binding for mute returns, key and label together,
    // not the saved key with a repaired label.
    void labelWithSeparatorFallsBackAfterReload()
    {
        auto map = defaultShortcuts();
        map.insert(AppShortcutAction::mute, ShortcutBinding(0x70033, {"control"}, ";"));
        QVERIFY(waitDone(ShortcutPrefsStore().save(map)).finished);
        const auto loaded = waitForTask(ShortcutPrefsStore().load());
        QCOMPARE(loaded.value->value(AppShortcutAction::mute), defaultShortcuts().value(AppShortcutAction::mute));
        QCOMPARE(loaded.value->value(AppShortcutAction::mute).label(), QStringLiteral("M"));
    }

    void unreadableStoreGivesDefaults()
    {
        // The seeded entry differs from the defaults, so getting the default text back shows that
        // the failure led to the fallback and that this entry was not used.
        m_store->setEntry(QStringLiteral("tervanis.shortcuts"), QStringLiteral("mute=shift|458768|M"));
        m_store->setFailure(kit::SecureStoreFailure::Kind::unavailable);
        const auto map = waitForTask(ShortcutPrefsStore().load());
        QCOMPARE(encodeShortcuts(*map.value), defaultText);
    }

    void assign_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<ShortcutBinding>("binding");
        QTest::addColumn<int>("result"); // -1: stored
        // Control+alt with 0x7000B is already the default for hangup. The label "h" instead of "H"
        // does not make it a different combination.
        QTest::newRow("conflict whatever the label")
            << int(AppShortcutAction::answer) << ctrlAlt(0x7000B, "h") << int(AppShortcutAction::hangup);
        QTest::newRow("modifier order does not matter")
            << int(AppShortcutAction::mute) << ShortcutBinding(0x70004, {"alt", "control"}, "A")
            << int(AppShortcutAction::answer);
        // A binding without modifiers is refused by returning the action being assigned, whereas a
        // conflict returns the action that holds the combination.
        QTest::newRow("no modifier refused")
            << int(AppShortcutAction::mute) << ShortcutBinding(0x70005, {}, "B") << int(AppShortcutAction::mute);
        QTest::newRow("same combination again") << int(AppShortcutAction::answer) << ctrlAlt(0x70004, "A") << -1;
        QTest::newRow("new combination") << int(AppShortcutAction::answer) << ctrlAlt(0x70005, "B") << -1;
        QTest::newRow("extra modifier is another combination")
            << int(AppShortcutAction::answer) << ShortcutBinding(0x7000B, {"control", "alt", "shift"}, "H") << -1;
    }
    void assign()
    {
        QFETCH(int, action);
        QFETCH(ShortcutBinding, binding);
        QFETCH(int, result);
        kit::ProviderContainer container;
        auto &controller = container.notifier(shortcutsProvider);
        const auto before = container.read(shortcutsProvider);
        // An empty optional means the binding was accepted, and the data rows write that as -1.
        // Otherwise it holds the action explaining the refusal.
        const auto outcome = controller.assign(AppShortcutAction(action), binding);
        QCOMPARE(outcome ? int(*outcome) : -1, result);
        // A refusal must leave no trace: the state encodes as it did before the call, and nothing
        // is written to the store.
        if (result >= 0) {
            QCOMPARE(encodeShortcuts(container.read(shortcutsProvider)), encodeShortcuts(before));
            QVERIFY(!m_store->entries().contains(QStringLiteral("tervanis.shortcuts")));
            return;
        }
        QCOMPARE(container.read(shortcutsProvider).value(AppShortcutAction(action)).label(), binding.label());
        QTRY_COMPARE(m_store->entries().value(QStringLiteral("tervanis.shortcuts")),
            encodeShortcuts(container.read(shortcutsProvider)));
    }

    // The new binding takes effect in memory even when the store is unavailable. The return value
    // speaks of conflicts, so a failed save still gives an empty optional.
    void assignShowsEvenWhenSavingFails()
    {
        m_store->setFailure(kit::SecureStoreFailure::Kind::unavailable);
        kit::ProviderContainer container;
        QVERIFY(!container.notifier(shortcutsProvider).assign(AppShortcutAction::mute, ctrlAlt(0x70005, "B")));
        QCOMPARE(container.read(shortcutsProvider).value(AppShortcutAction::mute).keyCode(), 0x70005u);
    }

    void resetStoresTheDefaultText()
    {
        auto seeded = defaultShortcuts();
        seeded.insert(AppShortcutAction::mute, ctrlAlt(0x70005, "B"));
        // The controller starts from a map that differs from the defaults, otherwise a reset that
        // did nothing would pass. The lambda copies the map, so the factory does not depend on the
        // local variable.
        kit::ProviderContainer container(
            {shortcutsProvider.overrideWith([seeded] { return std::make_unique<ShortcutsController>(seeded); })});
        QCOMPARE(container.read(shortcutsProvider).value(AppShortcutAction::mute).label(), QStringLiteral("B"));
        container.notifier(shortcutsProvider).resetToDefaults();
        QCOMPARE(encodeShortcuts(container.read(shortcutsProvider)), defaultText);
        QTRY_COMPARE(m_store->entries().value(QStringLiteral("tervanis.shortcuts")), defaultText);
    }
};

QTEST_GUILESS_MAIN(TestShortcuts)
#include "tst_shortcuts.moc"
