/*
 * Pins down how SMS records and templates are read from JSON: defaults for missing keys, lenient
 * numbers, the send time and the active flag. In the table-driven checks Qt Test runs a slot once
 * per row of the slot with the same name plus _data, and the row's JSON text passes through
 * jsonObject into fromJson. The slots share no state, so each can run alone.
 */
#include <QTest>

#include "domain/entities/sms.h"
#include "support/json_fixture.h"

using namespace tervanis;
using namespace tervanis::test;

class TestSms : public QObject
{
    Q_OBJECT
private slots:
    void emptyObject()
    {
        const auto sms = SmsMessage::fromJson({});
        QCOMPARE(sms.status, QStringLiteral("pending"));
        QCOMPARE(sms.segmentCount, 0);
        QCOMPARE(sms.cost, 0.0);
        QVERIFY(!sms.sentAt);
        QVERIFY(sms.id.isEmpty() && sms.phoneNumber.isEmpty() && sms.message.isEmpty());
    }

    void numbers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("segments");
        QTest::addColumn<double>("cost");
        QTest::newRow("integers") << QByteArray(R"({"segment_count": 2, "cost": 1})") << qint64(2) << 1.0;
        QTest::newRow("texts") << QByteArray(R"({"segment_count": "3", "cost": "0.05"})") << qint64(3) << 0.05;
        // A fractional count is neither rounded nor cut to 2 but read as 0, while the cost text is
        // accepted with spaces around it.
        QTest::newRow("real count is none")
            << QByteArray(R"({"segment_count": 2.5, "cost": " 0.5 "})") << qint64(0) << 0.5;
        QTest::newRow("empty and bad texts") << QByteArray(R"({"segment_count": "x", "cost": ""})") << qint64(0) << 0.0;
        QTest::newRow("bool and list") << QByteArray(R"({"segment_count": true, "cost": [1]})") << qint64(0) << 0.0;
    }
    void numbers()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, segments);
        QFETCH(double, cost);
        const auto sms = SmsMessage::fromJson(jsonObject(json));
        QCOMPARE(sms.segmentCount, segments);
        QCOMPARE(sms.cost, cost);
    }

    void sentAt()
    {
        // An unreadable send time falls back to created_at: 08:03 at +02:00 is the instant 06:03
        // UTC.
        const auto fallback
            = SmsMessage::fromJson(jsonObject(R"({"sent_at": "nunca", "created_at": "2024-05-01T08:03:00+02:00"})"));
        QVERIFY(fallback.sentAt);
        QCOMPARE(*fallback.sentAt, QDateTime(QDate(2024, 5, 1), QTime(6, 3), Qt::UTC));
        const auto sent = SmsMessage::fromJson(
            jsonObject(R"({"sent_at": "2024-05-01T08:03:00Z", "created_at": "2020-01-01T00:00:00Z"})"));
        QCOMPARE(*sent.sentAt, QDateTime(QDate(2024, 5, 1), QTime(8, 3), Qt::UTC));
        // When neither key holds a readable time, the field stays empty instead of taking some
        // default instant.
        QVERIFY(!SmsMessage::fromJson(jsonObject(R"({"sent_at": null, "created_at": 5})")).sentAt);
    }

    void templateActive_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("active");
        // Absent and null both mean active, but among the rows with a value only the JSON boolean
        // true does; the text "true" and the number 1 read as inactive.
        QTest::newRow("absent") << QByteArray("{}") << true;
        QTest::newRow("null") << QByteArray(R"({"is_active": null})") << true;
        QTest::newRow("true") << QByteArray(R"({"is_active": true})") << true;
        QTest::newRow("false") << QByteArray(R"({"is_active": false})") << false;
        QTest::newRow("text true") << QByteArray(R"({"is_active": "true"})") << false;
        QTest::newRow("number 1") << QByteArray(R"({"is_active": 1})") << false;
    }
    void templateActive()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, active);
        QCOMPARE(SmsTemplate::fromJson(jsonObject(json)).isActive, active);
    }
};

QTEST_GUILESS_MAIN(TestSms)
#include "tst_sms.moc"
