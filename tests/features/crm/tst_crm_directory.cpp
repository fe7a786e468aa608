#include <QTest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include "crmops_fixture.h"
#include "data/providers/shell_selections.h"
#include "data/repositories/api_crm_directory_repository.h"
#include "data/repositories/repository_support.h"
#include "features/contacts/contacts_center.h"
#include "features/contacts/contacts_detail.h"
#include "features/contacts/contacts_providers.h"
#include "features/contacts/crm_contact_detail_view.h"
#include "features/contacts/crm_contact_dialogs.h"
#include "features/contacts/crm_directory_body.h"
#include "features/contacts/crm_directory_model.h"
#include "shared/search_field.h"
#include "support/widget_snapshot.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSet>
#include <QToolButton>

using namespace tervanis;
using tervanis::test::CrmopsFixture;

namespace {

// Lists the ids from the top row to the bottom, so comparing the result checks the order as well
// as the content.
QStringList shownIds(const CrmDirectoryModel *model)
{
    QStringList ids;
    for (int i = 0; i < model->rowCount(); ++i) {
        ids << model->index(i).data(CrmDirectoryModel::ContactIdRole).toString();
    }
    return ids;
}

// Searches the application's top-level windows, because a dialog is a window of its own even when
// it has a parent. Hidden ones are skipped: a closed dialog can stay in that list until it is
// deleted. Null means that none is open, so tests poll this both for opening and for closing.
template<typename T>
T *openDialog()
{
    T *found = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<T *>(widget); dialog && dialog->isVisible()) {
            found = dialog;
        }
    }
    return found;
}

// Clicks inside a row as a user would. part is a function that cuts a sub-rectangle, such as the
// star or the call button, out of the row's rectangle; null stands for the row itself.
void clickRowPart(CrmDirectoryBody *body, const QString &id, QRect (*part)(const QRect &))
{
    const int row = body->model()->rowOf(id);
    // A failed check returns from this helper only; the calling test is marked as failed but
    // carries on.
    QVERIFY2(row >= 0, qPrintable(id));
    const QRect rect = body->listView()->visualRect(body->model()->index(row));
    // Without a part, the click lands 80 pixels from the row's left edge at mid height. The
    // rectangle is in viewport coordinates, which is why the click is sent to the viewport and not
    // to the list itself.
    const QPoint at = part ? part(rect).center() : QPoint(rect.left() + 80, rect.center().y());
    QTest::mouseClick(body->listView()->viewport(), Qt::LeftButton, {}, at);
}

// Builds a contact from the JSON fixture file through the ordinary parser, so a detail test can
// start without loading the directory. An id that is not in the file gives a default contact, not
// a failure.
CrmDirectoryContact contactWith(const QString &id)
{
    const QJsonArray all = testsupport::PlatformStandIn::fixture(QStringLiteral("crmops/crm_contacts.json"))
                               .toObject()["data"]
                               .toObject()["contacts"]
                               .toArray();
    for (const QJsonValue &value : all) {
        if (value.toObject()["id"].toString() == id) {
            return CrmDirectoryContact::fromJson(value.toObject());
        }
    }
    return {};
}

// An absent line gives the word "missing", so a comparison fails with a readable text. A line that
// exists must contain a label named "value".
QString lineValue(QWidget *view, const char *line)
{
    auto *row = view->findChild<QWidget *>(QLatin1String(line));
    return row ? row->findChild<QLabel *>(QStringLiteral("value"))->text() : QStringLiteral("missing");
}

} // namespace

class TestCrmDirectory : public QObject
{
    Q_OBJECT

    CrmopsFixture m_fixture;

    // The default user may create contacts, so the new-contact button and the stars work unless a
    // test passes another session. The container is built before the view, and the host takes
    // ownership of the returned body.
    CrmDirectoryBody *openDirectory(
        std::optional<Session> session = CrmopsFixture::agent({QStringLiteral("crm_contact:create")}))
    {
        m_fixture.makeContainer(std::move(session));
        auto *body = m_fixture.show(new CrmDirectoryBody(), QSize(380, 600));
        return body;
    }

    // The selection is stored before the view is constructed, so its first build shows that
    // contact. The method may be called again within a test: the old container is disposed and the
    // new host replaces the old one, which deletes the earlier view, so a pointer from the first
    // call must not be used afterwards.
    CrmContactDetailView *openDetail(const QString &id, const QStringList &permissions = {"crm_contact:update"})
    {
        auto &container = m_fixture.makeContainer(CrmopsFixture::agent(permissions));
        container.set(selectedCrmContactProvider, std::optional<CrmDirectoryContact>(contactWith(id)));
        return m_fixture.show(new CrmContactDetailView(), QSize(520, 600));
    }

private Q_SLOTS:
    void initTestCase()
    {
        registerAppFonts();
        AppTheme::apply(AppBrightness::light);
    }
    // Starts a new server and engine for each test function and data row, so recorded requests and
    // dialled numbers begin empty.
    void init() { QVERIFY(m_fixture.start()); }
    // The fixture drops the host before the scope and the harness, so the widgets go while their
    // providers still exist.
    void cleanup() { m_fixture.stop(); }

    void favouritesFirstThenByLowerCasedName()
    {
        CrmDirectoryBody *body = openDirectory();
        // From here on the tester checks each change of the model and reports broken signals or
        // indexes as test failures. It is attached before the rows arrive so that the first load
        // is covered too.
        QAbstractItemModelTester tester(body->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTRY_COMPARE_WITH_TIMEOUT(body->model()->rowCount(), 5, 15000);
        // Lucía and Óscar are favourites; "beatriz" sorts by its lower-cased name; the contact without a name
        // is listed under its e-mail.
        QCOMPARE(shownIds(body->model()), (QStringList {"crm-1", "crm-5", "crm-2", "crm-3", "crm-4"}));
        // Row 4 is crm-4, the contact without a name: its e-mail stands in as the title, and
        // company and job title make up the subtitle.
        const QModelIndex noName = body->model()->index(4);
        QCOMPARE(noName.data().toString(), QStringLiteral("compras@logistica-norte.mx"));
        QCOMPARE(noName.data(CrmDirectoryModel::SubtitleRole).toString(), QStringLiteral("Logística Norte · Compras"));
        QCOMPARE(noName.data(CrmDirectoryModel::VipRole).toBool(), true);
        QCOMPARE(noName.data(CrmDirectoryModel::HasPhoneRole).toBool(), false);
        QCOMPARE(body->model()->index(3).data(CrmDirectoryModel::SubtitleRole).toString(), QStringLiteral("+523312340987"));
        // The whole query is compared: with an empty search box only the limit is sent, with no
        // search key at all.
        QCOMPARE(m_fixture.standIn->lastRequest().query,
            (QList<QPair<QString, QString>> {{"limit", "50"}}));

        // A call on a contact without phone does nothing; one with a phone dials it.
        clickRowPart(body, QStringLiteral("crm-4"), &CrmRowDelegate::callRect);
        // The second click also settles the first one: the list of dialled numbers must hold just
        // this contact's phone, so a call wrongly started for crm-4 would show up as an extra
        // entry.
        clickRowPart(body, QStringLiteral("crm-2"), &CrmRowDelegate::callRect);
        QTRY_COMPARE(m_fixture.engine->dialled, QStringList {"+525598761234"});

        // A row tap selects that record and drills in.
        clickRowPart(body, QStringLiteral("crm-5"), nullptr);
        // Read without waiting, so the click must store the selection before it returns.
        const auto selected = m_fixture.container->read(selectedCrmContactProvider);
        QVERIFY(selected);
        QCOMPARE(selected->id, QStringLiteral("crm-5"));
        QVERIFY(m_fixture.container->read(drillInProvider));

        test::snapshot(m_fixture.host.get(), QStringLiteral("crm/directory-light-es"));
        AppTheme::apply(AppBrightness::dark);
        test::snapshot(m_fixture.host.get(), QStringLiteral("crm/directory-dark-es"));
        // The theme belongs to the whole application, so the light one is put back for the tests
        // that follow.
        AppTheme::apply(AppBrightness::light);
    }

    void searchAnswersArriveInOrderOfTyping()
    {
        CrmDirectoryBody *body = openDirectory();
        QTRY_COMPARE_WITH_TIMEOUT(body->model()->rowCount(), 5, 15000);
        // The answer to "a" is slow and comes after the answers to the later keystrokes; it must not replace them.
        m_fixture.standIn->on("GET", "/api/v1/crm/contacts")
            .delay(std::chrono::milliseconds(700))
            .times(1)
            .json(QJsonObject {{"data", QJsonObject {{"contacts", QJsonArray {QJsonObject {{"id", "stale"}, {"first_name", "Viejo"}}}}}}});
        // Typed apart from the rest, so the box passes through "a" on its way to "andr".
        QTest::keyClicks(body->searchField(), QStringLiteral("a"));
        QTest::keyClicks(body->searchField(), QStringLiteral("ndr"));
        // Only crm-2, Andrés, matches "andr". Reaching this state shows that the later answer has
        // been applied, while the slow one may still be on its way.
        QTRY_COMPARE_WITH_TIMEOUT(shownIds(body->model()), (QStringList {"crm-2"}), 15000);
        // A later request on a slower route ends after the stale answer has come back.
        m_fixture.standIn->on("GET", "/api/v1/sentinel").delay(std::chrono::milliseconds(1400)).json(QJsonObject {});
        // Marks the moment when the slow answer must be over: this request starts later and takes
        // 1400 ms against 700 ms, so when it ends the other has been back for some time. Checking
        // the list any earlier would prove nothing.
        auto client = m_fixture.container->read(httpClientProvider);
        bool sentinelDone = false;
        // Everything the coroutine needs is passed as a parameter and nothing is captured.
        // Parameters are copied into the coroutine's frame, while captures would live in the
        // temporary lambda, which is destroyed at the end of this statement with the request still
        // running.
        [](std::shared_ptr<kit::HttpClient> http, bool *done) -> QCoro::Task<> {
            // Only the end of the request matters, not its result, so an error counts as finished
            // too.
            try {
                co_await api::get(*http, QStringLiteral("/sentinel"));
            } catch (...) {
            }
            *done = true;
        }(client, &sentinelDone);
        QTRY_VERIFY_WITH_TIMEOUT(sentinelDone, 15000);
        // With the slow answer back, the list must still hold the result for the text in the box.
        QCOMPARE(shownIds(body->model()), QStringList {"crm-2"});
        QCOMPARE(body->searchField()->text(), QStringLiteral("andr"));
        // Searches asked at once reach the stand-in over several connections, in any order: the typed one was
        // asked, and the stale answer asked nothing again.
        QStringList searches;
        for (const auto &request : m_fixture.standIn->requestsTo("/api/v1/crm/contacts")) {
            searches.append(request.queryValue("search"));
        }
        QVERIFY2(searches.contains(QStringLiteral("andr")), qPrintable(searches.join(u',')));
        // A set drops repeats, so equal sizes mean that no search was sent twice. Four requests
        // with three different texts, for example, would give 3 against 4 and fail.
        QVERIFY2(QSet<QString>(searches.cbegin(), searches.cend()).size() == searches.size(),
            qPrintable(searches.join(u',')));

        // Added to the text already in the box, making "andrzzz", which matches nobody and brings
        // up the empty state.
        QTest::keyClicks(body->searchField(), QStringLiteral("zzz"));
        auto *empty = body->findChild<QWidget *>(QStringLiteral("crmEmpty"));
        QTRY_VERIFY_WITH_TIMEOUT(empty->isVisible(), 15000);
    }

    // The third column is the JSON body expected at the server; an empty string there means that
    // no request may be sent.
    void newContactSplitsTheName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typedPhone");
        QTest::addColumn<QString>("body");
        // The name is trimmed and split at the first gap: "María" becomes the first name, and "de
        // la Luz" stays together as the last name. The phone loses its space and hyphen, so "+52
        // 55-1234" becomes "+52551234".
        QTest::newRow("three words, extra spaces") << "  María   de la Luz " << "+52 55-1234"
                                                   << R"({"first_name":"María","last_name":"de la Luz","phone":"+52551234"})";
        // A single word leaves last_name out of the body altogether, while an empty phone is still
        // sent as an empty string.
        QTest::newRow("name alone") << "Rocío" << ""
                                    << R"({"first_name":"Rocío","phone":""})";
        // Without a name the phone is used as the first name. Star and hash are kept, letters are
        // dropped: "*55#12ab" gives "*55#12" in both fields.
        QTest::newRow("phone alone") << "" << "*55#12ab"
                                     << R"({"first_name":"*55#12","phone":"*55#12"})";
        QTest::newRow("both blank sends nothing") << "   " << "" << "";
    }

    void newContactSplitsTheName()
    {
        QFETCH(QString, name);
        QFETCH(QString, typedPhone);
        QFETCH(QString, body);
        CrmDirectoryBody *view = openDirectory();
        QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(), 5, 15000);
        view->newContactButton()->click();
        NewCrmContactDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog<NewCrmContactDialog>()));
        // The name field should have the focus when the dialog opens. Where the dialog does not
        // become the active window it cannot hold the focus, so the check lets that case pass.
        QVERIFY(dialog->nameField()->hasFocus() || QApplication::focusWidget() == dialog->nameField()
            || !dialog->isActiveWindow());
        dialog->nameField()->setText(name);
        // Typed key by key, unlike the name, so that whatever the field does with single
        // keystrokes takes part in the result.
        QTest::keyClicks(dialog->phoneField(), typedPhone);
        dialog->saveButton()->click();
        // With nothing to save, the dialog just closes: no request goes out and no message
        // appears.
        if (body.isEmpty()) {
            QTRY_VERIFY(!openDialog<NewCrmContactDialog>());
            QTest::qWait(0);
            QCOMPARE(m_fixture.countTo("POST", "/api/v1/crm/contacts"), 0);
            QVERIFY(m_fixture.snacks().isEmpty());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.countTo("POST", "/api/v1/crm/contacts"), 1, 15000);
        // Both sides go through the same JSON object and the same compact writer, so spacing and
        // key order in the table do not matter.
        QCOMPARE(test::compactJson(m_fixture.bodiesTo("POST", "/api/v1/crm/contacts").first()),
            test::compactJson(QJsonDocument::fromJson(body.toUtf8()).object()));
        // Exactly one message is expected, and it needs its own wait because it comes after the
        // server's answer, not with the request.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.snacks(), QStringList {"Contacto agregado"}, 15000);
    }

    void favouriteToggleSendsTheOppositeAndReportsFailure()
    {
        CrmDirectoryBody *body = openDirectory();
        QTRY_COMPARE_WITH_TIMEOUT(body->model()->rowCount(), 5, 15000);
        // crm-1 is already a favourite, so its star must send false; crm-2 is not, so the same
        // click further down sends true.
        clickRowPart(body, QStringLiteral("crm-1"), &CrmRowDelegate::starRect);
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.countTo("PUT", "/api/v1/crm/contacts/crm-1/favorite"), 1, 15000);
        QCOMPARE(test::compactJson(m_fixture.bodiesTo("PUT", "/api/v1/crm/contacts/crm-1/favorite").first()),
            QStringLiteral(R"({"favorite":false})"));
        // The list reloads from the server after a change.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.countTo("GET", "/api/v1/crm/contacts"), 2, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(body->model()->rowCount(), 5, 15000);
        // Success gives no message; the reloaded list is the feedback.
        QVERIFY(m_fixture.snacks().isEmpty());

        // The pattern route covers any id, so the next click fails although the first one
        // succeeded.
        m_fixture.standIn->on("PUT", "/api/v1/crm/contacts/:id/favorite").status(500).json(QJsonObject {});
        clickRowPart(body, QStringLiteral("crm-2"), &CrmRowDelegate::starRect);
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.snacks(), QStringList {"No se pudo actualizar el favorito"}, 15000);
        QCOMPARE(test::compactJson(m_fixture.bodiesTo("PUT", "/api/v1/crm/contacts/crm-2/favorite").first()),
            QStringLiteral(R"({"favorite":true})"));
    }

    // The right to update is not enough for the list's button and stars; they need the right to
    // create. An admin passes on the role alone, with no permissions at all.
    void writingNeedsTheRightToCreateContacts_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<bool>("mayWrite");
        QTest::newRow("agent with crm_contact:create") << "agent" << QStringList {"crm_contact:create"} << true;
        QTest::newRow("agent with only crm_contact:update") << "agent" << QStringList {"crm_contact:update"} << false;
        QTest::newRow("agent without permissions") << "agent" << QStringList {} << false;
        QTest::newRow("admin") << "admin" << QStringList {} << true;
    }

    void writingNeedsTheRightToCreateContacts()
    {
        QFETCH(QString, role);
        QFETCH(QStringList, permissions);
        QFETCH(bool, mayWrite);
        Session session = CrmopsFixture::agent(permissions);
        session.roleCode = role;
        CrmDirectoryBody *body = openDirectory(session);
        QTRY_COMPARE_WITH_TIMEOUT(body->model()->rowCount(), 5, 15000);
        // The button is hidden, not merely disabled, for a user who may not create contacts.
        QCOMPARE(body->newContactButton()->isVisible(), mayWrite);
        // crm-1 is a favourite, crm-2 is not: without the right neither star takes a click.
        clickRowPart(body, QStringLiteral("crm-1"), &CrmRowDelegate::starRect);
        clickRowPart(body, QStringLiteral("crm-2"), &CrmRowDelegate::starRect);
        if (mayWrite) {
            // The positive case waits for a request that really arrives, which shows that the same
            // clicks do reach the stars.
            QTRY_COMPARE_WITH_TIMEOUT(m_fixture.countTo("PUT", "/api/v1/crm/contacts/crm-2/favorite"), 1, 15000);
        } else {
            QTest::qWait(0);
            QCOMPARE(m_fixture.countTo("PUT", "/api/v1/crm/contacts/crm-1/favorite"), 0);
            QCOMPARE(m_fixture.countTo("PUT", "/api/v1/crm/contacts/crm-2/favorite"), 0);
            QVERIFY(!openDialog<NewCrmContactDialog>());
        }

        // The right taken away by a token refresh hides the button at once.
        if (mayWrite && role == u"agent") {
            // Only the session cell changes here, to the same agent without permissions; the view
            // is not reopened. The container's session provider watches that cell, so the button
            // must follow. The admin row is left out because its right comes from the role.
            m_fixture.container->set(test::crmopsSessionCell, std::optional<Session>(CrmopsFixture::agent()));
            QTRY_VERIFY(!body->newContactButton()->isVisible());
        }
    }

    void editSendsExactlySixKeys()
    {
        CrmContactDetailView *view = openDetail(QStringLiteral("crm-2"));
        // The lifetime value of 12345 is shown in thousands with one decimal, hence 12.3.
        QCOMPARE(lineValue(view, "valueLine"), QStringLiteral("$12.3K"));
        view->findChild<QPushButton *>(QStringLiteral("crmEdit"))->click();
        EditCrmContactDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog<EditCrmContactDialog>()));
        // The spaces around the name are there to be trimmed; the body below holds "Andrés Felipe"
        // without them.
        dialog->firstNameField()->setText(QStringLiteral("  Andrés Felipe "));
        dialog->emailField()->clear();
        dialog->jobTitleField()->setText(QStringLiteral("Gerente"));
        dialog->vipBox()->setChecked(true);
        dialog->saveButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.countTo("PUT", "/api/v1/crm/contacts/crm-2"), 1, 15000);
        const QJsonObject body = m_fixture.bodiesTo("PUT", "/api/v1/crm/contacts/crm-2").first();
        // keys() returns the names in sorted order, so this compares the exact set: a seventh key
        // or a missing one fails.
        QCOMPARE(body.keys(), (QStringList {"email", "first_name", "is_vip", "job_title", "last_name", "phone"}));
        // The cleared e-mail is sent as an empty string, not left out, and the fields that were
        // not touched go along with their old values.
        QCOMPARE(test::compactJson(body),
            QStringLiteral(R"({"email":"","first_name":"Andrés Felipe","is_vip":true,"job_title":"Gerente","last_name":"Villalobos","phone":"+525598761234"})"));
        QTRY_VERIFY(!openDialog<EditCrmContactDialog>());
        QTRY_COMPARE(m_fixture.snacks(), QStringList {"Contacto actualizado"});
        // The saved values must also reach the selected record, since the detail view takes its
        // contact from there.
        const auto selected = m_fixture.container->read(selectedCrmContactProvider);
        QCOMPARE(selected->firstName, QStringLiteral("Andrés Felipe"));
        // What the dialog does not edit survives.
        QCOMPARE(selected->company, QStringLiteral("Ferretería Sol"));
        QCOMPARE(selected->lifetimeValue, 12345.0);
        QCOMPARE(selected->isFavorite, false);
        // The emptied field shows a dash and its copy button is disabled, as there is nothing left
        // to copy.
        QTRY_COMPARE(lineValue(view, "emailLine"), QStringLiteral("—"));
        QVERIFY(!view->findChild<QPushButton *>(QStringLiteral("crmCopyEmail"))->isEnabled());
        QVERIFY(view->findChild<QLabel *>(QStringLiteral("vipBadge")));
    }

    void failedSaveKeepsTheDialogAndWhatWasTyped()
    {
        // Replaces the demo route before the dialog opens, so the first save fails.
        m_fixture.standIn->on("PUT", "/api/v1/crm/contacts/:id").status(500).json(QJsonObject {{"message", "boom"}});
        CrmContactDetailView *view = openDetail(QStringLiteral("crm-1"));
        view->editShown();
        EditCrmContactDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog<EditCrmContactDialog>()));
        dialog->lastNameField()->setText(QStringLiteral("Hernández de Ortiz"));
        dialog->phoneField()->setText(QStringLiteral("+525500000000"));
        dialog->saveButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialog->failureText(), QStringLiteral("No se pudo actualizar el contacto"), 15000);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->lastNameField()->text(), QStringLiteral("Hernández de Ortiz"));
        QCOMPARE(dialog->phoneField()->text(), QStringLiteral("+525500000000"));
        // The button has to be usable again after the failure, because the second attempt below
        // goes through this same dialog.
        QVERIFY(dialog->saveButton()->isEnabled());
        QCOMPARE(m_fixture.snacks(), QStringList {"No se pudo actualizar el contacto"});
        // The selected record is changed only after the server accepts the save, so it still holds
        // the old last name here.
        QCOMPARE(m_fixture.container->read(selectedCrmContactProvider)->lastName, QStringLiteral("Hernández Ortiz"));

        // Once the platform takes it, the same typed values are saved and the dialog closes.
        m_fixture.standIn->on("PUT", "/api/v1/crm/contacts/:id").json(QJsonObject {{"success", true}});
        dialog->saveButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!openDialog<EditCrmContactDialog>(), 15000);
        const auto bodies = m_fixture.bodiesTo("PUT", "/api/v1/crm/contacts/crm-1");
        QCOMPARE(bodies.size(), 2);
        // Equal bodies show that the second attempt sent what was typed before the failure, with
        // nothing reset in between.
        QCOMPARE(bodies.at(0), bodies.at(1));
        QCOMPARE(m_fixture.container->read(selectedCrmContactProvider)->lastName, QStringLiteral("Hernández de Ortiz"));
        QTRY_COMPARE(lineValue(view, "phoneLine"), QStringLiteral("+525500000000"));
    }

    void blankFirstNameIsRefusedUntilTyped()
    {
        CrmContactDetailView *view = openDetail(QStringLiteral("crm-3"));
        view->editShown();
        EditCrmContactDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog<EditCrmContactDialog>()));
        dialog->firstNameField()->setText(QStringLiteral("   "));
        dialog->saveButton()->click();
        // Checked without waiting: the dialog refuses a name made only of spaces during the click
        // itself.
        QVERIFY(dialog->showsRequired());
        QVERIFY(dialog->isVisible());
        // The key is added to the three spaces already there, so the field holds some text besides
        // blanks and the mark goes away at once, before another save.
        QTest::keyClicks(dialog->firstNameField(), QStringLiteral("B"));
        QVERIFY(!dialog->showsRequired());
        dialog->reject();
        QTRY_VERIFY(!openDialog<EditCrmContactDialog>());
        // Neither the refused save nor closing the dialog may send anything.
        QCOMPARE(m_fixture.countTo("PUT", "/api/v1/crm/contacts/crm-3"), 0);
    }

    void detailButtonsFollowTheContactAndPermission()
    {
        // No phone: no call button, "—" and a disabled copy; no permission: no edit button.
        CrmContactDetailView *view = openDetail(QStringLiteral("crm-4"), {});
        QVERIFY(!view->findChild<QPushButton *>(QStringLiteral("crmCall")));
        QVERIFY(!view->findChild<QPushButton *>(QStringLiteral("crmEdit")));
        QCOMPARE(lineValue(view, "phoneLine"), QStringLiteral("—"));
        // Amounts below a thousand are written in thousands as well, so something around 900 reads
        // as 0.9.
        QCOMPARE(lineValue(view, "valueLine"), QStringLiteral("$0.9K"));
        QVERIFY(!view->findChild<QPushButton *>(QStringLiteral("crmCopyPhone"))->isEnabled());
        view->findChild<QPushButton *>(QStringLiteral("crmCopyEmail"))->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("compras@logistica-norte.mx"));
        QCOMPARE(m_fixture.snacks(), QStringList {"Copiado"});

        // Opens a second contact in the same test. This deletes the first view, so the variable is
        // reassigned. The default permission now allows editing.
        view = openDetail(QStringLiteral("crm-1"));
        // The name is shown in full beside the VIP mark, which follows it.
        auto *name = view->findChild<QLabel *>(QStringLiteral("crmName"));
        // Polled because the width is only final once the layout has run. The label must be at
        // least as wide as the full name in its own font, otherwise the name would be cut.
        QTRY_VERIFY(name->width() >= name->fontMetrics().horizontalAdvance(QStringLiteral("Lucía Hernández Ortiz")));
        // x + width - 1 is the last pixel column of the name. With x 20 and width 150 that is 169,
        // so the badge has to start at 170 or later.
        QVERIFY(view->findChild<QLabel *>(QStringLiteral("vipBadge"))->x() > name->x() + name->width() - 1);
        view->findChild<QPushButton *>(QStringLiteral("crmCall"))->click();
        QTRY_COMPARE(m_fixture.engine->dialled, QStringList {"+525511223344"});
        view->findChild<QPushButton *>(QStringLiteral("crmCopyPhone"))->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("+525511223344"));
        test::snapshot(m_fixture.host.get(), QStringLiteral("crm/detail-light-es"));
        AppTheme::apply(AppBrightness::dark);
        // Looked up again after the theme change instead of being kept from before, and waited
        // for, so the picture is taken with the button in place.
        QTRY_VERIFY(view->findChild<QPushButton *>(QStringLiteral("crmEdit")));
        test::snapshot(m_fixture.host.get(), QStringLiteral("crm/detail-dark-es"));
        AppTheme::apply(AppBrightness::light);
    }

    void contactsSectionShowsTheCrmSide()
    {
        auto &container = m_fixture.makeContainer(CrmopsFixture::agent({"crm_contact:update"}));
        // Set before the two panes are built, so they start on the CRM side.
        container.set(contactsCrmModeProvider, true);
        auto *host = new QWidget();
        auto *row = new QHBoxLayout(host);
        auto *center = new ContactsCenter(host);
        auto *detail = new ContactsDetail(host);
        row->addWidget(center);
        row->addWidget(detail, 1);
        // Hands the hand-made host to the fixture. The fixture's own show() holds a single view,
        // but this test needs two side by side; stop() then deletes this host ahead of the scope,
        // as in the other tests.
        m_fixture.host.reset(host);
        host->resize(1000, 620);
        host->show();
        // The directory accessor gives null while the CRM side is not shown, so the test waits for
        // it before using the model.
        QTRY_VERIFY(center->crmDirectory());
        QTRY_COMPARE_WITH_TIMEOUT(center->crmDirectory()->model()->rowCount(), 5, 15000);
        // The two panes have no direct link in this test. The click stores the selected contact,
        // and the detail pane shows it with an edit button because the user may update contacts.
        clickRowPart(center->crmDirectory(), QStringLiteral("crm-1"), nullptr);
        QTRY_VERIFY(detail->findChild<QPushButton *>(QStringLiteral("crmEdit")));
        test::snapshot(host, QStringLiteral("crm/section-light-es"));
        // Leaving the CRM side drops its search, so it starts empty next time.
        center->crmDirectory()->searchField()->setText(QStringLiteral("lu"));
        container.set(contactsCrmModeProvider, false);
        // Leaving the mode removes the directory, so a pointer to it must not be kept across the
        // switch; the test asks the center for it each time.
        QTRY_VERIFY(!center->crmDirectory());
        container.set(contactsCrmModeProvider, true);
        QTRY_VERIFY(center->crmDirectory());
        // The query lives in a provider and could outlast the removed directory. An empty value
        // here shows that "lu" was cleared as well, not just the box that displayed it.
        QCOMPARE(container.read(crmDirectoryQueryProvider), QString());
    }
};

// Supplies main() and the application object. The .moc include below belongs to it, because the
// test class with Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(TestCrmDirectory)
#include "tst_crm_directory.moc"
