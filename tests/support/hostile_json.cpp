/*
 * Builds the hostile input that JSON readers are tested with, at three levels: raw bytes, single
 * values and whole objects. The value list is the common source: the document list wraps each
 * value under eight common keys and serialises it, and the object list puts each value under the
 * keys the caller names. Small helpers build the deep nesting by repetition or by wrapping a value
 * in a loop, so building the input does not itself recurse.
 */
#include "support/hostile_json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

namespace tervanis::test {

namespace {

// Repeats the opening text and then the closing text, so nested("[", "]", 3) gives [[[]]]. Nothing
// checks that the two match, which lets callers build broken text as well.
QByteArray nested(const QByteArray &open, const QByteArray &close, int depth)
{
    return open.repeated(depth) + close.repeated(depth);
}

// Wraps from the inside out: a depth of 2 gives [["bottom"]], and a depth of 0 gives the bare
// string.
QJsonValue deepArray(int depth)
{
    QJsonValue value = QJsonValue(QStringLiteral("bottom"));
    for (int i = 0; i < depth; ++i) {
        value = QJsonArray {value};
    }
    return value;
}

// Arrays and objects in turn, so a reader recursing into either kind meets both.
QJsonValue deepAlternating(int depth)
{
    // The core is already an array, so the result has one level more than depth. A depth of 2
    // gives {"x": [[1]]}: the even step wraps in an array, the odd step in an object.
    QJsonValue value = QJsonArray {1};
    for (int i = 0; i < depth; ++i) {
        value = (i % 2 == 0) ? QJsonValue(QJsonArray {value}) : QJsonValue(QJsonObject {{QStringLiteral("x"), value}});
    }
    return value;
}

// Uses the key "id" at each level, so a reader that looks for an id finds another object where it
// expects a plain value. A depth of 2 gives {"id": {"id": 1}}.
QJsonValue deepObject(int depth)
{
    QJsonValue value = QJsonValue(1);
    for (int i = 0; i < depth; ++i) {
        value = QJsonObject {{QStringLiteral("id"), value}};
    }
    return value;
}

} // namespace

QList<QByteArray> hostileJsonDocuments()
{
    // Kept as an array because its length must come from sizeof. A QByteArray made from a plain
    // char pointer would end at the embedded zero byte; subtracting one drops only the terminator.
    static const char nulInside[] = "{\"id\": \"nul\0inside\"}";
    // Mixes valid JSON of an unexpected shape with text that is cut off, badly encoded or nested
    // far too deeply. A reader therefore has to cope with a failed parse as well as with a
    // document whose root is not an object.
    QList<QByteArray> documents = {
        QByteArray(),
        QByteArrayLiteral(" "),
        QByteArrayLiteral("null"),
        QByteArrayLiteral("true"),
        QByteArrayLiteral("0"),
        QByteArrayLiteral("\"just text\""),
        QByteArrayLiteral("[]"),
        QByteArrayLiteral("{}"),
        QByteArrayLiteral("[null, 1, \"a\", [], true]"),
        QByteArrayLiteral("{\"data\": null}"),
        QByteArrayLiteral("{\"data\": \"text\"}"),
        QByteArrayLiteral("{\"data\": [1, 2, null]}"),
        QByteArrayLiteral("{\"data\": {\"data\": {\"data\": []}}}"),
        QByteArrayLiteral("{\"id\":"),
        QByteArrayLiteral("{\"id\": 1,,}"),
        QByteArrayLiteral("{\"id\": 1e400, \"duration\": -1e400, \"value\": 1e308}"),
        QByteArrayLiteral("{\"id\": 123456789012345678901234567890, \"duration\": 9223372036854775808}"),
        QByteArrayLiteral("{\"duration\": -9223372036854775809, \"attempt_count\": 1.7976931348623157e308}"),
        QByteArrayLiteral("{\"id\": \"\\ud800\", \"name\": \"\\udfff\\u0000\"}"),
        QByteArrayLiteral("{\"id\": \"a\", \"id\": 2, \"id\": null}"),
        QByteArray("{\"name\": \"\xff\xfe\xc3\x28 broken\", \"email\": \"\xed\xa0\x80\"}"),
        QByteArray("\xef\xbb\xbf{\"id\": \"bom\"}"),
        QByteArray(nulInside, sizeof(nulInside) - 1),
        nested("[", "]", 100000),
        nested("{\"a\":", "}", 100000),
        QByteArrayLiteral("[") + QByteArrayLiteral("{\"id\":null},").repeated(5000) + QByteArrayLiteral("{}]"),
        QByteArrayLiteral("42"),
        QByteArrayLiteral("\"text\""),
        QByteArrayLiteral("{"),
        QByteArrayLiteral("{\"a\":"),
        QByteArrayLiteral("[1, 2"),
        QByteArrayLiteral("{\"id\": 1,}"),
        QByteArray("\xef\xbb\xbf{\"id\": 1}"),
        QByteArray("{\"id\": \"\xff\xfe\xfd\"}"),
        QByteArray("{\"id\": \"\xc3\"}"),
        QByteArrayLiteral("{\"id\": \"a\\u0000b\", \"name\": \"\\ud800\"}"),
        QByteArrayLiteral("{\"id\": 1e400}"),
        QByteArrayLiteral("{\"id\": -1e400}"),
        QByteArrayLiteral("{\"id\": 123456789012345678901234567890}"),
        QByteArrayLiteral("{\"id\": NaN}"),
        QByteArrayLiteral("{\"id\": 1, \"id\": \"dup\"}"),
        QByteArrayLiteral("[{\"id\": 1}, null, 3, \"x\", [], {\"id\": {\"id\": {}}}]"),
        QByteArrayLiteral("{\"data\": {\"messages\": [{\"id\": null}]}}"),
        QByteArray(100000, '['),
        nested("[", "]", 5000),
        "{\"a\":" + nested("{", "}", 3000) + "}",
        "{\"content\": \"" + QByteArray(2 * 1024 * 1024, 'x') + "\"}",
    };
    // Nesting that the parser still accepts, just under its depth limit.
    documents.append(nested("[", "]", 500));
    // Built by hand because each level needs its own key: 500 openings, an empty object at the
    // core, then 500 closings.
    QByteArray deepObjects;
    for (int i = 0; i < 500; ++i) {
        deepObjects += "{\"data\":";
    }
    deepObjects += "{}" + QByteArray("}").repeated(500);
    documents.append(deepObjects);
    // Every hostile value under the keys the readers look for most.
    for (const QJsonValue &value : hostileJsonValues()) {
        // An Undefined value removes its key on insertion instead of being stored, so that round
        // yields an empty object.
        QJsonObject object;
        for (const char *key : {"id", "data", "name", "status", "duration", "created_at", "tokens", "channels"}) {
            object.insert(QLatin1String(key), value);
        }
        // The same value stands under all eight keys, so a string of 1 MiB makes a document of a
        // little over 8 MiB. Adding large values to the list therefore costs time and memory eight
        // times over here.
        documents.append(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }
    return documents;
}

// Also feeds hostileJsonDocuments() and hostileObjectsFor(), so a value added here reaches the
// tests of all three.
QList<QJsonValue> hostileJsonValues()
{
    // Some values sit right at a limit: 9007199254740993 is 2^53 + 1, which a double cannot hold,
    // so it is stored as 9007199254740992. Others are text that looks like a number, a date or
    // JSON, for readers that convert strings.
    return {
        QJsonValue(QJsonValue::Null),
        QJsonValue(QJsonValue::Undefined),
        QJsonValue(true),
        QJsonValue(false),
        QJsonValue(0),
        QJsonValue(-1),
        QJsonValue(0.5),
        QJsonValue(-0.0),
        QJsonValue(1e308),
        QJsonValue(-1e308),
        QJsonValue(std::numeric_limits<qint64>::max()),
        QJsonValue(std::numeric_limits<qint64>::min()),
        QJsonValue(9007199254740993.0),
        QJsonValue(QString()),
        QJsonValue(QStringLiteral("   ")),
        QJsonValue(QStringLiteral("true")),
        QJsonValue(QStringLiteral("12")),
        QJsonValue(QStringLiteral("NaN")),
        QJsonValue(QStringLiteral("-Infinity")),
        QJsonValue(QStringLiteral("2024-13-45T99:99:99Z")),
        QJsonValue(QStringLiteral("T")),
        QJsonValue(QStringLiteral("----TTTT")),
        QJsonValue(QString(QChar(0xD800))),
        QJsonValue(QString(QChar(u'\0'))),
        QJsonValue(QStringLiteral("\u202e\U0001F600 ###")),
        QJsonValue(QString(1 << 20, QLatin1Char('x'))),
        QJsonValue(QJsonArray()),
        QJsonValue(QJsonArray {QJsonValue::Null, 1, QStringLiteral("a"), QJsonObject()}),
        QJsonValue(QJsonObject()),
        QJsonValue(QJsonObject {{QStringLiteral("id"), QJsonValue::Null}}),
        QJsonValue(1),
        QJsonValue(2.5),
        QJsonValue(-2.5),
        QJsonValue(4.9e-324),
        QJsonValue(9.3e18),
        QJsonValue(-9.3e18),
        QJsonValue(QStringLiteral(" ")),
        QJsonValue(QStringLiteral("null")),
        QJsonValue(QStringLiteral("TRUE")),
        QJsonValue(QStringLiteral("1")),
        QJsonValue(QStringLiteral("12.5")),
        QJsonValue(QStringLiteral("inf")),
        QJsonValue(QStringLiteral("1e400")),
        QJsonValue(QStringLiteral("99999999999999999999999")),
        QJsonValue(QStringLiteral("0x1F")),
        QJsonValue(QStringLiteral("{")),
        QJsonValue(QStringLiteral("{\"a\": 1}")),
        QJsonValue(QStringLiteral("[1, {\"type\": \"BODY\", \"text\": \"{{1}}\"}]")),
        QJsonValue(QStringLiteral("0000-00-00")),
        QJsonValue(QStringLiteral("9999-12-31T23:59:59.999999999+14:00")),
        QJsonValue(QStringLiteral("-271821-04-20T00:00:00Z")),
        QJsonValue(QStringLiteral("{{99999999999999999999}} {{0}} {{ 1 }} {{{{2}}}}")),
        QJsonValue(QStringLiteral("😀")),
        QJsonValue(QString(QChar(0x202E)) + QStringLiteral(" reversed")),
        QJsonValue(QString(1024 * 1024, QChar(u'y'))),
        QJsonValue(QStringLiteral("{{1}}").repeated(20000)),
        QJsonValue(QJsonArray {QJsonValue(QJsonValue::Null), 1, QStringLiteral("x"), QJsonArray(), QJsonObject()}),
        QJsonValue(QJsonArray {QJsonObject {{QStringLiteral("url"), QJsonValue(QJsonValue::Null)}}}),
        QJsonValue(QJsonObject {{QStringLiteral("text"), QJsonArray {1}}, {QStringLiteral("name"), QJsonObject()}}),
        deepArray(200),
        deepObject(200),
        deepAlternating(500),
    };
}

// Yields one object per key and one more with all keys, for each value. With the keys a and b, a
// value v gives {a: v}, {b: v} and {a: v, b: v}. Without keys, each value still adds one empty
// object.
QList<QJsonObject> hostileObjectsFor(const QStringList &keys)
{
    QList<QJsonObject> objects;
    const QList<QJsonValue> values = hostileJsonValues();
    for (const QJsonValue &value : values) {
        // Collects the value under all keys while the single-key objects are made, and is appended
        // after them.
        QJsonObject all;
        for (const QString &key : keys) {
            objects.append(QJsonObject {{key, value}});
            all.insert(key, value);
        }
        objects.append(all);
    }
    return objects;
}

} // namespace tervanis::test
