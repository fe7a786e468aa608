/*
 * Checks how the outbound calling records are read from JSON that is empty, loosely typed or
 * padded with blanks. Small tables feed a single field at a time into a record and compare the
 * stored result, while the last tests look at the name or label derived from several fields. Flags
 * and counts accept some values sent as text, but by narrow rules that the tables spell out.
 */
#include <QTest>

#include "domain/entities/outbound.h"
#include "support/json_fixture.h"

using namespace tervanis;
using namespace tervanis::test;

class TestOutbound : public QObject
{
    Q_OBJECT
private slots:
    void emptyObjects()
    {
        // An empty object must still give a usable record, with empty texts, zero counts and
        // cleared flags.
        const auto contact = CampaignContact::fromJson({});
        QVERIFY(contact.id.isEmpty() && contact.customFields.isEmpty());
        QCOMPARE(contact.attempts, 0);
        const auto script = CampaignScript::fromJson({});
        QVERIFY(!script.isDefault);
        const auto disposition = outbound::Disposition::fromJson({});
        QVERIFY(!disposition.isSuccess && !disposition.addToDnc);
        QCOMPARE(disposition.displayOrder, 0);
        QVERIFY(OutboundSession::fromJson({}).currentContactId.isEmpty());
        QVERIFY(OutboundCampaign::fromJson({}).name.isEmpty());
    }

    void customFields_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("entries");
        QTest::newRow("object") << QByteArray(R"({"custom_fields": {"plan": "oro", "n": 2}})") << 2;
        // The fields may arrive as a string that itself holds JSON. That string is parsed a second
        // time, and the blank before its brace does no harm.
        QTest::newRow("text of an object") << QByteArray("{\"custom_fields\": \" {\\\"plan\\\": \\\"oro\\\"} \"}") << 1;
        // Valid JSON inside the text is not enough: a list has no named fields and gives an empty
        // set.
        QTest::newRow("text of a list") << QByteArray(R"({"custom_fields": "[1, 2]"})") << 0;
        QTest::newRow("text that is no JSON") << QByteArray(R"({"custom_fields": "plan=oro"})") << 0;
        QTest::newRow("blank text") << QByteArray(R"({"custom_fields": "   "})") << 0;
        QTest::newRow("number") << QByteArray(R"({"custom_fields": 5})") << 0;
    }
    void customFields()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, entries);
        QCOMPARE(CampaignContact::fromJson(jsonObject(json)).customFields.size(), entries);
    }

    void attempts_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("attempts");
        QTest::newRow("real truncated") << QByteArray("2.9") << qint64(2);
        QTest::newRow("whole text") << QByteArray("\"3\"") << qint64(3);
        // A JSON real is truncated, 2.9 to 2, but a text must be a whole number, so "3.5" gives 0
        // and not 3.
        QTest::newRow("real text") << QByteArray("\"3.5\"") << qint64(0);
        QTest::newRow("true") << QByteArray("true") << qint64(0);
        QTest::newRow("null") << QByteArray("null") << qint64(0);
    }
    void attempts()
    {
        QFETCH(QByteArray, value);
        QFETCH(qint64, attempts);
        QCOMPARE(CampaignContact::fromJson(jsonObject("{\"attempts\": " + value + "}")).attempts, attempts);
    }

    void flags_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("set");
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("one") << QByteArray("1") << true;
        QTest::newRow("text one") << QByteArray("\"1\"") << true;
        QTest::newRow("text true") << QByteArray("\"true\"") << true;
        QTest::newRow("zero") << QByteArray("0") << false;
        // The accepted texts are matched exactly, so capitals switch the flag off.
        QTest::newRow("text TRUE") << QByteArray("\"TRUE\"") << false;
        QTest::newRow("text yes") << QByteArray("\"yes\"") << false;
        QTest::newRow("false") << QByteArray("false") << false;
    }
    void flags()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, set);
        // One table drives two flags in different records, so a change to the rule in just one of
        // them fails here.
        QCOMPARE(CampaignScript::fromJson(jsonObject("{\"is_default\": " + value + "}")).isDefault, set);
        QCOMPARE(outbound::Disposition::fromJson(jsonObject("{\"add_to_dnc\": " + value + "}")).addToDnc, set);
    }

    void contactDisplayName_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("shown");
        // The first name takes priority over the combined "name" field, even with no last name.
        QTest::newRow("first name alone") << QByteArray(R"({"first_name": "Ana", "name": "X"})") << "Ana";
        QTest::newRow("padded name") << QByteArray(R"({"name": "  Ana Ruiz  ", "phone_number": "600"})") << "Ana Ruiz";
        // A name made of blanks counts as missing, so the phone number is shown; sent as a number,
        // it is read as text.
        QTest::newRow("phone only") << QByteArray(R"({"name": " ", "phone_number": 600})") << "600";
        QTest::newRow("both names") << QByteArray(R"({"first_name": "Ana", "last_name": "Ruiz"})") << "Ana Ruiz";
    }
    void contactDisplayName()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, shown);
        QCOMPARE(CampaignContact::fromJson(jsonObject(json)).displayName(), shown);
    }

    void dispositionLabel()
    {
        // A blank name falls back to the code, so the label does not come out empty.
        const auto blank = outbound::Disposition::fromJson(jsonObject(R"({"code": "NC", "name": "  "})"));
        QCOMPARE(blank.label(), QStringLiteral("NC"));
        // The code arrives as a number and the order as text; each is converted to the type of its
        // field.
        const auto named = outbound::Disposition::fromJson(
            jsonObject(R"({"code": 7, "name": " Venta ", "color": "22C55E", "display_order": "2"})"));
        QCOMPARE(named.code, QStringLiteral("7"));
        QCOMPARE(named.label(), QStringLiteral("Venta"));
        // The colour text is stored as it came, with no "#" put in front.
        QCOMPARE(named.color, QStringLiteral("22C55E"));
        QCOMPARE(named.displayOrder, 2);
    }
};

QTEST_GUILESS_MAIN(TestOutbound)
#include "tst_outbound.moc"
