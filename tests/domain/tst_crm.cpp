/*
 * Checks how the CRM value types read loosely typed JSON and what they derive from it: display
 * names, initials, money labels, stage colours and open states. Qt Test runs a slot once per row
 * of the slot that has the same name plus "_data", and the row's columns are fetched by name. Rows
 * feed JSON text or plain values to an entity, then compare its fields and labels with the
 * expected columns. The slots share no state, so they can run alone or in a different order.
 */
#include <QTest>
#include <QJsonObject>

#include "domain/entities/crm_card.h"
#include "domain/entities/crm_directory_contact.h"
#include "domain/entities/crm_entities.h"
#include "domain/entities/crm_pipeline.h"

#include <QJsonDocument>

using namespace tervanis;

namespace {

// Malformed text gives a null document, whose object() is empty, so a typo in a fixture shows up
// as default field values and not as a parse error.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

// Qt Test finds the cases through the meta-object, so a test must stay a private slot to be run.
class TestCrm : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test stores bare literals as QString, so the text columns must be declared QString and
    // not QByteArray.
    void directoryContact_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("company");
        QTest::addColumn<bool>("vip");
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("initials");
        // An empty id counts as missing here, so contact_id supplies it. The name parts are
        // trimmed and joined but keep their case, while the initials are upper-cased and stop at
        // two: the third word adds no L.
        QTest::newRow("empty id falls to contact_id")
            << R"({"id": "", "contact_id": "c-7", "first_name": " ana ", "last_name": "maría lópez"})"
            << "c-7"
            << ""
            << "" << false << "ana maría lópez"
            << "AM";
        // The numeric uuid becomes text. With neither name nor email, the phone stands in for the
        // full name, and its first character is the one initial.
        QTest::newRow("only uuid") << R"({"uuid": 42, "mobile": "555", "company_name": " Acme "})"
                                   << "42"
                                   << "555"
                                   << "Acme" << false << "555"
                                   << "5";
        // A phone made of blanks is trimmed to nothing and gives way to phone_number; a null
        // company reads as empty.
        QTest::newRow("blank phone falls to phone_number")
            << R"({"id": "x", "phone": "  ", "phone_number": "+52", "company": null})"
            << "x"
            << "+52"
            << "" << false << "+52"
            << "+";
        // Text counts as VIP once trimmed to "true". The email serves as the name here, giving the
        // initial Z.
        QTest::newRow("vip text with blanks") << R"({"is_vip": " true ", "email": "zoe@x.mx"})"
                                              << ""
                                              << ""
                                              << "" << true << "zoe@x.mx"
                                              << "Z";
        // The text match is case-sensitive.
        QTest::newRow("vip TRUE is not vip") << R"({"is_vip": "TRUE"})"
                                             << ""
                                             << ""
                                             << "" << false << ""
                                             << "";
        QTest::newRow("vip text 1 is not vip") << R"({"is_vip": "1"})"
                                               << ""
                                               << ""
                                               << "" << false << ""
                                               << "";
        // A number is not converted to a boolean, so 1 leaves the flag off.
        QTest::newRow("vip number 1 is not vip") << R"({"is_vip": 1})"
                                                 << ""
                                                 << ""
                                                 << "" << false << ""
                                                 << "";
        QTest::newRow("vip boolean") << R"({"is_vip": true, "last_name": "Ruiz"})"
                                     << ""
                                     << ""
                                     << "" << true << "Ruiz"
                                     << "R";
    }
    // QTEST needs the field's type to equal the column's declared type, so changing a field's type
    // means changing its addColumn line too.
    void directoryContact()
    {
        QFETCH(QString, json);
        const auto contact = CrmDirectoryContact::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
        QTEST(contact.id, "id");
        QTEST(contact.phone, "phone");
        QTEST(contact.company, "company");
        QTEST(contact.isVip, "vip");
        QTEST(contact.fullName(), "fullName");
        QTEST(contact.initials(), "initials");
    }

    void lifetimeValue_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("label");
        // 2500.5 / 1000 is 2.5005, shown with one decimal as 2.5. Numeric text is accepted for
        // this field, unlike a deal's value further down.
        QTest::newRow("text 2500.5") << R"({"lifetime_value": "2500.5"})" << 2500.5 << "$2.5K";
        // Amounts below a thousand use the K unit as well: 0.999 rounds to 1.0.
        QTest::newRow("999 rounds up") << R"({"lifetime_value": 999})" << 999.0 << "$1.0K";
        // There is no unit for millions and no digit grouping, so 1500000 reads as 1500.0K.
        QTest::newRow("a million and a half") << R"({"lifetime_value": 1500000})" << 1500000.0 << "$1500.0K";
        // 1.25 is exact in binary and therefore a true tie; rounding half to even would print
        // $1.2K.
        QTest::newRow("half rounds away from zero") << R"({"lifetime_value": 1250})" << 1250.0 << "$1.3K";
        QTest::newRow("zero") << R"({"lifetime_value": 0})" << 0.0 << "—";
        // The negative amount stays in the field; the label alone hides it behind the dash.
        QTest::newRow("negative") << R"({"lifetime_value": -10})" << -10.0 << "—";
        QTest::newRow("unparseable text") << R"({"lifetime_value": "mucho"})" << 0.0 << "—";
        QTest::newRow("infinite text") << R"({"lifetime_value": "inf"})" << 0.0 << "—";
    }
    // QCOMPARE allows a tiny relative error between doubles, but a row expecting 0.0 passes on
    // exact zero alone.
    void lifetimeValue()
    {
        QFETCH(QString, json);
        QFETCH(double, value);
        const auto contact = CrmDirectoryContact::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
        QCOMPARE(contact.lifetimeValue, value);
        QTEST(contact.valueLabel(), "label");
    }

    void copyWithCarriesTheRest()
    {
        const auto contact = CrmDirectoryContact::fromJson(
            object(R"({"id": "c1", "company": "Acme", "lifetime_value": 5, "is_favorite": true, "email": "a@x"})"));
        // Five of the six arguments are strings passed by position, so a swapped pair would still
        // compile; the checks on email, full name and job title catch such a mix-up. The last
        // check on the source contact shows that copying leaves it unchanged.
        const auto edited = contact.copyWith("b@x", "Bea", true, "CEO", "Díaz", "555");
        QCOMPARE(edited.id, QStringLiteral("c1"));
        QCOMPARE(edited.company, QStringLiteral("Acme"));
        QCOMPARE(edited.lifetimeValue, 5.0);
        QVERIFY(edited.isFavorite);
        QCOMPARE(edited.email, QStringLiteral("b@x"));
        QCOMPARE(edited.fullName(), QStringLiteral("Bea Díaz"));
        QCOMPARE(edited.jobTitle, QStringLiteral("CEO"));
        QVERIFY(edited.isVip);
        QCOMPARE(contact.email, QStringLiteral("a@x"));
    }

    void dealsTicketsActivities()
    {
        // A deal's value must be a JSON number: the text "1000" reads as 0. An empty currency
        // becomes MXN, and a deal without a status is open.
        const Deal deal = Deal::fromJson(object(R"({"id": 3, "value": "1000", "currency": ""})"));
        QCOMPARE(deal.id, QStringLiteral("3"));
        QCOMPARE(deal.value, 0.0);
        QCOMPARE(deal.currency, QStringLiteral("MXN"));
        QVERIFY(deal.isOpen());
        QCOMPARE(Deal::fromJson(object(R"({"value": 12.5, "status": "won"})")).value, 12.5);
        QVERIFY(!Deal::fromJson(object(R"({"status": "won"})")).isOpen());

        // The fraction is cut, not rounded, so 17.9 gives 17; numeric text gives 0.
        QCOMPARE(Ticket::fromJson(object(R"({"ticket_number": 17.9})")).ticketNumber, 17);
        QCOMPARE(Ticket::fromJson(object(R"({"ticket_number": "17"})")).ticketNumber, 0);
        // An explicit null takes the same defaults as an absent key would.
        const Ticket ticket = Ticket::fromJson(object(R"({"status": null, "priority": null})"));
        QCOMPARE(ticket.status, QStringLiteral("open"));
        QCOMPARE(ticket.priority, QStringLiteral("medium"));

        // Completion needs a real boolean, so the text "true" leaves it unset. The subject keeps
        // its surrounding blanks, unlike a contact's names.
        const Activity activity = Activity::fromJson(object(R"({"is_completed": "true", "subject": " x "})"));
        QCOMPARE(activity.type, QStringLiteral("note"));
        QCOMPARE(activity.subject, QStringLiteral(" x "));
        QVERIFY(!activity.isCompleted);
        QVERIFY(Activity::fromJson(object(R"({"is_completed": true})")).isCompleted);
    }

    void ticketOpen_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("open");
        QTest::newRow("pending") << "pending" << true;
        QTest::newRow("open") << "open" << true;
        QTest::newRow("resolved") << "resolved" << false;
        QTest::newRow("closed") << "closed" << false;
        // Matching is case-sensitive, so "CLOSED" is not recognised as a closing status and the
        // ticket stays open.
        QTest::newRow("CLOSED in capitals") << "CLOSED" << true;
    }
    void ticketOpen()
    {
        QFETCH(QString, status);
        Ticket ticket;
        ticket.status = status;
        QTEST(ticket.isOpen(), "open");
    }

    // Expected values are 0xAARRGGBB with full opacity; 0xFF6B7280 is the fallback for input that
    // is not six hex digits.
    void stageColor_data()
    {
        QTest::addColumn<QString>("color");
        QTest::addColumn<quint32>("value");
        QTest::newRow("lower case with hash") << "#22c55e" << 0xFF22C55Eu;
        QTest::newRow("upper case without hash") << "22C55E" << 0xFF22C55Eu;
        // Hashes and blanks are removed before the digits are judged, leaving 22C55E.
        QTest::newRow("hashes and blanks") << "## 22C55E " << 0xFF22C55Eu;
        // Three-digit shorthand is not expanded to six digits; it takes the fallback.
        QTest::newRow("short form") << "#FFF" << 0xFF6B7280u;
        QTest::newRow("empty") << "" << 0xFF6B7280u;
        QTest::newRow("not hex") << "GGGGGG" << 0xFF6B7280u;
        // With its sign this text is six characters long, so a length check alone would let it
        // through.
        QTest::newRow("signed hex") << "-FFFFF" << 0xFF6B7280u;
    }
    void stageColor()
    {
        QFETCH(QString, color);
        PipelineStage stage;
        stage.color = color;
        QTEST(stage.colorValue(), "value");
    }

    void kanbanLabel_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("label");
        // The fraction is dropped: rounding 1234567.89 would end in 568. The currency code follows
        // the amount when there is one.
        QTest::newRow("millions in USD") << R"({"value": 1234567.89, "currency": "USD"})"
                                         << "$1,234,567 USD";
        QTest::newRow("no currency") << R"({"value": 999})"
                                     << "$999";
        QTest::newRow("one thousand") << R"({"value": 1000})"
                                      << "$1,000";
        // The dash is chosen from the value before the fraction is cut, so a positive 0.5 shows $0
        // and not the dash.
        QTest::newRow("half") << R"({"value": 0.5})"
                              << "$0";
        QTest::newRow("zero") << R"({"value": 0})"
                              << "—";
        // Text is not parsed as an amount; it counts as 0 and gives the dash.
        QTest::newRow("value as text") << R"({"value": "5000"})"
                                       << "—";
    }
    void kanbanLabel()
    {
        QFETCH(QString, json);
        QTEST(KanbanDeal::fromJson(QJsonDocument::fromJson(json.toUtf8()).object()).valueLabel(), "label");
    }

    void pipelinesReadSortOrder()
    {
        const Pipeline pipeline = Pipeline::fromJson(object(R"({"id": "p", "name": null, "sort_order": 2.7})"));
        QCOMPARE(pipeline.sortOrder, 2);
        QCOMPARE(pipeline.name, QString());
        // A board deal leaves a missing currency empty where Deal fills in MXN, which is why its
        // label can end without a code.
        const KanbanDeal deal = KanbanDeal::fromJson(object(R"({"stage_id": 9})"));
        QCOMPARE(deal.stageId, QStringLiteral("9"));
        QCOMPARE(deal.currency, QString());
        QCOMPARE(deal.status, QStringLiteral("open"));
    }

    void crmCard_data()
    {
        QTest::addColumn<bool>("vip");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("label");
        // 12345 / 1000 is 12.345, shown as 12.3, in the same format as a directory contact's
        // label.
        QTest::newRow("vip 12345") << true << 12345.0 << "CLIENTE · VIP"
                                   << "$12.3K";
        QTest::newRow("999") << false << 999.0 << "CONTACTO"
                             << "$1.0K";
        QTest::newRow("zero") << false << 0.0 << "CONTACTO"
                              << "—";
        QTest::newRow("negative") << false << -5.0 << "CONTACTO"
                                  << "—";
    }
    // The card's lifetimeValue is the finished label text, not a number as on the contact. Both
    // captions are the same in every row, whatever the VIP flag or amount.
    void crmCard()
    {
        QFETCH(bool, vip);
        QFETCH(double, value);
        const CrmCard card = CrmCard::forContact(vip, value, QStringLiteral("a@x"));
        QTEST(card.tag, "tag");
        QTEST(card.lifetimeValue, "label");
        QCOMPARE(card.lifetimeCaption, QStringLiteral("Valor de vida · MXN"));
        QCOMPARE(card.npsCaption, QStringLiteral("GAP §11.4"));
        QCOMPARE(card.email, QStringLiteral("a@x"));
    }
};

// A QCoreApplication is enough here, so the tests run without a display.
QTEST_GUILESS_MAIN(TestCrm)
#include "tst_crm.moc"
