/*
 * Supplies bad input for tests of the JSON readers, at two levels: raw bytes to be parsed, and
 * already parsed values to be put where a reader expects something else. The lists mix well-formed
 * and malformed entries, so a test that loops over them has to accept a normal result as well as a
 * format error.
 */
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

// Documents and values a broken or malicious server might send. Readers must neither crash, loop nor throw
// anything but their own format error on any of them.
inline QList<QByteArray> hostileJsonDocumentsB()
{
    QList<QByteArray> documents {
        QByteArray(),
        "null",
        "true",
        "42",
        "\"text\"",
        "[]",
        "{}",
        "{",
        "{\"a\":",
        "[1, 2",
        "{\"id\": 1,}",
        "\xef\xbb\xbf{\"id\": 1}",
        "{\"id\": \"\xff\xfe\xfd\"}",
        "{\"id\": \"\xc3\"}",
        "{\"id\": \"a\\u0000b\", \"name\": \"\\ud800\"}",
        "{\"id\": 1e400}",
        "{\"id\": -1e400}",
        "{\"id\": 123456789012345678901234567890}",
        "{\"id\": NaN}",
        "{\"id\": 1, \"id\": \"dup\"}",
        "[{\"id\": 1}, null, 3, \"x\", [], {\"id\": {\"id\": {}}}]",
        "{\"data\": {\"messages\": [{\"id\": null}]}}",
    };
    // Depth is tried both unclosed and balanced, since a recursive reader could run out of stack
    // on either.
    documents.append(QByteArray(100000, '['));
    documents.append(QByteArray(5000, '[') + QByteArray(5000, ']'));
    documents.append("{\"a\":" + QByteArray(3000, '{') + QByteArray(3000, '}') + "}");
    // Well-formed but with a 2 MiB string, so here size is the only difficulty.
    documents.append("{\"content\": \"" + QByteArray(2 * 1024 * 1024, 'x') + "\"}");
    return documents;
}

// Wraps [1] from the inside out, in an array on even turns and in an object on odd ones. Depth 0
// gives [1] and depth 2 gives {"x": [[1]]}.
inline QJsonValue deeplyNestedB(int depth)
{
    QJsonValue value = QJsonArray {1};
    for (int i = 0; i < depth; ++i) {
        value = (i % 2 == 0) ? QJsonValue(QJsonArray {value}) : QJsonValue(QJsonObject {{QStringLiteral("x"), value}});
    }
    return value;
}

inline QList<QJsonValue> hostileJsonValuesB()
{
    // Undefined can't occur in a document; it is what a reader gets for a missing key. 9.3e18 lies
    // just above the largest qint64 (about 9.22e18), so converting it unchecked would overflow.
    // The smallest qint64 is written as a subtraction because its digits alone don't fit the type.
    return {
        QJsonValue(QJsonValue::Null),
        QJsonValue(QJsonValue::Undefined),
        true,
        false,
        0,
        -1,
        1,
        2.5,
        -2.5,
        1e308,
        -1e308,
        4.9e-324,
        qint64(9223372036854775807LL),
        qint64(-9223372036854775807LL - 1),
        9.3e18,
        -9.3e18,
        QString(),
        QStringLiteral(" "),
        QStringLiteral("null"),
        QStringLiteral("true"),
        QStringLiteral("TRUE"),
        QStringLiteral("1"),
        QStringLiteral("12.5"),
        QStringLiteral("NaN"),
        QStringLiteral("inf"),
        QStringLiteral("-Infinity"),
        QStringLiteral("1e400"),
        QStringLiteral("99999999999999999999999"),
        QStringLiteral("0x1F"),
        QStringLiteral("{"),
        QStringLiteral("{\"a\": 1}"),
        QStringLiteral("[1, {\"type\": \"BODY\", \"text\": \"{{1}}\"}]"),
        QStringLiteral("2024-13-45T99:99:99Z"),
        QStringLiteral("0000-00-00"),
        QStringLiteral("9999-12-31T23:59:59.999999999+14:00"),
        QStringLiteral("-271821-04-20T00:00:00Z"),
        QStringLiteral("{{99999999999999999999}} {{0}} {{ 1 }} {{{{2}}}}"),
        QString(QChar(0)),
        QString(QChar(0xD800)),
        QStringLiteral("😀"),
        QString(QChar(0x202E)) + QStringLiteral(" reversed"),
        QString(1024 * 1024, QChar(u'y')),
        QStringLiteral("{{1}}").repeated(20000),
        QJsonArray(),
        QJsonObject(),
        QJsonArray {QJsonValue(QJsonValue::Null), 1, QStringLiteral("x"), QJsonArray(), QJsonObject()},
        QJsonArray {QJsonObject {{QStringLiteral("url"), QJsonValue(QJsonValue::Null)}}},
        QJsonObject {{QStringLiteral("text"), QJsonArray {1}}, {QStringLiteral("name"), QJsonObject()}},
        deeplyNestedB(500),
    };
}
