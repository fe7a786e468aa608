/*
 * Checks inserting an emoji at a caret or over a selection, and the button whose popup menu offers
 * the emoji. Insertion is tested first as a calculation on strings, then through the line edit and
 * the two text edits, which must end with the same text and caret. The popup is followed from
 * opening to its deletion, once with a pick and once with Escape. Positions count UTF-16 code
 * units, as Qt does.
 */
#include <QTest>

#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolButton>

#include "shared/emoji_picker.h"

using namespace tervanis;

namespace {
// Both emoji take two code units: this one is a surrogate pair, the heart is one unit plus the
// selector U+FE0F. An insertion therefore moves the caret by 2, not 1.
const QString grinning = QStringLiteral("😀");
const QString heart = QStringLiteral("❤️");
} // namespace

class TestEmojiPicker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void insertion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("caret");
        QTest::newRow("caret inside, surrogate pair") << "hola" << 2 << 2 << grinning << "ho😀la" << 4;
        // Units 1 to 4, "ola", are replaced, and the caret lands at 1 + 2 = 3.
        QTest::newRow("selection replaced by heart and selector") << "hola" << 1 << 4 << heart << "h❤️" << 3;
        // A start and end of -1 mean there is no caret, so the emoji goes to the end: 4 + 2 = 6.
        QTest::newRow("no selection appends") << "hola" << -1 << -1 << grinning << "hola😀" << 6;
        QTest::newRow("caret at start") << "hola" << 0 << 0 << grinning << "😀hola" << 2;
        QTest::newRow("after an earlier emoji") << "😀x" << 2 << 2 << heart << "😀❤️x" << 4;
        // The end 9 is cut to the length 2, so just "b" is replaced and the caret is 1 + 2 = 3.
        QTest::newRow("selection past the end is clamped") << "ab" << 1 << 9 << grinning << "a😀" << 3;
    }

    void insertion()
    {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, emoji);
        QFETCH(QString, result);
        QFETCH(int, caret);
        const EmojiInsertion inserted = insertEmoji(text, start, end, emoji);
        QCOMPARE(inserted.text, result);
        QCOMPARE(inserted.caret, caret);
    }

    void intoInputs()
    {
        QLineEdit line(QStringLiteral("hola"));
        // QLineEdit takes a start and a length, so this selects "ola", the same range as 1 to 4 in
        // the rows above.
        line.setSelection(1, 3);
        insertEmoji(&line, heart);
        QCOMPARE(line.text(), QStringLiteral("h❤️"));
        QCOMPARE(line.cursorPosition(), 3);
        QVERIFY(!line.hasSelectedText());

        line.setText(QStringLiteral("hola"));
        line.setCursorPosition(2);
        insertEmoji(&line, grinning);
        QCOMPARE(line.text(), QStringLiteral("ho😀la"));
        QCOMPARE(line.cursorPosition(), 4);

        QTextEdit rich;
        rich.setPlainText(QStringLiteral("hola"));
        QTextCursor cursor = rich.textCursor();
        cursor.setPosition(2);
        // textCursor() hands out a copy, so a moved cursor has no effect on the editor until it is
        // set back.
        rich.setTextCursor(cursor);
        insertEmoji(&rich, grinning);
        QCOMPARE(rich.toPlainText(), QStringLiteral("ho😀la"));
        QCOMPARE(rich.textCursor().position(), 4);

        QPlainTextEdit plain;
        plain.setPlainText(QStringLiteral("hola"));
        cursor = plain.textCursor();
        cursor.setPosition(1);
        // KeepAnchor leaves the anchor at 1 while the position moves to 4, which makes the
        // selection.
        cursor.setPosition(4, QTextCursor::KeepAnchor);
        plain.setTextCursor(cursor);
        insertEmoji(&plain, heart);
        QCOMPARE(plain.toPlainText(), QStringLiteral("h❤️"));
        QCOMPARE(plain.textCursor().position(), 3);
    }

    void gridHoldsTheSixtyEmoji()
    {
        const QStringList &all = EmojiButton::emojis();
        QCOMPARE(all.size(), 60);
        QCOMPARE(all.first(), grinning);
        QCOMPARE(all.last(), QStringLiteral("🛒"));
        int withSelector = 0;
        for (const QString &emoji : all) {
            // U+FE0F asks for the coloured form of a character that also has a plain text form.
            const bool selector = emoji.endsWith(QChar(0xFE0F));
            withSelector += selector ? 1 : 0;
            // One code point, plus the selector for three of them.
            QCOMPARE(emoji.toUcs4().size(), selector ? 2 : 1);
        }
        QCOMPARE(withSelector, 3);
        QVERIFY(
            all.contains(QStringLiteral("✌️")) && all.contains(heart) && all.contains(QStringLiteral("⚠️")));
    }

    void pickingCallsBackAndCloses()
    {
        QWidget window;
        QStringList picks;
        auto *button
            = new EmojiButton([&picks](const QString &emoji) { picks << emoji; }, QStringLiteral("Emoji"), &window);
        window.show();
        QCOMPARE(button->toolTip(), QStringLiteral("Emoji"));

        // The QPointer turns null when the menu is destroyed, which is how the test sees that a
        // closed picker is deleted and not just hidden.
        QPointer<QMenu> menu = button->openPicker();
        QTRY_VERIFY(menu->isVisible());
        const auto cells = menu->findChildren<QToolButton *>();
        QCOMPARE(cells.size(), 60);
        QToolButton *heartCell = nullptr;
        for (QToolButton *cell : cells) {
            if (cell->text() == heart) {
                heartCell = cell;
            }
        }
        QVERIFY(heartCell);
        // click() runs the callback before it returns, so the pick can be compared at once; the
        // deletion may need the event loop and is waited for.
        heartCell->click();
        QCOMPARE(picks, QStringList {heart});
        QTRY_VERIFY(menu.isNull());

        // Escape closes without a pick.
        menu = button->openPicker();
        // The key must not be sent before the popup is up.
        QTRY_VERIFY(menu->isVisible());
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(menu.isNull());
        // Still the one pick from the first round.
        QCOMPARE(picks.size(), 1);
    }
};

QTEST_MAIN(TestEmojiPicker)
#include "tst_emoji_picker.moc"
