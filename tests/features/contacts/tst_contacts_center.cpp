/*
 * Drives a real ContactsCenter with mouse and keyboard and checks what it shows and what it
 * changes. For each test init() starts the fixture, open() builds container, scope and view in
 * that order, and cleanup() takes them down in reverse. The directory arrives asynchronously, so
 * most tests call waitForRows() before they act. Effects are then read from the list model, the
 * providers, the speed-dial store or the fake engine. A test that needs another directory, route
 * or locale has to set it before open().
 */
#include <QTest>
#include <QJsonObject>

#include "contacts_fixture.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "data/providers/shell_selections.h"
#include "features/contacts/contact_list_model.h"
#include "features/contacts/contact_row_delegate.h"
#include "features/contacts/contacts_center.h"
#include "features/contacts/contacts_providers.h"
#include "shared/async_view.h"
#include "shared/state_views.h"
#include "support/widget_snapshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>

using namespace tervanis;
using tervanis::test::ContactsFixture;

namespace {

// The list as captions and names, e.g. "[A] Ana [B] Bruno".
QString shownRows(const ContactListModel *model)
{
    QStringList parts;
    for (int i = 0; i < model->rowCount(); ++i) {
        const DirectoryRow *row = model->rowAt(i);
        // Captions are read through data(), so the favourites group appears with its translated
        // caption, unlike the row's own field.
        parts << (row->kind == DirectoryRow::Kind::group ? QStringLiteral("[%1]").arg(model->index(i).data().toString())
                                                         : row->contact.name);
    }
    return parts.join(u' ');
}

// Gives "hidden" both for a count that is not shown and for one that does not exist, so a misspelt
// presence looks like a hidden count.
QString countText(QWidget *view, const char *presence)
{
    auto *item = view->findChild<QWidget *>(QStringLiteral("count-") + QLatin1String(presence));
    if (!item || !item->isVisibleTo(view)) {
        return QStringLiteral("hidden");
    }
    return item->findChild<QLabel *>(QStringLiteral("number"))->text();
}

bool showsEmpty(ContactsCenter *view)
{
    auto *empty = view->findChild<ListEmpty *>(QStringLiteral("contactsEmpty"));
    // isVisible() is true only if the parents are shown too, so an empty state on a page that is
    // not current does not count.
    return empty && empty->isVisible();
}

} // namespace

class TestContactsCenter : public QObject
{
    Q_OBJECT

    ContactsFixture m_fixture;
    // Made from the fixture's container by reference, so it has to be gone before m_fixture.stop()
    // disposes of that container.
    std::unique_ptr<kit::ProviderScope> m_scope;
    std::unique_ptr<ContactsCenter> m_view;

    // The pointer returned is owned by m_view and is valid until m_view is reset or replaced.
    ContactsCenter *open(std::optional<Session> session = ContactsFixture::supervisor())
    {
        m_scope = std::make_unique<kit::ProviderScope>(m_fixture.makeContainer(std::move(session)));
        m_view = std::make_unique<ContactsCenter>();
        // A fixed size keeps row rectangles and snapshots the same from run to run.
        m_view->resize(360, 640);
        m_view->show();
        return m_view.get();
    }
    void waitForRows(ContactsCenter *view) { QTRY_VERIFY_WITH_TIMEOUT(view->model()->rowCount() > 0, 15000); }
    // Clicks the centre of the area that part cuts out of the row, such as the star or the call
    // button. Without part it clicks 80 pixels from the left edge at mid height, which counts as a
    // tap on the row itself.
    void clickRow(ContactsCenter *view, const QString &contactId, QRect (*part)(const QRect &) = nullptr)
    {
        // Looked up on each click because rows move: Bruno is at row 3 at first and at row 1 once
        // he is a favourite.
        const int row = view->model()->rowOfContact(contactId);
        QVERIFY2(row >= 0, qPrintable(contactId));
        const QRect rect = view->listView()->visualRect(view->model()->index(row));
        const QPoint at = part ? part(rect).center() : QPoint(rect.left() + 80, rect.center().y());
        // visualRect() gives viewport coordinates, so the click goes to the viewport and not to
        // the list view.
        QTest::mouseClick(view->listView()->viewport(), Qt::LeftButton, {}, at);
    }

private slots:
    void initTestCase()
    {
        // Fonts and theme are set once, before the first widget is built.
        registerAppFonts();
        AppTheme::apply(AppBrightness::light);
    }
    void init() { QVERIFY(m_fixture.start()); }
    void cleanup()
    {
        // The view goes first, then the scope, then the fixture with the container both were built
        // on.
        m_view.reset();
        m_scope.reset();
        m_fixture.stop();
    }

    void groupsTheDirectoryAndCountsPresence()
    {
        auto *view = open();
        waitForRows(view);
        // carla comes last because lower case sorts after the capital U, though her caption is C.
        QCOMPARE(shownRows(view->model()), QStringLiteral("[A] Ana María López [B] Bruno Díaz [U] Ulises [C] carla"));
        QCOMPARE(countText(view, "available"), QStringLiteral("2"));
        QCOMPARE(countText(view, "busy"), QStringLiteral("1"));
        QCOMPARE(countText(view, "offline"), QStringLiteral("1"));
        QCOMPARE(view->findChild<QWidget *>(QStringLiteral("count-busy"))->toolTip(), QStringLiteral("En llamada: 1"));
        // Row 1 is Ana, below her caption. Her branch takes the first half of the subtitle, and
        // her caller number is shown instead of extension 201.
        QCOMPARE(view->model()->index(1).data(ContactListModel::SubtitleRole).toString(),
            QStringLiteral("CDMX Centro · Ext. +525512340201"));
        test::snapshot(view, QStringLiteral("contacts/center-es"));
    }

    void noOfflineCountWhenEveryoneIsFreeOrBusy()
    {
        // Set after start() and before open(), so the first answer already carries these five.
        // Ringing counts as busy like InUse, which gives 3 available and 2 busy.
        m_fixture.extensions = {test::extensionJson("a", "1", "A1", "Registered"),
            test::extensionJson("b", "2", "B1", "Registered"), test::extensionJson("c", "3", "C1", "Registered"),
            test::extensionJson("d", "4", "D1", "InUse"), test::extensionJson("e", "5", "E1", "Ringing")};
        auto *view = open();
        waitForRows(view);
        QCOMPARE(countText(view, "available"), QStringLiteral("3"));
        QCOMPARE(countText(view, "busy"), QStringLiteral("2"));
        // A zero offline count is hidden, whereas zero available and busy counts stay on show, as
        // the empty directory test expects.
        QCOMPARE(countText(view, "offline"), QStringLiteral("hidden"));
    }

    void loadingWithoutCountsUntilTheDirectoryAnswers()
    {
        // Takes the first two requests only; after that the answer registered in start() serves
        // the directory again.
        m_fixture.standIn->on("GET", "/api/v1/pbx/extensions").status(503).json(QJsonObject {}).times(2);
        auto *view = open();
        auto *async = view->findChild<AsyncView *>();
        QVERIFY(async);
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.standIn->requestsTo("/api/v1/pbx/extensions").size(), 2, 15000);
        // Two failed requests leave the pane loading, and the counts stay hidden instead of
        // showing zeros.
        QCOMPARE(async->page(), AsyncView::Page::loading);
        QCOMPARE(countText(view, "available"), QStringLiteral("hidden"));
        // The next poll succeeds and the pane fills in.
        waitForRows(view);
        QCOMPARE(async->page(), AsyncView::Page::data);
        QCOMPARE(countText(view, "available"), QStringLiteral("2"));
    }

    void searchNarrowsTheListButNotTheCounts()
    {
        auto *view = open();
        waitForRows(view);
        auto *search = view->findChild<QLineEdit *>(QStringLiteral("contactsSearch"));
        QTest::keyClicks(search, QStringLiteral("maria"));
        // Typed without the accent, and waited for because the rows may follow the typing with a
        // delay.
        QTRY_COMPARE(shownRows(view->model()), QStringLiteral("[A] Ana María López"));
        QCOMPARE(m_fixture.container->read(contactsQueryProvider), QStringLiteral("maria"));
        // Ana is the only row left, yet the count is still 2, as it covers the whole directory.
        QCOMPARE(countText(view, "available"), QStringLiteral("2"));
        QCOMPARE(countText(view, "offline"), QStringLiteral("1"));

        // keyClicks() adds to the text already there, so without clearing the query would become
        // mariamonterrey.
        search->clear();
        QTest::keyClicks(search, QStringLiteral("monterrey"));
        // Ulises is found by branch, not by name.
        QTRY_COMPARE(shownRows(view->model()), QStringLiteral("[U] Ulises"));

        search->clear();
        QTest::keyClicks(search, QStringLiteral("nadie"));
        QTRY_VERIFY(showsEmpty(view));
        QCOMPARE(
            view->findChild<ListEmpty *>(QStringLiteral("contactsEmpty"))->findChildren<QLabel *>().size() > 0, true);
    }

    void theQueryOutlivesTheViewAndIsShown()
    {
        auto *view = open();
        waitForRows(view);
        QTest::keyClicks(view->findChild<QLineEdit *>(QStringLiteral("contactsSearch")), QStringLiteral("bruno"));
        QTRY_COMPARE(shownRows(view->model()), QStringLiteral("[B] Bruno Díaz"));
        // Only the view is dropped. Scope and container stay, and the query lives in the
        // container.
        m_view.reset();
        m_view = std::make_unique<ContactsCenter>();
        m_view->show();
        // Compared without waiting, since the new view must show the stored query as soon as it is
        // built; the rows below may take longer.
        QCOMPARE(m_view->findChild<QLineEdit *>(QStringLiteral("contactsSearch"))->text(), QStringLiteral("bruno"));
        QTRY_COMPARE_WITH_TIMEOUT(shownRows(m_view->model()), QStringLiteral("[B] Bruno Díaz"), 15000);
    }

    void anEmptyDirectorySaysSo()
    {
        m_fixture.extensions = {};
        auto *view = open();
        QTRY_VERIFY_WITH_TIMEOUT(showsEmpty(view), 15000);
        // Gathers the texts of the labels so that a failure can print them all.
        const QStringList texts = [&] {
            QStringList all;
            for (auto *label :
                view->findChild<ListEmpty *>(QStringLiteral("contactsEmpty"))->findChildren<QLabel *>()) {
                all << label->text();
            }
            return all;
        }();
        QVERIFY2(texts.contains(QStringLiteral("No hay extensiones en el directorio.")), qPrintable(texts.join(u'|')));
        // The directory has answered, so zeros are shown here; before an answer the counts are
        // hidden.
        QCOMPARE(countText(view, "available"), QStringLiteral("0"));
        QCOMPARE(countText(view, "busy"), QStringLiteral("0"));
    }

    void aRowTapSelectsAndDrillsIn()
    {
        auto *view = open();
        waitForRows(view);
        clickRow(view, QStringLiteral("ext-bruno"));
        // The provider is read right after the click, while the highlighted row below is waited
        // for.
        QCOMPARE(
            m_fixture.container->read(selectedContactProvider), std::optional<QString>(QStringLiteral("ext-bruno")));
        QVERIFY(m_fixture.container->read(drillInProvider));
        const int row = view->model()->rowOfContact(QStringLiteral("ext-bruno"));
        QTRY_VERIFY(view->model()->index(row).data(ContactListModel::SelectedRole).toBool());
    }

    void theStarTogglesASpeedDial()
    {
        auto *view = open();
        waitForRows(view);
        clickRow(view, QStringLiteral("ext-bruno"), &ContactRowDelegate::starRect);
        // Bruno moves to the favourites group, and the B group goes with its only member.
        QTRY_COMPARE(shownRows(view->model()),
            QStringLiteral("[Favoritos] Bruno Díaz [A] Ana María López [U] Ulises [C] carla"));
        const QList<SpeedDial> dials = m_fixture.store->list(QStringLiteral("usr-sup"));
        QCOMPARE(dials.size(), 1);
        QCOMPARE(dials.first().extensionId, QStringLiteral("ext-bruno"));
        QCOMPARE(dials.first().label, QStringLiteral("Bruno Díaz"));
        // The dial stores the caller number, not extension 202.
        QCOMPARE(dials.first().number, QStringLiteral("+525598765432"));
        // Selecting is not a side effect of the star.
        QCOMPARE(m_fixture.container->read(selectedContactProvider), std::nullopt);

        // The second click on the star removes the dial again, from the list and from the store.
        clickRow(view, QStringLiteral("ext-bruno"), &ContactRowDelegate::starRect);
        QTRY_COMPARE(
            shownRows(view->model()), QStringLiteral("[A] Ana María López [B] Bruno Díaz [U] Ulises [C] carla"));
        QVERIFY(m_fixture.store->list(QStringLiteral("usr-sup")).isEmpty());
    }

    void theCallButtonDialsTheContact()
    {
        auto *view = open();
        waitForRows(view);
        clickRow(view, QStringLiteral("ext-ana"), &ContactRowDelegate::callRect);
        // Ana's caller number is dialled, not extension 201, and the button leaves the selection
        // alone.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.engine->dialled, QStringList {QStringLiteral("+525512340201")}, 10000);
        QCOMPARE(m_fixture.container->read(selectedContactProvider), std::nullopt);
    }

    void theSwitchShowsTheCrmSide()
    {
        auto *view = open();
        waitForRows(view);
        QTest::mouseClick(view->findChild<QPushButton *>(QStringLiteral("modeCrm")), Qt::LeftButton);
        QVERIFY(m_fixture.container->read(contactsCrmModeProvider));
        // The CRM side may not exist right after the click, so it is looked up on each try and
        // checked for null before use.
        QTRY_VERIFY(view->findChild<QWidget *>(QStringLiteral("crmDirectory"))
            && view->findChild<QWidget *>(QStringLiteral("crmDirectory"))->isVisible());
        // The counts belong to the extension directory and disappear with it.
        QCOMPARE(countText(view, "available"), QStringLiteral("hidden"));
        QVERIFY(view->findChild<QPushButton *>(QStringLiteral("modeCrm"))->isChecked());
        test::snapshot(view, QStringLiteral("contacts/center-crm"));

        QTest::mouseClick(view->findChild<QPushButton *>(QStringLiteral("modeExtensions")), Qt::LeftButton);
        QVERIFY(!m_fixture.container->read(contactsCrmModeProvider));
        QTRY_VERIFY(view->listView()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(countText(view, "available"), QStringLiteral("2"), 15000);
    }

    void englishTexts()
    {
        // Set before open() so the view is built with English texts.
        AppLocalizations::setLocale(QLocale(QStringLiteral("en")));
        auto *view = open();
        waitForRows(view);
        QTRY_COMPARE(
            view->findChild<QWidget *>(QStringLiteral("count-available"))->toolTip(), QStringLiteral("Available: 2"));
        QCOMPARE(view->findChild<QLineEdit *>(QStringLiteral("contactsSearch"))->placeholderText(),
            QStringLiteral("Search people, teams and queues"));
        QCOMPARE(
            view->findChild<QPushButton *>(QStringLiteral("modeExtensions"))->text(), QStringLiteral("Extensions"));
        // The locale is not part of the fixture, so it is set back here for tests that expect
        // Spanish.
        AppLocalizations::setLocale(QLocale(QStringLiteral("es")));
    }
};

// Widgets need a full application object, so this file uses the main function with GUI support.
QTEST_MAIN(TestContactsCenter)
#include "tst_contacts_center.moc"
