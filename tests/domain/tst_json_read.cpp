/*
 * Pins the rules of the shared JSON value readers: text forms, integers, key fallbacks, dates and
 * duration labels. Most tests are data-driven, with a _data slot that fills the table for the slot
 * of the same name. Two ways of writing a value as text are covered, json::text and
 * json::textShortest, and each has its own table. Tests whose result depends on the local time
 * zone set that zone themselves before they parse.
 */
#include <QTest>
#include <QJsonObject>
#include <QJsonValue>

#include "domain/entities/json_read.h"
#include "support/json_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace tervanis;
using namespace Qt::StringLiterals;

namespace {

// The literal is wrapped in a one-element array because a JSON document has an object or array at
// its top level. Going through the parser keeps large integers exact, which building the value
// from a double would not.
QJsonValue parsed(const char *literal)
{
    return QJsonDocument::fromJson(QByteArray("[") + literal + "]").array().at(0);
}

} // namespace

class TestJsonRead : public QObject
{
    Q_OBJECT
private slots:
    void textForm_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "";
        // Undefined is what a QJsonObject returns for a missing key, so absent and null read
        // alike.
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "";
        QTest::newRow("string kept untrimmed") << QJsonValue(" a ") << " a ";
        QTest::newRow("integer") << parsed("42") << "42";
        QTest::newRow("negative integer") << parsed("-7") << "-7";
        // 2^53 + 1 is the first whole number a double cannot hold; a detour through double would
        // give ...992.
        QTest::newRow("large integer exact") << parsed("9007199254740993") << "9007199254740993";
        QTest::newRow("real") << parsed("2500.5") << "2500.5";
        QTest::newRow("true") << QJsonValue(true) << "true";
        QTest::newRow("false") << QJsonValue(false) << "false";
    }
    void textForm()
    {
        QFETCH(QJsonValue, value);
        // QTEST compares the result with the cell of the named column in the current row.
        QTEST(json::text(value), "text");
    }

    void integers_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<qint64>("loose");
        // Rounding down would give -18 here, so the row tells truncation from floor.
        QTest::newRow("truncated toward zero") << parsed("-17.9") << qint64(-17);
        QTest::newRow("exact beyond doubles") << parsed("9007199254740993") << qint64(9007199254740993LL);
        QTest::newRow("saturates high") << parsed("1e300") << std::numeric_limits<qint64>::max();
        QTest::newRow("saturates low") << parsed("-1e300") << std::numeric_limits<qint64>::min();
        // Digits inside a string are not parsed by this reader; it yields 0 instead of 12.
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
        // Unlike looseInt, this reader throws on a string or a bool. Null and a missing key still
        // count as 0, and a real is truncated, so 4.6 gives 4.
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
        // Mexico City is six hours behind UTC on this date, so 08:30 local is 14:30 UTC.
        QTest::newRow("blank for T, local")
            << "2024-03-15 08:30:00" << QDateTime(QDate(2024, 3, 15), QTime(14, 30), Qt::UTC);
        // Midnight local is 06:00 UTC by the same six hours.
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
        // Must come before the parse, since texts without an offset are read in the local zone and
        // would otherwise depend on the machine.
        test::useZone("America/Mexico_City");
        const auto result = json::parseIsoDateTime(text);
        // A row with an invalid date-time expects no result at all, not an invalid one.
        QCOMPARE(result.has_value(), utc.isValid());
        if (result) {
            QCOMPARE(result->toUTC(), utc);
        }
    }

    void shortWhen_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        // The label is cut out of the text and no zone is applied: 14:30Z stays 14:30 whatever the
        // machine's zone.
        QTest::newRow("iso") << "2024-03-15T14:30:00Z"
                             << "15/03 14:30";
        // Without a "T" there is nothing to split on, and the text comes back unchanged.
        QTest::newRow("no T") << "2024-03-05 09:15:00"
                              << "2024-03-05 09:15:00";
        // A time shorter than five characters is taken as it is, without padding.
        QTest::newRow("short time") << "2024-03-15T9"
                                    << "15/03 9";
        // The date part needs year, month and day; "2024-03" has one dash, so it is dropped and
        // the time stands alone.
        QTest::newRow("two dashes only count") << "2024-03T14:30"
                                               << "14:30";
        // Each "T" splits the text and only the piece after the first is used, so "30" is lost.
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
        // 187 is 3 x 60 + 7; seconds are padded to two digits, minutes are not.
        QCOMPARE(json::minutesSeconds(187), QStringLiteral("3:07"));
        QCOMPARE(json::minutesSeconds(-5), QStringLiteral("0:55"));
    }

    void textShortestForms_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("integer") << QByteArray("42") << "42";
        QTest::newRow("whole real decodes as integer") << QByteArray("42.0") << "42";
        QTest::newRow("real") << QByteArray("0.1") << "0.1";
        QTest::newRow("negative real") << QByteArray("-2.5") << "-2.5";
        // A number too big for 64 bits is kept as a double and written with the fewest digits that
        // read back to the same value.
        QTest::newRow("beyond 64 bits") << QByteArray("123456789012345678901234567890") << "1.2345678901234568e+29";
        QTest::newRow("largest integer") << QByteArray("9223372036854775807") << "9223372036854775807";
        QTest::newRow("bool") << QByteArray("false") << "false";
        QTest::newRow("null") << QByteArray("null") << "";
        // Lists and objects come out as compact JSON, so the blank after the comma disappears.
        QTest::newRow("list") << QByteArray("[1, \"a\"]") << "[1,\"a\"]";
        QTest::newRow("object") << QByteArray("{\"k\": null}") << "{\"k\":null}";
        QTest::newRow("text unchanged") << QByteArray("\" a \"") << " a ";
    }
    void textShortestForms()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, text);
        // The raw JSON fragment is placed under "v", so the row's bytes go through the real parser
        // first.
        QCOMPARE(json::textShortest(test::jsonObject("{\"v\": " + value + "}").value(u"v"_qs)), text);
        QCOMPARE(json::textShortest(QJsonValue(QJsonValue::Undefined)), QString());
    }

    void textShortestKeyRules()
    {
        const QJsonObject o = test::jsonObject(R"({"a": null, "b": "", "c": 0, "d": "x"})");
        // Null counts as absent, but an empty string does not, so the search stops at "b" and
        // never reaches "x".
        QCOMPARE(json::textShortestFirstPresent(o, {"a"_L1, "b"_L1, "d"_L1}), QString()); // "" is present
        // Here both null and "" are passed over, and the number 0 counts as a value because its
        // text is "0".
        QCOMPARE(json::textShortestFirstNonEmpty(o, {"a"_L1, "b"_L1, "c"_L1}), QStringLiteral("0"));
        QCOMPARE(json::textShortestFirstPresent(o, {"a"_L1, "z"_L1}, u"def"_qs), QStringLiteral("def"));
        QCOMPARE(json::textShortestOr(o, "a"_L1, u"def"_qs), QStringLiteral("def"));
        QCOMPARE(json::textShortestOr(o, "b"_L1, u"def"_qs), QString());
        // Only a JSON bool passes; neither the text "true" nor the number 1 is converted.
        QVERIFY(json::isTrue(QJsonValue(true)));
        QVERIFY(!json::isTrue(QJsonValue(u"true"_qs)));
        QVERIFY(!json::isTrue(QJsonValue(1)));
    }

    void numbers()
    {
        QCOMPARE(json::truncateToInt(2.9), 2);
        QCOMPARE(json::truncateToInt(-2.9), -2);
        QCOMPARE(json::truncateToInt(1e300), std::numeric_limits<qint64>::max());
        QCOMPARE(json::truncateToInt(-1e300), std::numeric_limits<qint64>::min());
        // NaN has no integer counterpart and becomes 0, while infinity clamps like any other
        // oversized value.
        QCOMPARE(json::truncateToInt(std::numeric_limits<double>::quiet_NaN()), 0);
        QCOMPARE(json::truncateToInt(std::numeric_limits<double>::infinity()), std::numeric_limits<qint64>::max());

        QCOMPARE(json::parseWholeNumber(u" 12 "_qs), 12);
        QCOMPARE(json::parseWholeNumber(u"-7"_qs), -7);
        QCOMPARE(json::parseWholeNumber(u"+7"_qs), 7);
        // The whole text must be an ASCII decimal integer that fits 64 bits. A fraction, exponent,
        // hex prefix, inner blank or non-Latin digit is refused, as is the 20-digit number, which
        // is not clamped. Blanks around the number are allowed, as " 12 " shows above.
        for (const QString &bad :
            {u""_qs, u"-"_qs, u"12.5"_qs, u"1e3"_qs, u"0x10"_qs, u"99999999999999999999"_qs, u"1 2"_qs, u"٣"_qs}) {
            QVERIFY2(!json::parseWholeNumber(bad), qPrintable(bad));
        }
        QCOMPARE(json::parseReal(u" 0.5 "_qs), 0.5);
        QVERIFY(!json::parseReal(u"nan"_qs));
        QVERIFY(!json::parseReal(u"inf"_qs));
        // 1e400 is a well-formed number but exceeds the range of a double, so it is refused along
        // with nan and inf.
        QVERIFY(!json::parseReal(u"1e400"_qs));
    }

    void isoInstantsUtc_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("utc"); // empty: no time
        QTest::newRow("zulu") << "2024-05-01T08:03:00Z"
                              << "2024-05-01T08:03:00.000Z";
        QTest::newRow("offset") << "2024-05-01T08:03:00+02:00"
                                << "2024-05-01T06:03:00.000Z";
        // An offset behind UTC is added: 08:03 plus 1:30 is 09:33.
        QTest::newRow("compact offset") << "2024-05-01T08:03:00-0130"
                                        << "2024-05-01T09:33:00.000Z";
        // Digits past the millisecond are dropped.
        QTest::newRow("microseconds") << "2024-05-01T08:03:00.123456Z"
                                      << "2024-05-01T08:03:00.123Z";
        QTest::newRow("no zone is local") << "2024-05-01T08:03:00"
                                          << "2024-05-01T06:03:00.000Z";
        QTest::newRow("blank separator") << "2024-05-01 08:03:00"
                                         << "2024-05-01T06:03:00.000Z";
        // Local midnight two hours ahead of UTC falls at 22:00 on the day before.
        QTest::newRow("date alone") << "2024-05-01"
                                    << "2024-04-30T22:00:00.000Z";
        QTest::newRow("word") << "ayer"
                              << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("impossible date") << "2024-13-45T99:99:99Z"
                                         << "";
        // Bare digits are not taken as seconds since the epoch.
        QTest::newRow("epoch number") << "1714550580"
                                      << "";
    }
    void isoInstantsUtc()
    {
        test::useZoneTwoHoursAheadOfUtc();
        QFETCH(QString, text);
        QFETCH(QString, utc);
        const std::optional<QDateTime> parsed = json::parseIsoInstantUtc(text);
        // A text that gives no time must also give an empty hour label, so both functions are held
        // to the same idea of what is readable.
        if (utc.isEmpty()) {
            QVERIFY(!parsed);
            QCOMPARE(json::localHourMinute(text), QString());
            return;
        }
        QVERIFY(parsed);
        // Equal instants can carry different time specs, so the spec is checked on its own.
        QCOMPARE(parsed->timeSpec(), Qt::UTC);
        QCOMPARE(parsed->toString(Qt::ISODateWithMs), utc);
    }

    void localHourMinute()
    {
        test::useZoneTwoHoursAheadOfUtc();
        QCOMPARE(json::localHourMinute(u"2024-05-01T08:03:00Z"_qs), QStringLiteral("10:03"));
        // Two hours later is past midnight; the label shows the new day's hour and says nothing of
        // the date change.
        QCOMPARE(json::localHourMinute(u"2024-05-01T23:05:00Z"_qs), QStringLiteral("01:05"));
    }
};

QTEST_GUILESS_MAIN(TestJsonRead)
#include "tst_json_read.moc"
