#include <QTest>
#include <QJsonObject>
#include <QJsonValue>

#include "contacts_fixture.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "data/providers/shell_selections.h"
#include "shared/snack_bar.h"
#include "features/contacts/contacts_detail.h"
#include "features/contacts/contacts_providers.h"
#include "shared/detail_widgets.h"
#include "shared/state_views.h"
#include "support/widget_snapshot.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace tervanis;
using tervanis::test::ContactsFixture;

// Lets a session that may be absent serve as a column of a data table, since QTest moves column
// values through the meta-type system. The macro specialises a Qt template, so it has to stand
// outside any namespace.
Q_DECLARE_METATYPE(std::optional<tervanis::Session>)

namespace {

// Takes in labels at any depth below root but skips hidden ones, so a text that the pane has built
// and then hidden does not count as shown. Visibility is judged relative to root, so root itself
// need not be on screen.
QStringList labelTexts(QWidget *root)
{
    QStringList texts;
    for (auto *label : root->findChildren<QLabel *>()) {
        if (label->isVisibleTo(root)) {
            texts << label->text();
        }
    }
    return texts;
}

// Bars are counted whether visible or not: one that is still in the host's tree is found here. A
// host without bars gives an empty list.
QStringList snackTexts(QWidget *host)
{
    QStringList texts;
    for (auto *snack : host->findChildren<SnackBar *>()) {
        texts << snack->text();
    }
    return texts;
}

} // namespace

class TestContactsDetail : public QObject
{
    Q_OBJECT

    ContactsFixture m_fixture;
    // Created before the host and released after it, so the scope is in place for the whole life
    // of the widgets.
    std::unique_ptr<kit::ProviderScope> m_scope;
    std::unique_ptr<QWidget> m_host; // stands for the window: snack bars show over it
    // Owned by m_host through the Qt parent, so it dangles once the host is gone and has to be
    // cleared along with it.
    ContactsDetail *m_view = nullptr;

    // The order matters: container, selection and scope exist before the view is constructed, so
    // its first build already sees the chosen contact and session. An empty selected means that no
    // contact is chosen; without a second argument the user is a supervisor.
    ContactsDetail *open(
        std::optional<QString> selected, std::optional<Session> session = ContactsFixture::supervisor())
    {
        auto &container = m_fixture.makeContainer(std::move(session));
        container.set(selectedContactProvider, selected);
        m_scope = std::make_unique<kit::ProviderScope>(container);
        m_host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_host.get());
        m_view = new ContactsDetail(m_host.get());
        layout->addWidget(m_view);
        m_host->resize(560, 760);
        m_host->show();
        return m_view;
    }
    // Helpers that return a widget wait with qWaitFor; the callers check the result.
    QWidget *waitForCard()
    {
        // Looked up again on each poll, so a card that the pane replaces meanwhile is not held
        // through an old pointer.
        QWidget *card = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                card = m_view->findChild<QWidget *>(QStringLiteral("contactCard"));
                return card && card->isVisible();
            },
            15000);
        // Checked once more because a timeout can leave a hidden card in the variable; callers
        // then get null and their QVERIFY reports it.
        return card && card->isVisible() ? card : nullptr;
    }
    // Waits for the card first: before it exists there is no loading marker either, so waiting
    // only for the marker to vanish would succeed at once. The card is then looked up afresh
    // instead of reusing the earlier pointer. Null means that one of the two waits ran out.
    QWidget *waitForSettledCard()
    {
        if (!waitForCard()) {
            return nullptr;
        }
        (void)QTest::qWaitFor([&] { return !m_view->findChild<QWidget *>(QStringLiteral("crmCardLoading")); }, 15000);
        return m_view->findChild<QWidget *>(QStringLiteral("crmCardLoading"))
            ? nullptr
            : m_view->findChild<QWidget *>(QStringLiteral("contactCard"));
    }
    // Waits until the button exists, visible or not. Tests call it once to verify and again to
    // click, so the click goes to the button that is in the pane at that moment.
    QPushButton *spyButton(const char *name)
    {
        QPushButton *button = nullptr;
        (void)QTest::qWaitFor(
            [&] { return (button = m_view->findChild<QPushButton *>(QLatin1String(name))) != nullptr; }, 15000);
        return button;
    }

private slots:
    // Runs once before all tests. Fonts and theme apply to the whole application, so they are set
    // before the first widget is built.
    void initTestCase()
    {
        registerAppFonts();
        AppTheme::apply(AppBrightness::light);
    }
    // A failure here makes QTest skip the test function, so no test runs on a fixture that did not
    // start.
    void init() { QVERIFY(m_fixture.start()); }
    // Runs after each test function and each data row, also after a failed one. The host goes
    // first, taking the view with it while the scope and container still exist; the fixture that
    // holds the container and the server stops last.
    void cleanup()
    {
        m_host.reset();
        m_view = nullptr;
        m_scope.reset();
        m_fixture.stop();
    }

    // Two different ways to have nothing to show: no selection at all, and a selection that
    // matches nobody in the loaded directory. Both must end in the same empty state.
    void emptyStateWithoutASelectedContact_data()
    {
        QTest::addColumn<std::optional<QString>>("selected");
        QTest::newRow("nothing selected") << std::optional<QString>();
        QTest::newRow("an id no longer in the directory") << std::optional<QString>(QStringLiteral("ext-gone"));
    }
    void emptyStateWithoutASelectedContact()
    {
        QFETCH(std::optional<QString>, selected);
        open(selected);
        auto *empty = m_view->findChild<EmptyDetail *>(QStringLiteral("contactsDetailEmpty"));
        // Wait for the directory, so "not in the list" is not just "no list yet".
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture.standIn->requestsTo("/api/v1/pbx/extensions").isEmpty(), 15000);
        // Runs the events already pending, so the pane has had a turn to react before its state is
        // checked.
        QTest::qWait(0);
        QTRY_VERIFY(empty->isVisible());
        const QStringList texts = labelTexts(empty);
        QVERIFY(texts.contains(QStringLiteral("Selecciona un contacto")));
        QVERIFY(texts.contains(QStringLiteral("Elige a alguien de la lista para ver su ficha CRM completa.")));
        QVERIFY(!m_view->findChild<QWidget *>(QStringLiteral("contactCard")));
    }

    void showsTheCrmCardOfTheNumber()
    {
        open(QStringLiteral("ext-ana"));
        QWidget *card = waitForSettledCard();
        QVERIFY(card);
        // The badge is polled first because it comes with the CRM answer; the texts are collected
        // once after that and compared without further waiting.
        QTRY_VERIFY(labelTexts(card).contains(QStringLiteral("CLIENTE · VIP")));
        const QStringList texts = labelTexts(card);
        QVERIFY(texts.contains(QStringLiteral("Ana María López")));
        QVERIFY(texts.contains(QStringLiteral("CDMX Centro")));
        QVERIFY(texts.contains(QStringLiteral("$12.5K")));
        QVERIFY(texts.contains(QStringLiteral("ana@cliente.mx")));
        QVERIFY(texts.contains(QStringLiteral("+525512340201")));
        QVERIFY(texts.contains(QStringLiteral("201")));
        QVERIFY(texts.contains(QStringLiteral("Disponible")));
        QVERIFY(texts.contains(QStringLiteral("CRM sincronizado · Brevalt Nubrix")));
        const auto tiles = card->findChildren<KpiTile *>();
        QCOMPARE(tiles.size(), 4);
        // The text list above only proves that the amount is somewhere on the card; this pins it
        // to the first of the four tiles. The second tile shows a dash in place of a value.
        QCOMPARE(tiles.at(0)->valueLabel()->text(), QStringLiteral("$12.5K"));
        QCOMPARE(tiles.at(1)->valueLabel()->text(), QStringLiteral("—"));
        QVERIFY(!texts.contains(QStringLiteral("Sin ficha CRM para este número.")));
        // Not on a call: no supervision even for a supervisor.
        QVERIFY(!m_view->findChild<QWidget *>(QStringLiteral("supervisorPanel")));
        // The number must arrive whole, with its leading plus, which a query string can turn into
        // a space if it is not encoded. Only the last lookup is compared, so earlier ones do no
        // harm.
        QCOMPARE(m_fixture.standIn->requestsTo("/api/v1/crm/contacts/by-phone").last().queryValue("phone"),
            QStringLiteral("+525512340201"));
        test::snapshot(m_host.get(), QStringLiteral("contacts/detail-card-es"));
    }

    // When the lookup finds no record, the card still appears with what the directory knows, such
    // as the extension, but without an e-mail line or value tiles.
    void aNumberWithoutCrmContact()
    {
        open(QStringLiteral("ext-carla"));
        QWidget *card = waitForSettledCard();
        QVERIFY(card);
        QTRY_VERIFY(labelTexts(card).contains(QStringLiteral("Sin ficha CRM para este número.")));
        const QStringList texts = labelTexts(card);
        QVERIFY(texts.contains(QStringLiteral("CONTACTO")));
        QVERIFY(texts.contains(QStringLiteral("Extensión")));
        QVERIFY(!texts.contains(QStringLiteral("Correo")));
        QVERIFY(card->findChildren<KpiTile *>().isEmpty());
    }

    void presenceLabels_data()
    {
        QTest::addColumn<QString>("presence");
        QTest::addColumn<QString>("spanish");
        QTest::addColumn<QString>("english");
        QTest::newRow("available") << "available"
                                   << "Disponible"
                                   << "Available";
        QTest::newRow("busy") << "busy"
                              << "En llamada"
                              << "On a call";
        QTest::newRow("paused") << "paused"
                                << "En pausa"
                                << "Paused";
        // Any value outside the known three falls back to the offline label; "wrap_up" stands for
        // that whole group.
        QTest::newRow("anything else") << "wrap_up"
                                       << "Desconectado"
                                       << "Offline";
    }
    // The label is worked out from the locale in force at the moment of the call, so both
    // languages can be checked one after the other without opening a pane.
    void presenceLabels()
    {
        QFETCH(QString, presence);
        QFETCH(QString, spanish);
        QFETCH(QString, english);
        AppLocalizations::setLocale(QLocale(QStringLiteral("es")));
        QCOMPARE(ContactsDetail::presenceLabel(presence), spanish);
        AppLocalizations::setLocale(QLocale(QStringLiteral("en")));
        QCOMPARE(ContactsDetail::presenceLabel(presence), english);
        // The locale is shared by the whole program and the other tests compare Spanish texts, so
        // it is put back.
        AppLocalizations::setLocale(QLocale(QStringLiteral("es")));
    }

    // The panel needs two things at once: a user who may monitor, by permission or by an admin
    // role, and a colleague who is on a call. The rows break one condition at a time.
    void supervisionCardOnlyForSupervisorsOfABusyColleague_data()
    {
        QTest::addColumn<std::optional<Session>>("session");
        QTest::addColumn<QString>("contact");
        QTest::addColumn<bool>("shown");
        QTest::newRow("monitor permission, colleague on a call")
            << std::optional<Session>(ContactsFixture::supervisor()) << "ext-bruno" << true;
        // The empty permission list makes sure that only the role can open the panel.
        QTest::newRow("admin without the permission")
            << std::optional<Session>(ContactsFixture::supervisor("admin", {})) << "ext-bruno" << true;
        QTest::newRow("superadmin") << std::optional<Session>(ContactsFixture::supervisor("superadmin", {}))
                                    << "ext-bruno" << true;
        QTest::newRow("agent without the permission")
            << std::optional<Session>(ContactsFixture::supervisor("agent", {QStringLiteral("call:make")}))
            << "ext-bruno" << false;
        QTest::newRow("colleague available")
            << std::optional<Session>(ContactsFixture::supervisor()) << "ext-ana" << false;
        QTest::newRow("colleague offline")
            << std::optional<Session>(ContactsFixture::supervisor()) << "ext-ulises" << false;
        // The card itself must still appear without a session; only the supervision panel is
        // withheld.
        QTest::newRow("nobody signed in") << std::optional<Session>() << "ext-bruno" << false;
    }
    void supervisionCardOnlyForSupervisorsOfABusyColleague()
    {
        QFETCH(std::optional<Session>, session);
        QFETCH(QString, contact);
        QFETCH(bool, shown);
        open(contact, session);
        // The panel is judged on a finished card. On a pane that is still loading, its absence
        // would prove nothing.
        QVERIFY(waitForSettledCard());
        QCOMPARE(m_view->findChild<QWidget *>(QStringLiteral("supervisorPanel")) != nullptr, shown);
    }

    // Each mode is a pair of flags: listening sends both as false, whispering and barging set
    // exactly one.
    void listenInRequests_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("whisper");
        QTest::addColumn<bool>("barge");
        QTest::addColumn<QString>("message");
        QTest::newRow("listen") << "spy-listen" << false << false
                                << "Escuchar: llamando a tu teléfono para engancharte a Bruno Díaz…";
        QTest::newRow("whisper") << "spy-whisper" << true << false
                                 << "Susurrar: llamando a tu teléfono para engancharte a Bruno Díaz…";
        QTest::newRow("barge") << "spy-barge" << false << true
                               << "Irrumpir: llamando a tu teléfono para engancharte a Bruno Díaz…";
    }
    void listenInRequests()
    {
        QFETCH(QString, button);
        QFETCH(bool, whisper);
        QFETCH(bool, barge);
        QFETCH(QString, message);
        open(QStringLiteral("ext-bruno"));
        // The supervision text is read as soon as the card is visible, without waiting for the CRM
        // part to load.
        QWidget *card = waitForCard();
        QVERIFY(card);
        QVERIFY(labelTexts(card).contains(QStringLiteral("Bruno Díaz está en llamada. Engánchate desde tu teléfono:")));
        test::snapshot(m_host.get(), QStringLiteral("contacts/detail-supervision-es"));
        // The pointer from qPrintable lives only to the end of the full expression, which is long
        // enough because spyButton does all its waiting inside the call.
        QVERIFY(spyButton(qPrintable(button)));
        QTest::mouseClick(spyButton(qPrintable(button)), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.standIn->requestsTo("/api/v1/pbx/ami/spy").size(), 1, 15000);
        const auto request = m_fixture.standIn->requestsTo("/api/v1/pbx/ami/spy").first();
        const QJsonObject body = request.json().toObject();
        // The request names two ends: 2001 is the signed-in user's own extension, the phone that
        // will ring, and 202 is the extension of the colleague being listened to.
        QCOMPARE(body.value("spy_extension").toString(), QStringLiteral("2001"));
        QCOMPARE(body.value("target_extension").toString(), QStringLiteral("202"));
        // Compared as JSON values on purpose. With toBool() a missing key would also read as
        // false, so the "listen" row would pass without the flags being sent.
        QCOMPARE(body.value("whisper"), QJsonValue(whisper));
        QCOMPARE(body.value("barge"), QJsonValue(barge));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-contacts"));
        QTRY_VERIFY_WITH_TIMEOUT(snackTexts(m_host.get()).contains(message), 15000);
    }

    void listenInRingsTheCallerIdNumberWhenSet()
    {
        Session session = ContactsFixture::supervisor();
        // This writes through the session's own extension, so the session from the fixture has to
        // have one. The number set here must win over the plain extension, 2001 in the test above.
        session.extension->callerIdNumber = QStringLiteral("+525500002001");
        open(QStringLiteral("ext-bruno"), session);
        QVERIFY(spyButton("spy-listen"));
        QTest::mouseClick(spyButton("spy-listen"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.standIn->requestsTo("/api/v1/pbx/ami/spy").size(), 1, 15000);
        QCOMPARE(m_fixture.standIn->requestsTo("/api/v1/pbx/ami/spy").first().json().toObject().value("spy_extension"),
            QJsonValue(QStringLiteral("+525500002001")));
    }

    void listenInWithoutOwnExtension()
    {
        // The last argument leaves the session without an extension of its own. The buttons are
        // still offered; the missing phone is reported only on the press.
        open(QStringLiteral("ext-bruno"), ContactsFixture::supervisor("supervisor", {"call:monitor"}, false));
        QVERIFY(spyButton("spy-listen"));
        QTest::mouseClick(spyButton("spy-listen"), Qt::LeftButton);
        QTRY_VERIFY(
            snackTexts(m_host.get()).contains(QStringLiteral("No tienes una extensión para recibir la supervisión.")));
        // An absence cannot be polled for, so this gives a request sent by mistake time to reach
        // the server before the count is checked.
        QTest::qWait(200);
        QVERIFY(m_fixture.standIn->requestsTo("/api/v1/pbx/ami/spy").isEmpty());
    }

    // A refusal and a server failure lead to the same message, so the pane need not tell the
    // statuses apart.
    void listenInRefused_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("forbidden") << 403;
        QTest::newRow("server error") << 500;
    }
    void listenInRefused()
    {
        QFETCH(int, status);
        // Set before the pane opens, so the first press already meets the failing route.
        m_fixture.standIn->on("POST", "/api/v1/pbx/ami/spy").status(status).json(QJsonObject {{"message", "no"}});
        open(QStringLiteral("ext-bruno"));
        QVERIFY(spyButton("spy-barge"));
        QTest::mouseClick(spyButton("spy-barge"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            snackTexts(m_host.get()).contains(QStringLiteral("No se pudo iniciar la supervisión.")), 15000);
        // Joined into one string because contains() on the list matches only whole entries, while
        // the success message also carries the mode and the colleague's name around this phrase.
        QVERIFY(!snackTexts(m_host.get()).join(u'|').contains(QStringLiteral("llamando a tu teléfono")));
        // The buttons stay usable: a second press sends a second request.
        QVERIFY(spyButton("spy-barge"));
        QTest::mouseClick(spyButton("spy-barge"), Qt::LeftButton);
        // The count includes the first press, so 2 means exactly one more request.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.standIn->requestsTo("/api/v1/pbx/ami/spy").size(), 2, 15000);
    }

    void noMessageWhenThePaneClosedBeforeTheAnswer()
    {
        // The 400 ms delay keeps the answer on its way while the pane is deleted right after the
        // click.
        m_fixture.standIn->on("POST", "/api/v1/pbx/ami/spy")
            .delay(std::chrono::milliseconds(400))
            .json(QJsonObject {{"success", true}});
        open(QStringLiteral("ext-bruno"));
        QVERIFY(spyButton("spy-whisper"));
        QTest::mouseClick(spyButton("spy-whisper"), Qt::LeftButton);
        delete m_view;
        m_view = nullptr;
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.standIn->requestsTo("/api/v1/pbx/ami/spy").size(), 1, 15000);
        // Nothing to wait for but the answer arriving and being dropped.
        QTest::qWait(1500);
        // The host outlives the pane, so a message raised by the late answer would be found here.
        // The 1500 ms wait is well beyond the 400 ms delay.
        QVERIFY(snackTexts(m_host.get()).isEmpty());
    }

    void theSupervisionCardFollowsThePolledPresence()
    {
        open(QStringLiteral("ext-bruno"));
        // Proves that the panel was there to begin with; otherwise its absence further down would
        // mean nothing.
        QVERIFY(spyButton("spy-listen"));
        // Changes the directory data behind the open pane: the second entry, Bruno, goes from
        // being on a call to merely registered. The test does nothing more, so the pane must pick
        // this up by asking again, drop the panel and show the available label.
        m_fixture.extensions[1] = test::extensionJson("ext-bruno", "202", "Bruno Díaz", "Registered", "+525598765432");
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->findChild<QWidget *>(QStringLiteral("supervisorPanel")), 15000);
        QTRY_VERIFY(labelTexts(m_view).contains(QStringLiteral("Disponible")));
    }

    void theHeroCallDialsTheContact()
    {
        open(QStringLiteral("ext-ana"));
        QVERIFY(waitForCard());
        QPushButton *call = nullptr;
        // The assignment sits inside the polled condition, so call holds the button found by the
        // last attempt.
        QTRY_VERIFY((call = m_view->findChild<QPushButton *>(QStringLiteral("heroCall"))) != nullptr);
        QTest::mouseClick(call, Qt::LeftButton);
        // The whole list is compared, so one press must dial exactly once. The button beside the
        // phone number then adds a second call.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.engine->dialled, QStringList {QStringLiteral("+525512340201")}, 10000);
        QTest::mouseClick(m_view->findChild<QPushButton *>(QStringLiteral("phoneCall")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.engine->dialled.size(), 2, 10000);
    }

    // CRM mode hides the ordinary card instead of destroying it: the card must still be found,
    // only not visible, and it comes back when the mode is switched off.
    void crmModeReplacesThePane()
    {
        open(QStringLiteral("ext-ana"));
        QVERIFY(waitForCard());
        m_fixture.container->set(contactsCrmModeProvider, true);
        QTRY_VERIFY(m_view->findChild<QWidget *>(QStringLiteral("crmContactDetail"))
            && m_view->findChild<QWidget *>(QStringLiteral("crmContactDetail"))->isVisible());
        QVERIFY(!m_view->findChild<QWidget *>(QStringLiteral("contactCard"))->isVisible());
        m_fixture.container->set(contactsCrmModeProvider, false);
        QVERIFY(waitForCard());
    }
};

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestContactsDetail)
#include "tst_contacts_detail.moc"
