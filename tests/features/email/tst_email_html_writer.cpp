/*
 * Checks the HTML and plain text written from a QTextDocument, which the tests fill in two ways.
 * The editor tests type and select text through typeSelected, apply formatting through toolbar
 * buttons or editor methods, then pass editor.document() to emailHtml. The others write into a
 * bare QTextDocument with a cursor, so the content reaches the writer without passing through the
 * editor. Selecting has to come before formatting, and each run builds its own editor or document,
 * so no state carries over between rows.
 */
#include <QTest>

#include "features/email/email_editor.h"
#include "features/email/email_html_writer.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextListFormat>
#include <QToolButton>

using namespace tervanis;

namespace {

// Types the text into the editor and selects it, so the next toolbar action applies to it.
void typeSelected(EmailEditor &editor, const QString &text)
{
    // textCursor() returns a copy, so the selection made on it has no effect in the editor until
    // setTextCursor hands it back.
    QTextCursor cursor = editor.edit()->textCursor();
    const int start = cursor.position();
    cursor.insertText(text);
    // The first call moves anchor and position together back to the start, the second moves only
    // the position. A newline takes one position, like any character here, so the ten characters
    // of the two-line text select 0 to 10.
    cursor.setPosition(start);
    cursor.setPosition(start + int(text.size()), QTextCursor::KeepAnchor);
    editor.edit()->setTextCursor(cursor);
}

// Names the editing step of each formattingSurvives row. A new value needs a data row and a case
// in the switch there, and a place in twoLines if its expected output has two paragraphs or items.
enum class Action {
    bold,
    italic,
    underlineAndStrike,
    colours,
    numbered,
    bulleted,
    checkList,
    quote,
    heading,
    indent,
    link,
    clearFormatting
};

} // namespace

// Lets Action serve as a data column for addColumn and QFETCH. The macro specialises a Qt
// template, so it stands at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Action)

class TestEmailHtmlWriter : public QObject
{
    Q_OBJECT
private slots:
    void formattingSurvives_data()
    {
        QTest::addColumn<Action>("action");
        // A fragment to be found in the output, not the whole of it, so the heading row can stop
        // at the opening tag.
        QTest::addColumn<QString>("expected");
        QTest::newRow("bold") << Action::bold << "<p><span style=\"font-weight: bold\">hola</span></p>";
        QTest::newRow("italic") << Action::italic << "<p><span style=\"font-style: italic\">hola</span></p>";
        // Both lines share one text-decoration, because a second declaration of it would override
        // the first.
        QTest::newRow("underline and strikethrough")
            << Action::underlineAndStrike
            << "<p><span style=\"text-decoration: underline line-through\">hola</span></p>";
        QTest::newRow("text and background colour")
            << Action::colours << "<p><span style=\"color: #e5484f; background-color: #fff3b0\">hola</span></p>";
        QTest::newRow("numbered list") << Action::numbered << "<ol><li>hola</li><li>adiós</li></ol>";
        QTest::newRow("bulleted list") << Action::bulleted << "<ul><li>hola</li><li>adiós</li></ul>";
        // The box is written as text in each item, so list-style-type: none keeps a bullet from
        // showing beside it.
        QTest::newRow("check list")
            << Action::checkList
            << "<ul style=\"list-style-type: none\"><li>&#9744; hola</li><li>&#9744; adiós</li></ul>";
        // Both paragraphs sit in one blockquote, so the border runs on instead of restarting with
        // each line.
        QTest::newRow("block quote")
            << Action::quote
            << "<blockquote style=\"border-left: 4px solid #ccc; padding-left: 16px\"><p>hola</p><p>adiós</p>"
               "</blockquote>";
        QTest::newRow("heading") << Action::heading << "<h2>";
        // The action clicks the button twice, so each step is worth 40px.
        QTest::newRow("indent") << Action::indent << "<p style=\"padding-left: 80px\">hola</p>";
        QTest::newRow("link")
            << Action::link
            << "<a href=\"https://acme.com/?a=1&amp;b=2\" style=\"color: #005fff; text-decoration: underline\">";
        QTest::newRow("clear formatting") << Action::clearFormatting << "<p>hola</p><p>adiós</p>";
    }
    void formattingSurvives()
    {
        QFETCH(Action, action);
        QFETCH(QString, expected);
        EmailEditor editor;
        editor.setLinkPrompt([](QWidget *, const QString &) { return QStringLiteral("acme.com/?a=1&b=2"); });
        const bool twoLines = action == Action::numbered || action == Action::bulleted || action == Action::checkList
            || action == Action::quote || action == Action::clearFormatting;
        typeSelected(editor, twoLines ? QStringLiteral("hola\nadiós") : QStringLiteral("hola"));
        switch (action) {
        // Buttons are looked up by object name. findChild returns null when no child has that
        // name, so renaming a button breaks the click here.
        case Action::bold:
            editor.findChild<QToolButton *>("bold")->click();
            break;
        case Action::italic:
            editor.findChild<QToolButton *>("italic")->click();
            break;
        case Action::underlineAndStrike:
            editor.findChild<QToolButton *>("underline")->click();
            editor.findChild<QToolButton *>("strikethrough")->click();
            break;
        case Action::colours:
            // The value reads alpha, red, green, blue: 0xFFE5484F has alpha FF and comes out as
            // #e5484f.
            editor.setTextColour(QColor(0xFFE5484F));
            editor.setBackgroundColour(QColor(0xFFFFF3B0));
            break;
        case Action::numbered:
            editor.findChild<QToolButton *>("numberedList")->click();
            break;
        case Action::bulleted:
            editor.findChild<QToolButton *>("bulletedList")->click();
            break;
        case Action::checkList:
            editor.findChild<QToolButton *>("checkList")->click();
            break;
        case Action::quote:
            editor.findChild<QToolButton *>("blockQuote")->click();
            break;
        case Action::heading:
            editor.setHeading(2);
            break;
        case Action::indent:
            editor.findChild<QToolButton *>("indentMore")->click();
            editor.findChild<QToolButton *>("indentMore")->click();
            break;
        case Action::link:
            editor.findChild<QToolButton *>("link")->click();
            break;
        case Action::clearFormatting:
            // Bold and colour go on first, so bare paragraphs in the output show that both were
            // taken off.
            editor.toggleBold();
            editor.setTextColour(QColor(0xFFE5484F));
            editor.findChild<QToolButton *>("clearFormatting")->click();
            break;
        }
        const QString html = emailHtml(*editor.document());
        QVERIFY2(html.contains(expected), qPrintable(html));
        // Formatting has to sit in style attributes or plain tags; a class means nothing without a
        // style sheet that defines it.
        QVERIFY2(!html.contains("class="), qPrintable(html));
    }

    void listToggleLeavesTheList()
    {
        EmailEditor editor;
        typeSelected(editor, QStringLiteral("uno"));
        editor.toggleList(QTextListFormat::ListDisc);
        // The selection still covers the paragraph, so asking again for the style it already has
        // turns it back into a plain paragraph.
        editor.toggleList(QTextListFormat::ListDisc);
        QCOMPARE(emailHtml(*editor.document()), "<p>uno</p>");
        editor.toggleList(QTextListFormat::ListDisc);
        editor.toggleList(QTextListFormat::ListDecimal); // switching style keeps it a list
        QCOMPARE(emailHtml(*editor.document()), "<ol><li>uno</li></ol>");
    }

    void undoAndRedo()
    {
        EmailEditor editor;
        typeSelected(editor, QStringLiteral("hola"));
        editor.toggleBold();
        // One click takes back the bold but not the typing, so the two must stay separate undo
        // steps.
        editor.findChild<QToolButton *>("undo")->click();
        QCOMPARE(emailHtml(*editor.document()), "<p>hola</p>");
        editor.findChild<QToolButton *>("redo")->click();
        QVERIFY(emailHtml(*editor.document()).contains("font-weight: bold"));
    }

    void outsideTextNeverBecomesMarkup_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tags") << "<b>hi</b><script>alert(1)</script>"
                              << "<p>&lt;b&gt;hi&lt;/b&gt;&lt;script&gt;alert(1)&lt;/script&gt;</p>";
        // Double quotes are escaped, apostrophes pass through unchanged.
        QTest::newRow("ampersand and quotes") << "a & \"b\" 'c'" << "<p>a &amp; &quot;b&quot; 'c'</p>";
        // insertText starts a new block at each newline. The empty block gets a br, since an empty
        // p would collapse to no height.
        QTest::newRow("empty lines keep their height") << "a\n\nb" << "<p>a</p><p><br></p><p>b</p>";
    }
    void outsideTextNeverBecomesMarkup()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QTextDocument document;
        QTextCursor(&document).insertText(text);
        QCOMPARE(emailHtml(document), expected);
    }

    void unsafeAddressesAreDropped_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<bool>("kept");
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("local file") << "file:///etc/passwd" << false;
        QTest::newRow("data") << "data:text/html,<b>x</b>" << false;
        QTest::newRow("web") << "https://acme.com" << true;
        QTest::newRow("mail") << "mailto:ana@acme.com" << true;
        QTest::newRow("phone") << "tel:+5215512345678" << true;
    }
    void unsafeAddressesAreDropped()
    {
        QFETCH(QString, href);
        QFETCH(bool, kept);
        QTextDocument document;
        // The anchor goes straight into the character format, past the editor and its link prompt,
        // so the writer itself has to judge the address.
        QTextCharFormat format;
        format.setAnchor(true);
        format.setAnchorHref(href);
        QTextCursor(&document).insertText(QStringLiteral("enlace"), format);
        const QString html = emailHtml(document);
        // The flag covers the a element only. The link text must appear either way, so dropping an
        // address doesn't lose words.
        QCOMPARE(html.contains("<a "), kept);
        QVERIFY(html.contains("enlace"));
    }

    void imagesCarryThePresetStyle()
    {
        QTextDocument document;
        QTextCursor cursor(&document);
        QTextImageFormat remote;
        remote.setName(QStringLiteral("https://acme.com/logo.png"));
        cursor.insertImage(remote);
        // The local image leaves nothing behind, not even an empty tag: the exact comparison below
        // finds just the remote one.
        QTextImageFormat local;
        local.setName(QStringLiteral("file:///home/ana/foto.png"));
        cursor.insertImage(local);
        QCOMPARE(emailHtml(document),
            "<p><img src=\"https://acme.com/logo.png\" style=\"max-width: 100%; object-fit: contain\"></p>");
    }

    void plainTextIsTrimmed()
    {
        QTextDocument document;
        // Whitespace goes from both ends, including the indent before Hola and the blank lines
        // after mundo, while the line break between the words stays.
        QTextCursor(&document).insertText(QStringLiteral("\n  Hola\nmundo  \n\n"));
        QCOMPARE(emailPlainText(document), "Hola\nmundo");
    }
};

// EmailEditor is used as a widget, so these tests need the application object with GUI support
// that QTEST_MAIN creates.
QTEST_MAIN(TestEmailHtmlWriter)
#include "tst_email_html_writer.moc"
