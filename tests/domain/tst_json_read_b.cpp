/*
 * Pins the rules of the value readers in the jsonb namespace: text forms, key fallbacks, number
 * parsing and ISO times. The local zone is set once for the whole class, and the time tests rely
 * on it. Values are mostly parsed from raw JSON bytes, so the checks cover what the parser makes
 * of a number as well as how the reader writes it.
 */
#include <QtTest>

#include "domain/entities/json_read_b.h"
#include "json_fixture_b.h"

using namespace tervanis;
using namespace Qt::StringLiterals;

// The tolerant value readers every record above builds on.
class TestJsonReadB : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this slot once before the others. Without it the rows that carry no offset, and
    // the hour labels, would change with the machine's zone.
    void initTestCase() { useZoneTwoHoursAheadOfUtc(); }

    void textForms_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("integer") << QByteArray("42") << "42";
        // The fraction is zero, so no ".0" survives in the text.
        QTest::newRow("whole real decodes as integer") << QByteArray("42.0") << "42";
        QTest::newRow("real") << QByteArray("0.1") << "0.1";
        QTest::newRow("negative real") << QByteArray("-2.5") << "-2.5";
        // Outside the 64-bit range precision is limited to a double's, hence 17 significant digits
        // and an exponent.
        QTest::newRow("beyond 64 bits") << QByteArray("123456789012345678901234567890") << "1.2345678901234568e+29";
        // This is 2^63 - 1, the last integer that fits; it must not lose digits by passing through
        // a double.
        QTest::newRow("largest integer") << QByteArray("9223372036854775807") << "9223372036854775807";
        QTest::newRow("bool") << QByteArray("false") << "false";
        QTest::newRow("null") << QByteArray("null") << "";
        QTest::newRow("list") << QByteArray("[1, \"a\"]") << "[1,\"a\"]";
        QTest::newRow("object") << QByteArray("{\"k\": null}") << "{\"k\":null}";
        QTest::newRow("text unchanged") << QByteArray("\" a \"") << " a ";
    }
    void textForms()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, text);
        // Wrapping the bytes as {"v": ...} lets one table hold scalars, lists and objects alike.
        QCOMPARE(jsonb::text(jsonObject("{\"v\": " + value + "}").value(u"v"_qs)), text);
        QCOMPARE(jsonb::text(QJsonValue(QJsonValue::Undefined)), QString());
    }

    void keyRules()
    {
        const QJsonObject o = jsonObject(R"({"a": null, "b": "", "c": 0, "d": "x"})");
        // "a" is null and skipped, "b" is empty yet present, so the answer is "" and not "x".
        QCOMPARE(jsonb::firstPresent(o, {"a"_L1, "b"_L1, "d"_L1}), QString()); // "" is present
        // Emptiness is judged on the text form, so 0 qualifies as "0".
        QCOMPARE(jsonb::firstNonEmpty(o, {"a"_L1, "b"_L1, "c"_L1}), QStringLiteral("0"));
        QCOMPARE(jsonb::firstPresent(o, {"a"_L1, "z"_L1}, u"def"_qs), QStringLiteral("def"));
        // The default stands in for null but not for an empty string, as the next check shows.
        QCOMPARE(jsonb::str(o, "a"_L1, u"def"_qs), QStringLiteral("def"));
        QCOMPARE(jsonb::str(o, "b"_L1, u"def"_qs), QString());
        QVERIFY(jsonb::isTrue(QJsonValue(true)));
        QVERIFY(!jsonb::isTrue(QJsonValue(u"true"_qs)));
        QVERIFY(!jsonb::isTrue(QJsonValue(1)));
    }

    void numbers()
    {
        // The cut is toward zero on both sides, so -2.9 gives -2 and not -3.
        QCOMPARE(jsonb::truncateToInt64(2.9), 2);
        QCOMPARE(jsonb::truncateToInt64(-2.9), -2);
        QCOMPARE(jsonb::truncateToInt64(1e300), std::numeric_limits<qint64>::max());
        QCOMPARE(jsonb::truncateToInt64(-1e300), std::numeric_limits<qint64>::min());
        // A plain cast of NaN or infinity is undefined behaviour in C++; the function must settle
        // these cases before converting.
        QCOMPARE(jsonb::truncateToInt64(std::numeric_limits<double>::quiet_NaN()), 0);
        QCOMPARE(jsonb::truncateToInt64(std::numeric_limits<double>::infinity()), std::numeric_limits<qint64>::max());

        QCOMPARE(jsonb::parseWholeNumber(u" 12 "_qs), 12);
        QCOMPARE(jsonb::parseWholeNumber(u"-7"_qs), -7);
        QCOMPARE(jsonb::parseWholeNumber(u"+7"_qs), 7);
        // None of these may yield a partial result, such as 12 from "12.5" or 1 from "1 2". The
        // 20-digit text overflows 64 bits and is refused, unlike truncateToInt64, which clamps.
        for (const QString &bad :
            {u""_qs, u"-"_qs, u"12.5"_qs, u"1e3"_qs, u"0x10"_qs, u"99999999999999999999"_qs, u"1 2"_qs, u"٣"_qs}) {
            QVERIFY2(!jsonb::parseWholeNumber(bad), qPrintable(bad));
        }
        QCOMPARE(jsonb::parseReal(u" 0.5 "_qs), 0.5);
        QVERIFY(!jsonb::parseReal(u"nan"_qs));
        QVERIFY(!jsonb::parseReal(u"inf"_qs));
        // Overflows a double, so no value is returned instead of infinity.
        QVERIFY(!jsonb::parseReal(u"1e400"_qs));
    }

    void isoTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("utc"); // empty: no time
        QTest::newRow("zulu") << "2024-05-01T08:03:00Z"
                              << "2024-05-01T08:03:00.000Z";
        // 08:03 at two hours ahead is 06:03 UTC; a text without an offset gives the same below
        // because the test zone matches.
        QTest::newRow("offset") << "2024-05-01T08:03:00+02:00"
                                << "2024-05-01T06:03:00.000Z";
        QTest::newRow("compact offset") << "2024-05-01T08:03:00-0130"
                                        << "2024-05-01T09:33:00.000Z";
        QTest::newRow("microseconds") << "2024-05-01T08:03:00.123456Z"
                                      << "2024-05-01T08:03:00.123Z";
        QTest::newRow("no zone is local") << "2024-05-01T08:03:00"
                                          << "2024-05-01T06:03:00.000Z";
        QTest::newRow("blank separator") << "2024-05-01 08:03:00"
                                         << "2024-05-01T06:03:00.000Z";
        // The day starts at local midnight, which in UTC is still the evening before.
        QTest::newRow("date alone") << "2024-05-01"
                                    << "2024-04-30T22:00:00.000Z";
        QTest::newRow("word") << "ayer"
                              << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("impossible date") << "2024-13-45T99:99:99Z"
                                         << "";
        QTest::newRow("epoch number") << "1714550580"
                                      << "";
    }
    void isoTimes()
    {
        QFETCH(QString, text);
        QFETCH(QString, utc);
        const std::optional<QDateTime> parsed = jsonb::parseIsoDateTime(text);
        // An empty expectation covers both functions: no instant and no hour label.
        if (utc.isEmpty()) {
            QVERIFY(!parsed);
            QCOMPARE(jsonb::localHourMinute(text), QString());
            return;
        }
        QVERIFY(parsed);
        // The string compared below ends in "Z" only for a UTC value; this check names the cause
        // if the spec is wrong.
        QCOMPARE(parsed->timeSpec(), Qt::UTC);
        QCOMPARE(parsed->toString(Qt::ISODateWithMs), utc);
    }

    void localHourMinute()
    {
        QCOMPARE(jsonb::localHourMinute(u"2024-05-01T08:03:00Z"_qs), QStringLiteral("10:03"));
        // 23:05 plus two hours wraps to 01:05, with a leading zero.
        QCOMPARE(jsonb::localHourMinute(u"2024-05-01T23:05:00Z"_qs), QStringLiteral("01:05"));
    }
};

QTEST_GUILESS_MAIN(TestJsonReadB)
#include "tst_json_read_b.moc"
