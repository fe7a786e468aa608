/*
 * Drives the dialer's detail pane with mouse clicks and key presses, then checks the outcome in
 * its widgets, in the numbers the fixture's engine was asked to dial and in the database file.
 * init() starts the fixture with a small directory; a test seeds speed dials through the
 * controller where it needs them and then builds the view on the same container. The contacts
 * arrive asynchronously, so a tile may first show its stored label and later the linked name;
 * tests that depend on the link wait for that name. cleanup() drops the view before the fixture it
 * reads from.
 */
#include <QTest>
#include <QJsonArray>

#include "dialer_fixture.h"

#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "data/local/speed_dial_store.h"
#include "features/dialer/dialer_detail.h"
#include "features/dialer/speed_dial_list.h"
#include "features/dialer/speed_dials_controller.h"
#include "shared/detail_widgets.h"
#include "support/widget_snapshot.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using namespace tervanis;
using tervanis::test::extensionJson;

namespace {

// The user whose rows stored() reads back. It has to match the user of the fixture's session, or
// the list from the file would come back empty.
const QString kUser = QStringLiteral("u-1");

// Ana is in the directory; extension "e9" was starred once but has left it since.
QJsonArray directory()
{
    // Typing "10" finds Ana alone: it occurs in her "101", but neither in her longer number nor in
    // Bruno's "205". The longer number is the one the tests expect on her tile, on the match card
    // and in the dialled list.
    return QJsonArray {extensionJson("e1", "Ana Pérez", "101", "+52 55 8800 3000", "Ventas", "busy"),
        extensionJson("e2", "Bruno Díaz", "205")};
}

// Comparing this list with an expected one covers the row count and the order in one step.
QStringList titles(const SpeedDialListModel *model)
{
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row) {
        out.append(model->index(row, 0).data().toString());
    }
    return out;
}

} // namespace

class TestDialerDetail : public QObject
{
    Q_OBJECT

    test::DialerFixture m_fx;
    std::unique_ptr<DialerDetail> m_view;

    // Builds a new view and keeps it in m_view, where openDialog() and openOptions() look for it.
    // A container made earlier is kept, so entries and provider values set before this call are
    // there when the view is built.
    DialerDetail &view()
    {
        if (!m_fx.container) {
            m_fx.makeContainer();
        }
        m_view = std::make_unique<DialerDetail>();
        m_view->resize(560, 640);
        m_view->show();
        return *m_view;
    }

    SpeedDialsController &speedDials() { return m_fx.container->notifier(speedDialsProvider); }

    // Runs the event loop for up to 20 seconds until the contacts have a value. False means the
    // wait ran out, so callers wrap it in QVERIFY.
    bool directoryLoaded() const
    {
        return QTest::qWaitFor([this] { return m_fx.container->read(contactsProvider).hasValue(); }, 20000);
    }

    // The speed dials as stored in the database file, read through a connection of its own.
    QList<SpeedDial> stored() const
    {
        // A second connection sees what the application's own connection has committed, not
        // changes still inside an open transaction. It stays open until the list has been read and
        // closes on return.
        const QString path = QDir(CrashReporter::supportDir()).filePath(QStringLiteral("tervanis.db"));
        const std::unique_ptr<AppDatabase> database = AppDatabase::open(path);
        return SpeedDialStore(database->handle()).list(kUser);
    }

    QStringList storedLabels() const
    {
        QStringList labels;
        for (const SpeedDial &dial : stored()) {
            labels.append(dial.label);
        }
        return labels;
    }

    // An outside number, Ana's starred extension and an extension whose contact left the directory.
    void addThree()
    {
        // Makes the container itself, so it has to run before view(). The entries land on rows 0,
        // 1 and 2 in the order added, and the tests address them by those numbers.
        // toggleExtension() returns true here because it adds; a second call with the same id
        // would remove the entry.
        m_fx.makeContainer();
        speedDials().add(QStringLiteral("Soporte externo"), QStringLiteral("5550001"));
        // Labelled otherwise than the directory names her, so the linked name shows only once she is found.
        QVERIFY(speedDials().toggleExtension(QStringLiteral("e1"), QStringLiteral("Ana P."),
            QStringLiteral("+52 55 8800 3000")));
        QVERIFY(speedDials().toggleExtension(QStringLiteral("e9"), QStringLiteral("Eva Luna"), QStringLiteral("309")));
    }

    // Polls for up to 10 seconds for the dialog by its object name. The wait's own result is
    // dropped; the caller tests the pointer, which is null when no such dialog was found.
    QDialog *openDialog() const
    {
        QDialog *dialog = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                dialog = m_view->findChild<QDialog *>(QStringLiteral("speedDialDialog"));
                return dialog && dialog->isVisible();
            },
            10000);
        return dialog;
    }

    QMenu *openOptions(int row)
    {
        SpeedDialListView *list = m_view->speedDialList();
        // The click goes to the viewport, the widget of an item view that receives its mouse
        // events, at the point the view gives for the row's options button.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->optionsCentre(row));
        QMenu *menu = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                menu = m_view->findChild<QMenu *>(QStringLiteral("speedDialOptions"));
                return menu && menu->isVisible();
            },
            10000);
        return menu;
    }

    // Matches the full text exactly, so the wording must be that of the current language, and a
    // mnemonic ampersand would count as part of it. Null when no entry matches.
    static QAction *action(QMenu *menu, const QString &text)
    {
        for (QAction *candidate : menu->actions()) {
            if (candidate->text() == text) {
                return candidate;
            }
        }
        return nullptr;
    }

    static QLineEdit *field(QDialog *dialog, const char *name)
    {
        return dialog->findChild<QLineEdit *>(QString::fromLatin1(name));
    }

    // Searches at every depth and includes hidden labels, so a hit proves that the text exists in
    // the widget, not that it can be seen.
    static QStringList labelTexts(QWidget *widget)
    {
        QStringList texts;
        for (const QLabel *label : widget->findChildren<QLabel *>()) {
            texts.append(label->text());
        }
        return texts;
    }

private Q_SLOTS:
    void initTestCase() { registerAppFonts(); }
    // Starts the fixture without making a container. That is left to view(), addThree() or the
    // test, so that a test can first restart the fixture or set provider values.
    void init() { QVERIFY(m_fx.start(directory())); }
    void cleanup()
    {
        // A menu is a top-level window of its own and an open one grabs the mouse, so a menu left
        // behind by a test is closed before the next test sends clicks.
        for (QWidget *popup : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMenu *>(popup)) {
                popup->close();
            }
        }
        // The view goes first because it still depends on the container that stop() takes down.
        m_view.reset();
        m_fx.stop();
    }

    void withoutSpeedDialsShowsTheHint()
    {
        DialerDetail &v = view();
        QTRY_VERIFY(v.emptyHint()->isVisible());
        QCOMPARE(v.emptyHint()->text(),
            QStringLiteral("Aún no tienes marcaciones rápidas. Añade una con «+», o marca una extensión con la "
                           "estrella en Contactos."));
        QVERIFY(!v.speedDialList()->isVisible());
        QVERIFY(!v.storageErrorText()->isVisible());
        QCOMPARE(v.footerHint()->text(), QStringLiteral("Escribe con el teclado numérico físico o haz clic"));
        QCOMPARE(v.addButton()->toolTip(), QStringLiteral("Añadir marcación rápida"));
    }

    void failedDatabaseShowsTheStorageText()
    {
        // init() has already started a fixture with a working database, so that one is stopped
        // before another is started with the flag that makes opening fail.
        m_fx.stop();
        QVERIFY(m_fx.start(directory(), true));
        DialerDetail &v = view();
        QTRY_VERIFY(v.storageErrorText()->isVisible());
        // Confirms that the database really is in its failed state, so the text above is shown for
        // the reason under test.
        QVERIFY(AppDatabase::failed());
        QCOMPARE(v.storageErrorText()->text(),
            QStringLiteral("No se pudo abrir el almacenamiento local: la marcación rápida no está disponible en este "
                           "equipo. Revisa Ajustes → Diagnóstico."));
        QVERIFY(!v.emptyHint()->isVisible());
        QVERIFY(!v.speedDialList()->isVisible());

        // "+" still opens the dialog; saving changes nothing and breaks nothing.
        QTest::mouseClick(v.addButton(), Qt::LeftButton);
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        field(dialog, "speedDialNumber")->setText(QStringLiteral("5551234"));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("speedDialSave")), Qt::LeftButton);
        QTRY_VERIFY(!dialog->isVisible());
        // An unwanted change cannot be waited for, so updates queued by the save get one chance to
        // run before the list is checked to be still empty.
        QCoreApplication::processEvents();
        QVERIFY(speedDials().state().isEmpty());
        QVERIFY(v.storageErrorText()->isVisible());
        QVERIFY(!v.speedDialList()->isVisible());
    }

    void storageTextInEnglish()
    {
        m_fx.stop();
        QVERIFY(m_fx.start(directory(), true));
        // Set before the view is built, so its texts are made in English from the start.
        AppLocalizations::setLocale(QLocale(QLocale::English));
        DialerDetail &v = view();
        QTRY_VERIFY(v.storageErrorText()->isVisible());
        QCOMPARE(v.storageErrorText()->text(),
            QStringLiteral("Could not open local storage: speed dial is unavailable on this computer. See Settings → "
                           "Diagnostics."));
    }

    void tilesShowTheLinkedContactOrTheirOwnLabel_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("initials");
        QTest::addColumn<bool>("contactColour");
        QTest::addColumn<QString>("presence");
        QTest::newRow("outside number") << 0 << "Soporte externo" << "5550001" << "SE" << false << QString();
        // Stored as "Ana P." but shown as "Ana Pérez", so title, initials, presence and colour
        // must come from the directory.
        QTest::newRow("extension in the directory")
            << 1 << "Ana Pérez" << "Ext. +52 55 8800 3000" << "AP" << true << QStringLiteral("busy");
        // "e9" has no contact to link to, so the stored label and number are shown, the initials
        // come from that label, the presence is empty and the colour is the fallback.
        QTest::newRow("extension whose contact left") << 2 << "Eva Luna" << "Ext. 309" << "EL" << false << QString();
    }
    void tilesShowTheLinkedContactOrTheirOwnLabel()
    {
        QFETCH(int, row);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, initials);
        QFETCH(bool, contactColour);
        QFETCH(QString, presence);
        addThree();
        DialerDetail &v = view();
        QVERIFY(directoryLoaded());
        SpeedDialListModel *model = v.speedDialModel();
        QTRY_COMPARE(model->rowCount(), 3);
        // Until the contacts are linked, row 1 reads "Ana P.". Waiting for the directory's name
        // keeps the checks below from looking at that earlier state, whichever row is being
        // tested.
        QTRY_COMPARE_WITH_TIMEOUT(model->index(1, 0).data().toString(), QStringLiteral("Ana Pérez"), 20000);
        const QModelIndex index = model->index(row, 0);
        QCOMPARE(index.data().toString(), title);
        QCOMPARE(index.data(SpeedDialListModel::SubtitleRole).toString(), subtitle);
        QCOMPARE(index.data(SpeedDialListModel::InitialsRole).toString(), initials);
        QCOMPARE(index.data(SpeedDialListModel::PresenceRole).toString(), presence);
        const quint32 colour = index.data(SpeedDialListModel::AvatarColorRole).toUInt();
        if (contactColour) {
            // Ana is the first of the loaded contacts, and her tile must carry the same colour as
            // her contact.
            QCOMPARE(colour, m_fx.container->read(contactsProvider).value().at(0).color);
        } else {
            // Entries without a contact share this one fixed colour.
            QCOMPARE(colour, 0xFF8A93A1u);
        }
        // The id at a row equals the id stored at the same position, so the menu and call actions
        // on a tile reach the right entry.
        QCOMPARE(index.data(SpeedDialListModel::IdRole).toLongLong(), stored().at(row).id);
        QVERIFY(v.speedDialList()->isVisible());
        QVERIFY(!v.emptyHint()->isVisible());
    }

    void tileCallDialsTheContactOrTheStoredNumber_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("target");
        QTest::newRow("outside number") << 0 << QStringLiteral("5550001");
        QTest::newRow("linked contact") << 1 << QStringLiteral("+52 55 8800 3000");
        QTest::newRow("contact gone: the stored number") << 2 << QStringLiteral("309");
    }
    void tileCallDialsTheContactOrTheStoredNumber()
    {
        QFETCH(int, row);
        QFETCH(QString, target);
        addThree();
        DialerDetail &v = view();
        QVERIFY(directoryLoaded());
        // Row 1 must be linked before the click, otherwise the test would dial from the stored
        // entry and not from the contact.
        QTRY_COMPARE(v.speedDialModel()->index(1, 0).data().toString(), QStringLiteral("Ana Pérez"));
        SpeedDialListView *list = v.speedDialList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->callCentre(row));
        // The whole list is compared, so the test also fails if one click dials twice.
        QTRY_COMPARE(m_fx.engine->dialled, QStringList {target});
    }

    void linkedEntryKeepsTheContactsNameAfterAnEdit()
    {
        addThree();
        DialerDetail &v = view();
        QVERIFY(directoryLoaded());
        QTRY_COMPARE(v.speedDialModel()->index(1, 0).data().toString(), QStringLiteral("Ana Pérez"));
        QMenu *menu = openOptions(1);
        QVERIFY(menu);
        // trigger() runs the handler without a click on the entry and does not itself close the
        // popup; cleanup() closes a menu that is still open.
        action(menu, QStringLiteral("Editar"))->trigger();
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        field(dialog, "speedDialName")->setText(QStringLiteral("Jefa de ventas"));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("speedDialSave")), Qt::LeftButton);
        // The expression is evaluated again on each try, so the file is reopened until the saved
        // label appears in it.
        QTRY_COMPARE(stored().at(1).label, QStringLiteral("Jefa de ventas"));
        // Lets the model take in the edit first; otherwise the unchanged title could simply be the
        // old state.
        QCoreApplication::processEvents();
        QCOMPARE(v.speedDialModel()->index(1, 0).data().toString(), QStringLiteral("Ana Pérez"));
    }

    void editDialogShowsTheEntryAndSaves()
    {
        addThree();
        // Differs from the entry's number on purpose, so the check below can tell which of the two
        // filled the dialog.
        m_fx.container->set(dialedProvider, QStringLiteral("999"));
        DialerDetail &v = view();
        QTRY_COMPARE(v.speedDialModel()->rowCount(), 3);
        QMenu *menu = openOptions(0);
        QVERIFY(menu);
        QVERIFY(action(menu, QStringLiteral("Eliminar")));
        action(menu, QStringLiteral("Editar"))->trigger();
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY(labelTexts(dialog).contains(QStringLiteral("Editar marcación rápida")));
        QCOMPARE(field(dialog, "speedDialName")->text(), QStringLiteral("Soporte externo"));
        // The entry's own number, not the one on the pad.
        QCOMPARE(field(dialog, "speedDialNumber")->text(), QStringLiteral("5550001"));
        field(dialog, "speedDialName")->clear();
        field(dialog, "speedDialNumber")->setText(QStringLiteral(" 5550002 "));
        // Return in the number field must save just as the button does. The blanks around the
        // number are trimmed, so " 5550002 " is stored as "5550002".
        QTest::keyClick(field(dialog, "speedDialNumber"), Qt::Key_Return);
        QTRY_VERIFY(!dialog->isVisible());
        // An emptied name falls back to the number; the position stays.
        QTRY_COMPARE(v.speedDialModel()->index(0, 0).data().toString(), QStringLiteral("5550002"));
        QCOMPARE(stored().at(0).number, QStringLiteral("5550002"));
        // Still three entries: the edit rewrote the row and did not add another.
        QCOMPARE(stored().size(), 3);
    }

    void deleteRemovesAtOnce()
    {
        addThree();
        DialerDetail &v = view();
        // There is no need to wait for the directory here: the two titles that remain belong to an
        // outside number and to an extension without a contact, so linking does not alter them.
        QTRY_COMPARE(v.speedDialModel()->rowCount(), 3);
        QMenu *menu = openOptions(1);
        QVERIFY(menu);
        action(menu, QStringLiteral("Eliminar"))->trigger();
        QTRY_COMPARE(v.speedDialModel()->rowCount(), 2);
        QCOMPARE(titles(v.speedDialModel()), (QStringList {"Soporte externo", "Eva Luna"}));
        QCOMPARE(storedLabels(), (QStringList {"Soporte externo", "Eva Luna"}));
        // Searches for a dialog of any name, so a confirmation prompt would be caught too.
        QVERIFY(!v.findChild<QDialog *>());
    }

    void addDialog_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("save");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("numbers");
        // A null number means that the field is left as the pad filled it, so "Oficina" is saved
        // with 5551234.
        QTest::newRow("the typed number with a name") << "Oficina" << QString() << true << QStringList {"Oficina"}
                                                      << QStringList {"5551234"};
        QTest::newRow("a blank name takes the trimmed number")
            << "  " << " 5559 " << true << QStringList {"5559"} << QStringList {"5559"};
        // Save is pressed here as well; a number of blanks alone is refused even though a name was
        // given.
        QTest::newRow("a blank number adds nothing") << "Nadie" << "   " << true << QStringList {} << QStringList {};
        QTest::newRow("cancel adds nothing") << "Oficina" << QString() << false << QStringList {} << QStringList {};
    }
    void addDialog()
    {
        QFETCH(QString, name);
        QFETCH(QString, number);
        QFETCH(bool, save);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, numbers);
        // Made here and not left to view(), because the number on the pad has to be set before the
        // view exists.
        m_fx.makeContainer();
        m_fx.container->set(dialedProvider, QStringLiteral("5551234"));
        DialerDetail &v = view();
        QTest::mouseClick(v.addButton(), Qt::LeftButton);
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY(labelTexts(dialog).contains(QStringLiteral("Añadir marcación rápida")));
        QCOMPARE(field(dialog, "speedDialName")->text(), QString());
        QCOMPARE(field(dialog, "speedDialNumber")->text(), QStringLiteral("5551234"));
        // The name field takes the focus once the dialog is active, which may come a little later
        // than its becoming visible.
        QTRY_VERIFY(field(dialog, "speedDialName")->hasFocus());
        QTest::keyClicks(field(dialog, "speedDialName"), name);
        // isNull() and not isEmpty(): null stands for leaving the field alone, while an empty
        // string would clear it.
        if (!number.isNull()) {
            field(dialog, "speedDialNumber")->setText(number);
        }
        const char *button = save ? "speedDialSave" : "speedDialCancel";
        QTest::mouseClick(dialog->findChild<QPushButton *>(QString::fromLatin1(button)), Qt::LeftButton);
        QTRY_VERIFY(!dialog->isVisible());
        QStringList storedNumbers;
        for (const SpeedDial &dial : stored()) {
            storedNumbers.append(dial.number);
        }
        QCOMPARE(storedLabels(), labels);
        QCOMPARE(storedNumbers, numbers);
        // The file is written by the time the dialog has closed, but the list may follow later,
        // hence the retry.
        QTRY_COMPARE(titles(v.speedDialModel()), labels);
        QCOMPARE(v.emptyHint()->isVisible(), labels.isEmpty());
    }

    void liveMatchCard()
    {
        DialerDetail &v = view();
        QVERIFY(directoryLoaded());
        QVERIFY(!v.liveMatchCard());
        // "1" occurs in Ana's "101", so the missing card shows that one digit is too short, not
        // that nothing matches.
        m_fx.container->set(dialedProvider, QStringLiteral("1"));
        QCoreApplication::processEvents();
        QVERIFY(!v.liveMatchCard());
        m_fx.container->set(dialedProvider, QStringLiteral("10"));
        // The accessor gives null while there is no card, so it is called again on each try and
        // again after the input changes.
        QTRY_VERIFY(v.liveMatchCard());
        const QStringList texts = labelTexts(v.liveMatchCard());
        QVERIFY(texts.contains(QStringLiteral("Ana Pérez")));
        QVERIFY(texts.contains(QStringLiteral("Ventas · Ext. +52 55 8800 3000")));
        QVERIFY(texts.contains(QStringLiteral("COINCIDENCIA EN VIVO")));
        auto *call = v.liveMatchCard()->findChild<MiniButton *>();
        QVERIFY(call);
        QCOMPARE(call->text(), QStringLiteral("Llamar"));
        QCOMPARE(call->kind(), BtnKind::go);
        QTest::mouseClick(call, Qt::LeftButton);
        // The card dials Ana's longer number, the one it shows, not the "101" that the typed
        // digits matched.
        QTRY_COMPARE(m_fx.engine->dialled, QStringList {"+52 55 8800 3000"});
        // "77" occurs in neither contact's numbers, so the card has to go away.
        m_fx.container->set(dialedProvider, QStringLiteral("77"));
        QTRY_VERIFY(!v.liveMatchCard());
    }

    void pictures_data()
    {
        QTest::addColumn<AppBrightness>("mode");
        QTest::newRow("light") << AppBrightness::light;
        QTest::newRow("dark") << AppBrightness::dark;
    }
    void pictures()
    {
        QFETCH(AppBrightness, mode);
        // Applied before the view is built, so the widgets are created with the chosen theme.
        AppTheme::apply(mode);
        addThree();
        m_fx.container->set(dialedProvider, QStringLiteral("10"));
        DialerDetail &v = view();
        QVERIFY(directoryLoaded());
        // Both the card and the linked name arrive later than the view; the picture is taken once
        // both are in place.
        QTRY_VERIFY(v.liveMatchCard());
        QTRY_COMPARE(v.speedDialModel()->index(1, 0).data().toString(), QStringLiteral("Ana Pérez"));
        const QString name = mode == AppBrightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
        const QString path = test::snapshot(&v, QStringLiteral("dialer/detail-") + name, QSize(560, 640));
        // Restored before the last check, because a failing QVERIFY returns at once and would
        // leave the dark theme to the tests that follow.
        AppTheme::apply(AppBrightness::light);
        QVERIFY(!path.isEmpty());
    }
};

QTEST_MAIN(TestDialerDetail)
#include "tst_dialer_detail.moc"
