/*
 * Opens the detail of one recent call inside a host widget and checks what it shows and what its
 * actions send. open() writes the selected id into the container before the view is built, and
 * waitForCard() waits until the calls have loaded. An action test then clicks a button, answers
 * the prompt if there is one, and waits for the notice over the host. The recorded requests, or
 * the numbers dialled on the fake engine, are looked at after that notice where one is expected,
 * because by then the work behind it is done.
 */
#include <QTest>
#include <QJsonObject>

#include "recents_fixture.h"
#include "data/providers/call_providers.h"
#include "data/providers/shell_selections.h"
#include "features/recents/omni_history.h"
#include "features/recents/recent_call_actions.h"
#include "features/recents/recents_detail.h"
#include "features/recents/recents_state.h"
#include "shared/detail_widgets.h"
#include "shared/snack_bar.h"
#include "shared/state_views.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <ctime>

using namespace tervanis;
using tervanis::test::RecentsFixture;

// The permissions table keeps an optional session in a column, so the type is made known to Qt's
// meta-type system. The macro has to stand outside any namespace and ahead of its use.
Q_DECLARE_METATYPE(std::optional<tervanis::Session>)

namespace {

// Searches the whole tree below the host. Tests that expect a later notice read value(0), which is
// an empty text while there is none.
QStringList snackTexts(QWidget *host)
{
    QStringList texts;
    for (auto *snack : host->findChildren<SnackBar *>()) {
        texts << snack->text();
    }
    return texts;
}

// Visibility is judged relative to root, so a label hidden inside it is left out whether or not
// root itself is on screen.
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

} // namespace

class TestRecentsDetail : public QObject
{
    Q_OBJECT

    RecentsFixture m_fixture;
    std::unique_ptr<kit::ProviderScope> m_scope;
    std::unique_ptr<QWidget> m_host; // stands for the window: notices show over it

    QWidget *open(const QString &selected, std::optional<Session> session = RecentsFixture::agent())
    {
        auto &container = m_fixture.makeContainer(std::move(session));
        // Written before the view exists, so the first build already has its selection; an id that
        // matches no call leads to the empty page.
        container.set(selectedRecentProvider, std::optional<QString>(selected));
        m_scope = std::make_unique<kit::ProviderScope>(container);
        m_host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_host.get());
        // The host is the parent and deletes the detail, so resetting m_host is enough to take the
        // view down.
        layout->addWidget(new RecentsDetail(m_host.get()));
        m_host->resize(560, 900);
        m_host->show();
        return m_host.get();
    }

    // The card appears once the calls are loaded, so it is looked up anew at each poll. The result
    // is null after 15 seconds without a visible card; tests check it before they touch a button.
    QWidget *waitForCard()
    {
        QWidget *card = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                card = m_host->findChild<QWidget *>(QStringLiteral("recentCard"));
                return card && card->isVisible();
            },
            15000);
        return card && card->isVisible() ? card : nullptr;
    }

    QPushButton *button(const QString &name) const { return m_host->findChild<QPushButton *>(name); }

    // The click that opens a prompt returns while the prompt is still open, which is what allows a
    // test to look for it and answer it afterwards.
    QDialog *waitForPrompt()
    {
        QDialog *dialog = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                dialog = m_host->findChild<QDialog *>(QStringLiteral("promptText"));
                return dialog && dialog->isVisible();
            },
            5000);
        return dialog;
    }

    // Types into the open prompt and presses "Aceptar"; the prompt's initial text is returned.
    QString answerPrompt(const QString &text)
    {
        QDialog *dialog = waitForPrompt();
        if (!dialog) {
            // A text no prompt starts with, so a comparison of the initial text fails with a
            // readable value.
            return QStringLiteral("<no prompt>");
        }
        QString initial;
        // One-line and multi-line prompts give their field the same name; the type decides which
        // of the two is there.
        if (auto *line = dialog->findChild<QLineEdit *>(QStringLiteral("promptField"))) {
            initial = line->text();
            line->setText(text);
        } else if (auto *area = dialog->findChild<QPlainTextEdit *>(QStringLiteral("promptField"))) {
            initial = area->toPlainText();
            area->setPlainText(text);
        }
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("promptOk")), Qt::LeftButton);
        return initial;
    }

private slots:
    void initTestCase()
    {
        qputenv("TZ", "America/Mexico_City");
        tzset();
    }

    void init() { QVERIFY(m_fixture.start()); }

    void cleanup()
    {
        m_host.reset();
        // The scope goes after the widgets and before the fixture, which holds the container.
        m_scope.reset();
        m_fixture.stop();
    }

    void actionsFollowPermissions_data()
    {
        QTest::addColumn<std::optional<Session>>("session");
        QTest::addColumn<QStringList>("buttons");
        // sms_menu:view opens the SMS button, callback:view the call-back, and crm_contact:create
        // both the contact and the note.
        QTest::newRow("all four") << std::optional<Session>(RecentsFixture::agent())
                                  << QStringList {"actionSms", "actionAddContact", "actionAddNote",
                                         "actionScheduleCallback"};
        QTest::newRow("none") << std::optional<Session>(RecentsFixture::agent({})) << QStringList {};
        Session smsChannel = RecentsFixture::agent({});
        // The SMS button has a second way in: the channel code is enough without the menu
        // permission.
        smsChannel.channelCodes = QStringList {QStringLiteral("sms")};
        QTest::newRow("sms channel without the menu") << std::optional<Session>(smsChannel) << QStringList {"actionSms"};
        QTest::newRow("crm only") << std::optional<Session>(RecentsFixture::agent({"crm_contact:create"}))
                                  << QStringList {"actionAddContact", "actionAddNote"};
        QTest::newRow("call-backs only") << std::optional<Session>(RecentsFixture::agent({"callback:view"}))
                                         << QStringList {"actionScheduleCallback"};
        // The role alone opens everything here, as the permission list is empty.
        QTest::newRow("administrator") << std::optional<Session>(RecentsFixture::agent({}, "admin"))
                                       << QStringList {"actionSms", "actionAddContact", "actionAddNote",
                                              "actionScheduleCallback"};
        QTest::newRow("no session") << std::optional<Session>() << QStringList {};
    }
    void actionsFollowPermissions()
    {
        QFETCH(std::optional<Session>, session);
        QFETCH(QStringList, buttons);
        open(QStringLiteral("c1"), session);
        QVERIFY(waitForCard());
        QStringList shown;
        // A button that is not allowed must not exist, not merely be hidden. The names are tried
        // in this order, so the expected lists have to keep it.
        for (const char *name : {"actionSms", "actionAddContact", "actionAddNote", "actionScheduleCallback"}) {
            if (button(QLatin1String(name))) {
                shown << QLatin1String(name);
            }
        }
        QCOMPARE(shown, buttons);
    }

    // The hero, and the calls with the same name (not the same number) in the list's order.
    void heroAndHistoryByName()
    {
        open(QStringLiteral("c1"));
        QWidget *card = waitForCard();
        QVERIFY(card);
        // Only labels of the hero are collected, so the same number or duration in the history
        // below cannot satisfy the check.
        const QStringList hero = labelTexts(card->findChild<QWidget *>(QStringLiteral("recentHero")));
        QVERIFY2(hero.contains("Carla Méndez") && hero.contains("+525598765432") && hero.contains("ENTRANTE · 2:05"),
            qPrintable(hero.join('|')));
        QVERIFY(button(QStringLiteral("heroCall"))->isEnabled());
        const QStringList history = labelTexts(card->findChild<QWidget *>(QStringLiteral("recentHistory")));
        // c1 with 125 s and c5 with 61 s share the name Carla Méndez but have different numbers.
        // The call being shown is itself part of the list.
        QCOMPARE(history.filter(QRegularExpression("^Entrante")),
            (QStringList {"Entrante · 2:05", "Entrante · 1:01"}));
        QVERIFY(history.contains("15/03 08:30"));
        // c5 has a start without a zone and keeps its 10:00, while the 14:30Z of c1 moves to
        // 08:30.
        QVERIFY(history.contains("13/03 10:00"));
        QVERIFY(!history.join('|').contains("Saliente"));
    }

    void missedCallWithoutNumber()
    {
        open(QStringLiteral("c4"));
        QWidget *card = waitForCard();
        QVERIFY(card);
        const QStringList hero = labelTexts(card->findChild<QWidget *>(QStringLiteral("recentHero")));
        // c4 was busy, which counts as missed, and has neither a name nor a number, so a
        // placeholder takes their place.
        QVERIFY2(hero.contains("PERDIDA") && hero.contains("Número desconocido"), qPrintable(hero.join('|')));
        QVERIFY(!button(QStringLiteral("heroCall"))->isEnabled());
        QVERIFY(labelTexts(card->findChild<QWidget *>(QStringLiteral("recentHistory"))).contains("Perdida"));

        QTest::mouseClick(button(QStringLiteral("actionSms")), Qt::LeftButton);
        // The SMS action gives up before asking for a text, which the missing prompt confirms.
        QTRY_COMPARE(snackTexts(m_host.get()), QStringList {"Sin número para enviar SMS"});
        QVERIFY(!m_host->findChild<QDialog *>(QStringLiteral("promptText")));

        QTest::mouseClick(button(QStringLiteral("actionAddNote")), Qt::LeftButton);
        // The note action does open its prompt first and reports the missing number only after the
        // text is given.
        answerPrompt(QStringLiteral("Volver a llamar"));
        QTRY_COMPARE(snackTexts(m_host.get()).value(0), QString("No se pudo asociar la nota a un contacto"));
        // Without a number there is nothing to look up or create, so no request may reach any CRM
        // path, not even the look-up.
        for (const auto &request : m_fixture.standIn->requests()) {
            QVERIFY2(!request.path.startsWith(QLatin1String("/api/v1/crm")), qPrintable(request.path));
        }
    }

    void addContactSplitsTheName_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QJsonObject>("body");
        // Blanks at the ends and runs of blanks in between are dropped; the first word becomes
        // first_name and the rest, "María López", last_name.
        QTest::newRow("three words") << "c1" << "Carla Méndez" << "  Ana   María López "
                                     << QJsonObject {{"first_name", "Ana"}, {"phone", "+525598765432"},
                                            {"last_name", "María López"}};
        // With a single word the body has no last_name key at all. The whole object is compared,
        // so an empty one would fail.
        QTest::newRow("one word") << "c1" << "Carla Méndez" << "Carla"
                                  << QJsonObject {{"first_name", "Carla"}, {"phone", "+525598765432"}};
        // c3 has no name and is listed under its number; the prompt then starts empty instead of
        // offering digits as a name.
        QTest::newRow("number as name starts empty")
            << "c3" << "" << "Pedro" << QJsonObject {{"first_name", "Pedro"}, {"phone", "+525533334444"}};
    }
    void addContactSplitsTheName()
    {
        QFETCH(QString, call);
        QFETCH(QString, initial);
        QFETCH(QString, typed);
        QFETCH(QJsonObject, body);
        open(call);
        QVERIFY(waitForCard());
        QTest::mouseClick(button(QStringLiteral("actionAddContact")), Qt::LeftButton);
        // The prompt's starting text comes back from the helper, so typing and checking the
        // suggestion are one step.
        QCOMPARE(answerPrompt(typed), initial);
        QTRY_COMPARE_WITH_TIMEOUT(snackTexts(m_host.get()), QStringList {"Contacto agregado"}, 15000);
        const auto sent = m_fixture.standIn->requestsTo(QStringLiteral("/api/v1/crm/contacts"));
        // One click must send one request; a second would mean the contact is created twice.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().json().toObject(), body);
    }

    // The number keeps its "+" in the look-up; a known contact takes the note, an unknown number becomes one.
    void noteFindsOrCreatesTheContact_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QByteArray>("rawQuery");
        QTest::addColumn<int>("created");
        QTest::addColumn<QString>("contactId");
        QTest::newRow("known number") << "c1" << QByteArray("phone=%2B525598765432") << 0 << "crm-carla";
        // The look-up ends in a 404, then a contact is created, and the note takes the id from
        // that answer, crm-new.
        QTest::newRow("unknown number") << "c3" << QByteArray("phone=%2B525533334444") << 1 << "crm-new";
    }
    void noteFindsOrCreatesTheContact()
    {
        QFETCH(QString, call);
        QFETCH(QByteArray, rawQuery);
        QFETCH(int, created);
        QFETCH(QString, contactId);
        open(call);
        QVERIFY(waitForCard());
        QTest::mouseClick(button(QStringLiteral("actionAddNote")), Qt::LeftButton);
        answerPrompt(QStringLiteral("Pidió factura"));
        // The notice comes after look-up, creation if needed, and note, so all their requests are
        // recorded by now.
        QTRY_COMPARE_WITH_TIMEOUT(snackTexts(m_host.get()), QStringList {"Nota guardada en el CRM"}, 15000);
        const auto lookups = m_fixture.standIn->requestsTo(QStringLiteral("/api/v1/crm/contacts/by-phone"));
        QCOMPARE(lookups.size(), 1);
        QCOMPARE(lookups.first().rawQuery, rawQuery);
        const auto creates = m_fixture.standIn->requestsTo(QStringLiteral("/api/v1/crm/contacts"));
        // This counts requests to the exact path; the look-up at contacts/by-phone is not among
        // them, or the first row could not be 0.
        QCOMPARE(creates.size(), created);
        if (created) {
            // A name made of the number: the number is the first name.
            QCOMPARE(creates.first().json().toObject().value("first_name").toString(), QString("+525533334444"));
        }
        const auto notes = m_fixture.standIn->requestsTo(QStringLiteral("/api/v1/crm/notes"));
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes.first().json().toObject().value("contact_id").toString(), contactId);
        QCOMPARE(notes.first().json().toObject().value("content").toString(), QString("Pidió factura"));
    }

    void smsSendsTheTrimmedText()
    {
        open(QStringLiteral("c1"));
        QVERIFY(waitForCard());
        QTest::mouseClick(button(QStringLiteral("actionSms")), Qt::LeftButton);
        QDialog *prompt = waitForPrompt();
        QVERIFY(prompt);
        // The title shows the number the text will go to, before anything is typed.
        QCOMPARE(prompt->windowTitle(), QString("Enviar SMS a +525598765432"));
        answerPrompt(QStringLiteral("  Le llamo en 5 minutos \n"));
        QTRY_COMPARE_WITH_TIMEOUT(snackTexts(m_host.get()), QStringList {"SMS enviado"}, 15000);
        const auto sent = m_fixture.standIn->requestsTo(QStringLiteral("/api/v1/sms/send"));
        QCOMPARE(sent.size(), 1);
        // The blanks in front and the blank and line break at the end are gone, while those
        // between the words stay.
        QCOMPARE(sent.first().json().toObject(),
            (QJsonObject {{"phone_number", "+525598765432"}, {"message", "Le llamo en 5 minutos"}}));

        // A cancelled or blank prompt sends nothing.
        QTest::mouseClick(button(QStringLiteral("actionSms")), Qt::LeftButton);
        QVERIFY(waitForPrompt());
        QTest::mouseClick(waitForPrompt()->findChild<QPushButton *>(QStringLiteral("promptCancel")), Qt::LeftButton);
        QTest::mouseClick(button(QStringLiteral("actionSms")), Qt::LeftButton);
        answerPrompt(QStringLiteral("   "));
        // The prompt must have closed before the count below means anything; until then the answer
        // may still be on its way.
        QTRY_VERIFY(!m_host->findChild<QDialog *>(QStringLiteral("promptText")));
        QCOMPARE(m_fixture.standIn->requestsTo(QStringLiteral("/api/v1/sms/send")).size(), 1);

        // Set after the count, since this route answers every later SMS with an error. The prompt
        // and the click stay the same, and only the notice changes.
        m_fixture.standIn->on("POST", "/api/v1/sms/send").status(500).json(QJsonObject {});
        QTest::mouseClick(button(QStringLiteral("actionSms")), Qt::LeftButton);
        answerPrompt(QStringLiteral("Otra vez"));
        QTRY_COMPARE_WITH_TIMEOUT(snackTexts(m_host.get()).value(0), QString("No se pudo enviar el SMS"), 15000);
    }

    void callBackDialsAndReportsFailure()
    {
        open(QStringLiteral("c1"));
        QVERIFY(waitForCard());
        QTest::mouseClick(button(QStringLiteral("heroCall")), Qt::LeftButton);
        // The number reaches the engine with its "+", and exactly once.
        QTRY_COMPARE(m_fixture.engine->dialled, QStringList {"+525598765432"});
        // Set between the two clicks, so the first call goes through and the second is refused by
        // the engine.
        m_fixture.engine->dialFailure = QStringLiteral("not_registered");
        QTest::mouseClick(button(QStringLiteral("heroCall")), Qt::LeftButton);
        // Only the fixed part of the notice is compared; the reason follows after the colon.
        QTRY_VERIFY(snackTexts(m_host.get()).value(0).startsWith("No se pudo iniciar la llamada: "));
    }

    void followsTheSelectionAndTheMode()
    {
        open(QStringLiteral("nope"));
        // This widget is looked up without waiting, so it has to exist as soon as the detail is
        // built; only its visibility is awaited.
        auto *empty = m_host->findChild<EmptyDetail *>(QStringLiteral("recentsDetailEmpty"));
        QTRY_VERIFY_WITH_TIMEOUT(empty->isVisible(), 15000);
        QVERIFY(labelTexts(empty).contains("Selecciona una llamada"));
        // The view is kept, not reopened: it must follow the selection from the empty page to the
        // card.
        m_fixture.container->set(selectedRecentProvider, std::optional<QString>(QStringLiteral("c2")));
        QVERIFY(waitForCard());
        m_fixture.container->set(recentsHistoryModeProvider, true);
        // The detail of the history is created by the mode change, so each poll looks it up and
        // tests for null before asking whether it is visible.
        QTRY_VERIFY(m_host->findChild<OmniHistoryDetail *>() && m_host->findChild<OmniHistoryDetail *>()->isVisible());
        // The card must be gone from the tree and not just hidden behind the history.
        QVERIFY(!m_host->findChild<QWidget *>(QStringLiteral("recentCard")));
    }

    void nameHelpers()
    {
        QVERIFY(recentactions::isNumberLike(QStringLiteral("+5255")));
        QVERIFY(recentactions::isNumberLike(QStringLiteral("5255")));
        // An optional "+" and digits make a number; one blank inside is enough to make it a name.
        QVERIFY(!recentactions::isNumberLike(QStringLiteral("55 12")));
        QVERIFY(!recentactions::isNumberLike(QStringLiteral("Ana")));
        // The second part is empty for a single word, which is why no last_name is sent for
        // "Carla".
        QCOMPARE(recentactions::splitName(QStringLiteral("Ana")), (std::pair<QString, QString> {"Ana", ""}));
    }
};

QTEST_MAIN(TestRecentsDetail)
#include "tst_recents_detail.moc"
