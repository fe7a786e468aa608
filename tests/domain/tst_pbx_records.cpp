/*
 * Turns small JSON texts into PBX records and checks what the models make of them: recent calls,
 * contacts, call queues and CRM cards. Each test follows the same path, from text through object()
 * and a DTO's fromJson to a conversion such as toRecentCall or toContact, whose fields are then
 * compared. Table-driven slots get their rows from the slot of the same name ending in _data,
 * which Qt Test runs first. One slot instead expects fromJson itself to throw.
 */
#include <QTest>
#include <QJsonObject>

#include "data/models/pbx_records.h"
#include "domain/entities/json_read.h"

#include <QJsonDocument>

using namespace tervanis;

namespace {

// Text that fails to parse, or whose root is not an object, gives an empty object and no error, so
// a typo in a row's JSON would test a record with nothing set.
QJsonObject object(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

} // namespace

class TestPbxRecords : public QObject
{
    Q_OBJECT
private slots:
    void recentCall_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("duration"); // "-" for none
        QTest::addColumn<QString>("timeLabel");
        // Zero billed seconds outweigh ANSWERED, and the 30 in duration is not shown. With no name
        // given, the number stands in for it.
        QTest::newRow("answered with no billed time is missed")
            << R"({"billsec": 0, "duration": 30, "disposition": "ANSWERED", "src": "555", "start": "2024-03-15T14:30:00Z"})"
            << int(CallDirection::missed) << "555"
            << "555"
            << "-"
            << "15/03 14:30";
        // The disposition decides although 12 seconds were billed, and a missed call shows no
        // duration. The spaces around the name are trimmed.
        QTest::newRow("no answer in any case is missed")
            << R"({"billsec": 12, "disposition": "no answer", "caller_id_name": " Ana ", "src": "555"})"
            << int(CallDirection::missed) << "Ana"
            << "555"
            << "-"
            << "";
        // source_extension_id equals the "ext-1" that recentCall passes in, so the other party is
        // the destination: Bo and 777, not Me and 204.
        QTest::newRow("own extension is outbound")
            << R"({"billsec": 12, "disposition": "ANSWERED", "source_extension_id": "ext-1", "dst": "777",
                  "dest_display_name": "Bo", "src": "204", "source_display_name": "Me"})"
            << int(CallDirection::outbound) << "Bo"
            << "777"
            << "0:12"
            << "";
        // 75 seconds become 1:15. The call_date text comes back unchanged as the label, unlike the
        // start value of the first row.
        QTest::newRow("inbound without names is the number")
            << R"({"billsec": 75, "source": "999", "source_extension_id": "ext-2", "call_date": "2024-03-05 09:15:00"})"
            << int(CallDirection::inbound) << "999"
            << "999"
            << "1:15"
            << "2024-03-05 09:15:00";
        QTest::newRow("nobody at all is unknown")
            << R"({"billsec": 3, "disposition": "BUSY"})" << int(CallDirection::missed) << "Desconocido"
            << ""
            << "-"
            << "";
        // A null src counts as absent, and the numeric source 42 is read as text.
        QTest::newRow("null src falls back to source")
            << R"({"billsec": 3, "src": null, "source": 42})" << int(CallDirection::inbound) << "42"
            << "42"
            << "0:03"
            << "";
    }
    void recentCall()
    {
        QFETCH(QString, json);
        QFETCH(QString, duration);
        const RecentCall call = CdrDto::fromJson(object(json)).toRecentCall(QStringLiteral("ext-1"));
        QTEST(int(call.direction), "direction");
        QTEST(call.name, "name");
        QTEST(call.number, "number");
        QTEST(call.timeLabel, "timeLabel");
        // The field is an optional, which does not match the QString column, so it is unwrapped by
        // hand and not through QTEST.
        QCOMPARE(call.duration.value_or(QStringLiteral("-")), duration);
    }

    void contact_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("presence");
        QTest::newRow("blank caller id name falls to display name")
            << R"({"caller_id_name": "  ", "display_name": "Ana", "extension": "204", "is_active": true,
                  "registration_status": "Ringing"})"
            << "Ana"
            << "Extensión"
            << "204"
            << "busy";
        // The name is built from the numeric extension, the branch replaces the generic subtitle,
        // and caller_id_number wins over the extension as the number.
        QTest::newRow("no names") << R"({"extension": 204, "is_active": true, "registration_status": "REGISTERED",
                                         "branch_name": "Norte", "caller_id_number": "+52"})"
                                  << "Ext. 204"
                                  << "Norte"
                                  << "+52"
                                  << "available";
        // is_active holds the text "true" and not a boolean, so the contact counts as inactive.
        QTest::newRow("inactive whatever its status")
            << R"({"user_name": "bo", "is_active": "true", "registration_status": "registered"})"
            << "bo"
            << "Extensión"
            << ""
            << "offline";
        QTest::newRow("unknown status") << R"({"user_name": "cy", "is_active": true, "registration_status": ""})"
                                        << "cy"
                                        << "Extensión"
                                        << ""
                                        << "offline";
    }
    void contact()
    {
        QFETCH(QString, json);
        const ExtensionDto dto = ExtensionDto::fromJson(object(json));
        const Contact contact = dto.toContact(0xFF112233);
        QTEST(contact.name, "name");
        QTEST(contact.subtitle, "subtitle");
        QTEST(contact.number, "number");
        QTEST(contact.presence, "presence");
        QCOMPARE(dto.name(), contact.name);
        QCOMPARE(contact.color, 0xFF112233u);
    }

    void queue()
    {
        // A longest wait of zero gives way to the average, so 75 seconds show as 1:15, and 92.5
        // percent rounds up to 93. An empty queue name becomes Cola, while an empty id stays
        // empty.
        const QueueStatsDto dto = QueueStatsDto::fromJson(object(
            R"({"queue_name": "", "queue_id": "", "longest_wait_seconds": 0, "avg_wait_time_seconds": 75,
                "service_level_percentage": 92.5, "agents_available": 2, "agents_total": 5, "currently_waiting": 3})"));
        const CallQueue queue = dto.toQueue(7);
        QCOMPARE(queue.name, QStringLiteral("Cola"));
        QCOMPARE(queue.id, QString());
        QCOMPARE(queue.longestWait, QStringLiteral("1:15"));
        QCOMPARE(queue.serviceLevel, 93);
        QCOMPARE(queue.agents, QStringLiteral("2/5"));
        QCOMPARE(queue.waiting, 3);
        QVERIFY(queue.waitingCalls.isEmpty());
        // A longest wait above zero is used as it stands: 187 = 3 * 60 + 7.
        QCOMPARE(QueueStatsDto::fromJson(object(R"({"longest_wait_seconds": 187})")).toQueue(0).longestWait,
            QStringLiteral("3:07"));
    }

    void wrongNumberTypesRefuseTheRecord_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("kind");
        QTest::newRow("billsec as text") << R"({"billsec": "12"})"
                                         << "cdr";
        QTest::newRow("waiting as bool") << R"({"currently_waiting": true})"
                                         << "queue";
        QTest::newRow("service level as text") << R"({"service_level_percentage": "90"})"
                                               << "queue";
        QTest::newRow("lifetime value as text") << R"({"lifetime_value": "100"})"
                                                << "crm";
    }
    void wrongNumberTypesRefuseTheRecord()
    {
        QFETCH(QString, json);
        QFETCH(QString, kind);
        const QJsonObject input = object(json);
        // The throw has to come from fromJson, as no conversion is called. A kind other than cdr
        // or queue goes to the CRM reader, so a misspelled one would land there.
        QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, [&] {
            if (kind == QLatin1String("cdr")) {
                CdrDto::fromJson(input);
            } else if (kind == QLatin1String("queue")) {
                QueueStatsDto::fromJson(input);
            } else {
                CrmContactDto::fromJson(input);
            }
        }());
    }

    void crmCard()
    {
        const CrmCard card
            = CrmContactDto::fromJson(object(R"({"is_vip": true, "lifetime_value": 12345, "email": "a@x"})"))
                  .toCrmCard();
        QCOMPARE(card.tag, QStringLiteral("CLIENTE · VIP"));
        // 12345 / 1000 = 12.345, cut to one decimal.
        QCOMPARE(card.lifetimeValue, QStringLiteral("$12.3K"));
        QCOMPARE(card.email, QStringLiteral("a@x"));
        // The text "true" does not make a contact VIP, just as it does not make an extension
        // active.
        QCOMPARE(CrmContactDto::fromJson(object(R"({"is_vip": "true"})")).toCrmCard().tag, QStringLiteral("CONTACTO"));
    }
};

// Runs on QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestPbxRecords)
#include "tst_pbx_records.moc"
