#include <QtTest>

#include "domain/entities/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace tervanis;

namespace {

QJsonValue parsed(const char *literal)
{
    return QJsonDocument::fromJson(QByteArray("[") + literal + "]").array().at(0);
}

} // namespace

class TestJsonRead : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qputenv("TZ", "America/Mexico_City");
        tzset();
    }

    void textForm_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "";
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "";
        QTest::newRow("string kept untrimmed") << QJsonValue(" a ") << " a ";
        QTest::newRow("integer") << parsed("42") << "42";
        QTest::newRow("negative integer") << parsed("-7") << "-7";
        QTest::newRow("large integer exact") << parsed("9007199254740993") << "9007199254740993";
        QTest::newRow("real") << parsed("2500.5") << "2500.5";
        QTest::newRow("true") << QJsonValue(true) << "true";
        QTest::newRow("false") << QJsonValue(false) << "false";
    }
    void textForm()
    {
        QFETCH(QJsonValue, value);
        QTEST(json::text(value), "text");
    }

    void integers_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<qint64>("loose");
        QTest::newRow("truncated toward zero") << parsed("-17.9") << qint64(-17);
        QTest::newRow("exact beyond doubles") << parsed("9007199254740993") << qint64(9007199254740993LL);
        QTest::newRow("saturates high") << parsed("1e300") << std::numeric_limits<qint64>::max();
        QTest::newRow("saturates low") << parsed("-1e300") << std::numeric_limits<qint64>::min();
        QTest::newRow("text is zero") << QJsonValue("12") << qint64(0);
    }
    void integers()
    {
        QFETCH(QJsonValue, value);
        QTEST(json::looseInt(value), "loose");
    }

    void strictIntRefusesOtherTypes()
    {
        const QJsonObject object {{"n", "12"}, {"b", true}, {"z", QJsonValue::Null}, {"d", 4.6}};
        QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, json::strictInt(object, QLatin1StringView("n")));
        QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, json::strictInt(object, QLatin1StringView("b")));
        QCOMPARE(json::strictInt(object, QLatin1StringView("z")), 0);
        QCOMPARE(json::strictInt(object, QLatin1StringView("missing")), 0);
        QCOMPARE(json::strictInt(object, QLatin1StringView("d")), 4);
    }

    void isoDateTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("utc"); // invalid: no time
        QTest::newRow("zulu") << "2024-03-15T14:30:00Z" << QDateTime(QDate(2024, 3, 15), QTime(14, 30), Qt::UTC);
        QTest::newRow("lower-case z") << "2024-03-15T14:30:00z"
                                      << QDateTime(QDate(2024, 3, 15), QTime(14, 30), Qt::UTC);
        QTest::newRow("offset") << "2024-03-15T16:30:00+02:00" << QDateTime(QDate(2024, 3, 15), QTime(14, 30), Qt::UTC);
        QTest::newRow("blank for T, local")
            << "2024-03-15 08:30:00" << QDateTime(QDate(2024, 3, 15), QTime(14, 30), Qt::UTC);
        QTest::newRow("date alone is local midnight")
            << "2024-03-15" << QDateTime(QDate(2024, 3, 15), QTime(6, 0), Qt::UTC);
        QTest::newRow("fraction") << "2024-03-15T14:30:00.250Z"
                                  << QDateTime(QDate(2024, 3, 15), QTime(14, 30, 0, 250), Qt::UTC);
        QTest::newRow("month 13") << "2024-13-15T14:30:00Z" << QDateTime();
        QTest::newRow("words") << "yesterday" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
    }
    void isoDateTimes()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, utc);
        const auto result = json::parseIsoDateTime(text);
        QCOMPARE(result.has_value(), utc.isValid());
        if (result) {
            QCOMPARE(result->toUTC(), utc);
        }
    }

    void shortWhen_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::newRow("iso") << "2024-03-15T14:30:00Z"
                             << "15/03 14:30";
        QTest::newRow("no T") << "2024-03-05 09:15:00"
                              << "2024-03-05 09:15:00";
        QTest::newRow("short time") << "2024-03-15T9"
                                    << "15/03 9";
        QTest::newRow("two dashes only count") << "2024-03T14:30"
                                               << "14:30";
        QTest::newRow("extra T cuts the time") << "2024-03-15T14T30"
                                               << "15/03 14";
        QTest::newRow("empty") << ""
                               << "";
    }
    void shortWhen()
    {
        QFETCH(QString, text);
        QTEST(json::shortWhenFromText(text), "label");
    }

    void minutesSeconds()
    {
        QCOMPARE(json::minutesSeconds(0), QStringLiteral("0:00"));
        QCOMPARE(json::minutesSeconds(187), QStringLiteral("3:07"));
        QCOMPARE(json::minutesSeconds(-5), QStringLiteral("0:55"));
    }
};

QTEST_GUILESS_MAIN(TestJsonRead)
#include "tst_json_read.moc"
