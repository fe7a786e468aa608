/*
 * Drives the transfer sheet in a real window and checks which rows it lists, how typing filters
 * them and what choice it hands back. Tests that need a sheet call open(), which replaces the
 * contact and queue providers with fixed lists, starts showTransferSheet in a detached coroutine
 * and returns the sheet found in the window. That coroutine stores the result before it sets the
 * done flag, so a test waits for the flag and then reads the result. Theme, locale and the
 * long-directory switch are global, so a test that changes them has to put them back for the next
 * one.
 */
#include <QTest>

#include "call_screens_fixture.h"
#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "features/call/call_modal.h"
#include "features/call/transfer_sheet.h"
#include "shared/search_field.h"
#include "support/standin_wait.h"
#include "support/widget_snapshot.h"

#include <QListView>
#include <QScrollBar>
#include <QToolButton>

using namespace tervanis;
using RowKind = TransferSheet::RowKind;

namespace {

// The extension doubles as the id. With the default empty number, the extension is the one thing
// left to dial.
Contact contact(const QString &name, const QString &extension, const QString &number = {})
{
    Contact c;
    c.id = extension;
    c.name = name;
    c.extension = extension;
    c.number = number;
    c.presence = QStringLiteral("available");
    return c;
}

// The name doubles as the id, so a chosen queue is expected to have the same text as label and as
// target.
CallQueue queue(const QString &name, qint64 waiting, qint64 level)
{
    CallQueue q;
    q.id = name;
    q.name = name;
    q.waiting = waiting;
    q.serviceLevel = level;
    return q;
}

// A directory long enough to scroll, for the pictures.
bool g_transferLongDirectory = false;

// The three fixed contacts cover an extension alone, an extension with a number, and neither of
// the two.
QCoro::Task<QList<Contact>> directory(kit::Ref &)
{
    QList<Contact> contacts {contact(QStringLiteral("ANA Pérez"), QStringLiteral("101")),
        contact(QStringLiteral("Bruno Díaz"), QStringLiteral("102"), QStringLiteral("+5215550001")),
        contact(QStringLiteral("Sin número"), QString())};
    // The switch is part of the loop condition, so the short directory skips the loop. When it is
    // on, "Agente 1" at 200 up to "Agente 30" at 229 bring the list to 33 contacts.
    for (int i = 0; g_transferLongDirectory && i < 30; ++i) {
        contacts << contact(QStringLiteral("Agente %1").arg(i + 1), QString::number(200 + i));
    }
    co_return contacts;
}

// Sleeps for an hour, far longer than a test runs, which keeps the contacts provider in its
// loading state.
QCoro::Task<QList<Contact>> neverLoads(kit::Ref &ref)
{
    co_await ref.sleep(std::chrono::hours(1));
    co_return QList<Contact>();
}

// Captions and the dial row are kept in the list, so a position found here is also a valid index
// for chooseRow() and for the list's model.
QStringList titles(const TransferSheet &sheet)
{
    QStringList out;
    for (const TransferSheet::Row &row : sheet.rows()) {
        out.append(row.title);
    }
    return out;
}

} // namespace

// One object serves all the tests, so whatever its members hold carries over until open() resets
// it.
class TestTransferSheet : public QObject
{
    Q_OBJECT

    test::CallScreensFixture m_fx;
    std::optional<testsupport::TaskOutcome<std::optional<TransferChoice>>> m_outcome;

    // Opens the sheet over the fixture's window with a loaded directory and queue list.
    TransferSheet *open(bool showMode = true, bool directoryLoaded = true)
    {
        // The overrides go in before the first read, so the real providers are not asked. Passing
        // false for directoryLoaded swaps in the contact list that stays loading.
        m_fx.makeContainer(
            {directoryLoaded ? contactsProvider.overrideWith(&directory) : contactsProvider.overrideWith(&neverLoads),
                queuesProvider.overrideWith([](kit::Ref &) -> QCoro::Task<QList<CallQueue>> {
                    co_return QList<CallQueue> {
                        queue(QStringLiteral("Ana Soporte"), 3, 87), queue(QStringLiteral("Ventas"), 0, 100)};
                })});
        // Loaded before the sheet opens, as after a visit to the directory.
        m_fx.container->read(contactsProvider);
        m_fx.container->read(queuesProvider);
        // Gives pending provider updates a turn before the sheet is built.
        QCoreApplication::processEvents();
        m_fx.window->show();
        // Both are reset before the coroutine starts. A flag left true by the previous test would
        // let QTRY_VERIFY(m_done) pass at once.
        m_result.reset();
        m_done = false;
        // The lambda takes parameters instead of capturing: a coroutine copies its parameters into
        // its own frame, while captures would die with this temporary lambda at the first
        // suspension. The returned task is dropped and the coroutine runs on by itself.
        [](kit::ProviderContainer *container, QWidget *window, bool mode, std::optional<TransferChoice> *result,
            bool *done) -> QCoro::Task<> {
            *result = co_await showTransferSheet(container, window, {}, mode);
            *done = true;
        }(m_fx.container.get(), m_fx.window.get(), showMode, &m_result, &m_done);
        TransferSheet *sheet = nullptr;
        // On a timeout the pointer stays null and is returned as such, so callers must check it
        // with QVERIFY. The macro cannot stand here, as it returns without a value.
        QTest::qWaitFor([&] { return (sheet = m_fx.openView<TransferSheet>()) != nullptr; });
        return sheet;
    }

    // Empty both while the sheet is open and after it was dismissed; m_done tells the two apart.
    // These are members because the coroutine in open() writes to them through pointers after
    // open() has returned.
    std::optional<TransferChoice> m_result;
    bool m_done = false;

private Q_SLOTS:
    // The expected texts in the tests are Spanish, hence the fixed locale.
    void initTestCase()
    {
        registerAppFonts();
        AppTheme::apply(AppBrightness::light);
        AppLocalizations::setLocale(QLocale(QStringLiteral("es")));
    }
    // Qt Test runs this after a failed test as well, so a sheet left open does not reach the next
    // one.
    void cleanup() { m_fx.stop(); }

    void pictures_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("locale");
        QTest::newRow("light") << "light"
                               << "es";
        QTest::newRow("dark") << "dark"
                              << "es";
        QTest::newRow("light-en") << "light"
                                  << "en";
    }
    // Theme and locale are set before open(), so the sheet is built with them from the start.
    void pictures()
    {
        QFETCH(QString, mode);
        QFETCH(QString, locale);
        AppTheme::apply(mode == u"dark" ? AppBrightness::dark : AppBrightness::light);
        AppLocalizations::setLocale(QLocale(locale));
        // Raised just for the loading inside open() and lowered before the first check, because a
        // failing QVERIFY returns at once and would otherwise leave the long directory on for
        // later tests.
        g_transferLongDirectory = true;
        TransferSheet *sheet = open();
        g_transferLongDirectory = false;
        QVERIFY(sheet);
        // A long list scrolls down only, with the one thin bar of every view.
        QTRY_VERIFY(sheet->resultList()->verticalScrollBar()->isVisible());
        QVERIFY(!sheet->resultList()->horizontalScrollBar()->isVisible());
        QVERIFY(sheet->resultList()->verticalScrollBar()->width() <= 10);
        // The card sits in the window's bottom-right corner, clear of the call bar.
        const QWidget *card = sheet->parentWidget();
        const QSize area = m_fx.window->size();
        // QRect::right() is x + width - 1, which explains the final -1. With a window 1000 wide
        // and a margin of 20, the card's last column must be 979. bottom() works the same way,
        // with the call bar's clearance taken off too.
        QTRY_COMPARE(card->geometry().right(), area.width() - CallModal::margin - 1);
        QCOMPARE(card->geometry().bottom(), area.height() - CallModal::margin - CallModal::callBarClearance - 1);
        const QString path = test::snapshot(
            m_fx.window.get(), QStringLiteral("call/transfer-popover-") + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(!path.isEmpty());
        // In the picture: the card on the theme's surface, the page around it dimmed.
        const QImage picture(path);
        // Halfway across and 4 pixels below the card's top edge, mapped to window coordinates
        // because the picture shows the whole window.
        const QPoint inCard = card->mapTo(m_fx.window.get(), QPoint(card->width() / 2, 4));
        QCOMPARE(picture.pixelColor(inCard), AppColors::surface());
        const QColor page = AppColors::bg();
        // A point near the top-left corner, the one opposite the card.
        const QColor dimmed = picture.pixelColor(8, 8);
        for (const auto &[seen, under] : {std::pair {dimmed.red(), page.red()},
                 std::pair {dimmed.green(), page.green()}, std::pair {dimmed.blue(), page.blue()}}) {
            // Each colour channel must be darker than the page's own. A channel that is already 0
            // cannot get darker, so it passes as it is.
            QVERIFY2(seen < under || under == 0,
                qPrintable(QStringLiteral("%1 over the page's %2").arg(dimmed.name(), page.name())));
        }
        // Later tests compare Spanish texts, so the English of the light-en row has to be undone
        // along with the dark theme.
        sheet->close();
        AppTheme::apply(AppBrightness::light);
        AppLocalizations::setLocale(QLocale(QStringLiteral("es")));
    }

    // The sheet's dial row follows the same rule: typing "1" offers none, while "101" does.
    void dialableQueries_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("dialable");
        QTest::newRow("one digit") << "1" << false;
        QTest::newRow("two digits") << "12" << true;
        QTest::newRow("plus alone") << "+" << false;
        QTest::newRow("plus and digits") << "+52" << true;
        QTest::newRow("dash inside") << "12-34" << false;
        QTest::newRow("space inside") << "12 34" << false;
        QTest::newRow("star code") << "*72#" << true;
        QTest::newRow("letters") << "ana" << false;
        QTest::newRow("plus inside") << "1+2" << false;
    }
    void dialableQueries()
    {
        QFETCH(QString, query);
        QFETCH(bool, dialable);
        QCOMPARE(isDialableQuery(query), dialable);
    }

    void everythingListedBeforeTyping()
    {
        TransferSheet *sheet = open();
        QVERIFY(sheet);
        // Seven rows: two captions, three people and two queues. A contact with neither extension
        // nor number is still listed.
        QCOMPARE(titles(*sheet),
            (QStringList {"PERSONAS", "ANA Pérez", "Bruno Díaz", "Sin número", "COLAS", "Ana Soporte", "Ventas"}));
        QCOMPARE(sheet->rows().at(1).subtitle, QStringLiteral("Ext. 101"));
        // Bruno has extension 102 as well, so this shows that the number goes before the
        // extension. The checked indexes 1, 2 and 5 step over the captions at 0 and 4.
        QCOMPARE(sheet->rows().at(2).subtitle, QStringLiteral("Ext. +5215550001"));
        QCOMPARE(sheet->rows().at(5).subtitle, QStringLiteral("3 en espera · SLA 87%"));
        QCOMPARE(sheet->resultList()->model()->rowCount(), 7);
        // Asks the window for its focus widget, which works even if the window is not the active
        // one.
        QCOMPARE(m_fx.window->focusWidget(), static_cast<QWidget *>(sheet->searchField()));
    }

    // A section without a match loses its caption too, which is why "zzz" leaves an empty list.
    // "555" finds Bruno through his number +5215550001, not through his extension.
    void queryFiltersAndOffersTheDialRow_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("case ignored") << "ana" << QStringList {"PERSONAS", "ANA Pérez", "COLAS", "Ana Soporte"};
        QTest::newRow("trimmed number, extension below")
            << "  101 " << QStringList {"Marcar «101»", "PERSONAS", "ANA Pérez"};
        QTest::newRow("by dialable number") << "555" << QStringList {"Marcar «555»", "PERSONAS", "Bruno Díaz"};
        QTest::newRow("nothing matches") << "zzz" << QStringList {};
        QTest::newRow("one digit") << "1" << QStringList {"PERSONAS", "ANA Pérez", "Bruno Díaz"};
    }
    void queryFiltersAndOffersTheDialRow()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, rows);
        TransferSheet *sheet = open();
        QVERIFY(sheet);
        QTest::keyClicks(sheet->searchField(), typed);
        // Compared without waiting, so the rows must already be up to date when the last key has
        // been handled.
        QCOMPARE(titles(*sheet), rows);
    }

    // Label and target differ where a contact has a number: Bruno is shown by name but dialled at
    // +5215550001. Without a number the target falls back to the extension, as with 101.
    void choosingRows_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("attended");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("target");
        QTest::newRow("dial row") << " 101 " << false << "Marcar «101»"
                                  << "101"
                                  << "101";
        QTest::newRow("contact with a number") << "bruno" << true << "Bruno Díaz"
                                               << "Bruno Díaz"
                                               << "+5215550001";
        QTest::newRow("contact by extension") << "ana p" << false << "ANA Pérez"
                                              << "ANA Pérez"
                                              << "101";
        QTest::newRow("queue, attended") << "ventas" << true << "Ventas"
                                         << "Ventas"
                                         << "Ventas";
    }
    void choosingRows()
    {
        QFETCH(QString, typed);
        QFETCH(bool, attended);
        QFETCH(QString, title);
        QFETCH(QString, label);
        QFETCH(QString, target);
        TransferSheet *sheet = open();
        QVERIFY(sheet);
        QTest::keyClicks(sheet->searchField(), typed);
        // Rows that expect false leave the mode alone, and so also check that a sheet starts out
        // unattended.
        if (attended) {
            QTest::mouseClick(sheet->attendedButton(), Qt::LeftButton);
            QVERIFY(sheet->isAttended());
        }
        const int row = titles(*sheet).indexOf(title);
        // indexOf() gives -1 for a missing title, and the click below would then land on no row at
        // all.
        QVERIFY(row >= 0);
        QListView *list = sheet->resultList();
        // An item view gets its mouse events on the viewport, and visualRect() is given in
        // viewport coordinates, so the two fit together.
        QTest::mouseClick(
            list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
        QTRY_VERIFY(m_done);
        QVERIFY(m_result);
        QCOMPARE(m_result->attended, attended);
        QCOMPARE(m_result->label, label);
        QCOMPARE(m_result->target, target);
    }

    void captionsAreNotChoices()
    {
        TransferSheet *sheet = open();
        QVERIFY(sheet);
        // Row 0 is the "PERSONAS" caption. Calling chooseRow() directly tests the sheet's own
        // refusal, apart from anything the list does with a click.
        sheet->chooseRow(0);
        QCoreApplication::processEvents();
        QVERIFY(!m_done);
    }

    void enterOnlyDialsADialableQuery()
    {
        TransferSheet *sheet = open();
        QVERIFY(sheet);
        // The text matches a queue, yet Enter must not pick that queue, since the text cannot be
        // dialled.
        QTest::keyClicks(sheet->searchField(), QStringLiteral("ventas"));
        QTest::keyClick(sheet->searchField(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY(!m_done);
        QVERIFY(m_fx.openView<TransferSheet>());
        // setText() replaces the earlier query. The trailing space must be gone from the target
        // that comes back.
        sheet->searchField()->setText(QStringLiteral("+52 "));
        QTest::keyClick(sheet->searchField(), Qt::Key_Return);
        QTRY_VERIFY(m_done);
        QCOMPARE(m_result->target, QStringLiteral("+52"));
        QCOMPARE(m_result->attended, false);
    }

    void withoutModeSwitchNothingIsAttended()
    {
        TransferSheet *sheet = open(false);
        QVERIFY(sheet);
        // isVisibleTo() asks whether the switch would show if the sheet did, so the answer does
        // not depend on the window being on screen.
        QVERIFY(!sheet->modeSwitch()->isVisibleTo(sheet));
        QTest::keyClicks(sheet->searchField(), QStringLiteral("ventas"));
        sheet->chooseRow(titles(*sheet).indexOf(QStringLiteral("Ventas")));
        QTRY_VERIFY(m_done);
        QCOMPARE(m_result->attended, false);
    }

    // Dismissed without a choice, the sheet returns nothing; a target typed in its search is not thrown away by a
    // stray click beside the card or Escape (the close button still closes it).
    void dismissingReturnsNothing_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<QString>("typed");
        QTest::newRow("close button") << 0 << "";
        QTest::newRow("outside the card") << 1 << "";
        QTest::newRow("escape") << 2 << "";
        QTest::newRow("close button, a target typed") << 0 << "55501";
        QTest::newRow("outside the card, a target typed") << 1 << "55501";
        QTest::newRow("escape, a target typed") << 2 << "55501";
    }
    void dismissingReturnsNothing()
    {
        QFETCH(int, how);
        QFETCH(QString, typed);
        TransferSheet *sheet = open();
        QVERIFY(sheet);
        // The modal is the layer around the sheet's card; it takes the outside click and the
        // second Escape.
        CallModal *modal = CallModal::openIn(m_fx.window.get()).last();
        if (!typed.isEmpty()) {
            QTest::keyClicks(sheet->searchField(), typed);
        }
        if (how == 0) {
            QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
        } else if (how == 1) {
            QTest::mouseClick(modal, Qt::LeftButton, {}, QPoint(10, 10));
        } else {
            QTest::keyClick(sheet->searchField(), Qt::Key_Escape);
            // The modal gets its own Escape if the first one did not end the wait. With a target
            // typed, the sheet must withstand both.
            if (!m_done) {
                QTest::keyClick(modal, Qt::Key_Escape);
            }
        }
        if (!typed.isEmpty() && how != 0) {
            QCoreApplication::processEvents();
            QVERIFY(!m_done);
            QVERIFY(!modal->isClosed() && modal->isVisible());
            QCOMPARE(sheet->searchField()->text(), typed);
            // The refused dismissals end with the close button, so all rows meet in the same final
            // check: done, but with no choice.
            QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
        }
        QTRY_VERIFY(m_done);
        QVERIFY(!m_result);
    }

    void directoryStillLoadingListsNoPeople()
    {
        TransferSheet *sheet = open(true, false);
        QVERIFY(sheet);
        // The "PERSONAS" caption is missing along with the people, while the queues do not wait
        // for the contacts.
        QCOMPARE(titles(*sheet), (QStringList {"COLAS", "Ana Soporte", "Ventas"}));
    }
};

QTEST_MAIN(TestTransferSheet)
#include "tst_transfer_sheet.moc"
