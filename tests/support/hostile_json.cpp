#include "support/hostile_json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

namespace tervanis::test {

namespace {

QByteArray nested(const QByteArray &open, const QByteArray &close, int depth)
{
    return open.repeated(depth) + close.repeated(depth);
}

QJsonValue deepArray(int depth)
{
    QJsonValue value = QJsonValue(QStringLiteral("bottom"));
    for (int i = 0; i < depth; ++i) {
        value = QJsonArray {value};
    }
    return value;
}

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
    static const char nulInside[] = "{\"id\": \"nul\0inside\"}";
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
    };
    // Nesting that the parser still accepts, just under its depth limit.
    documents.append(nested("[", "]", 500));
    QByteArray deepObjects;
    for (int i = 0; i < 500; ++i) {
        deepObjects += "{\"data\":";
    }
    deepObjects += "{}" + QByteArray("}").repeated(500);
    documents.append(deepObjects);
    // Every hostile value under the keys the readers look for most.
    for (const QJsonValue &value : hostileJsonValues()) {
        QJsonObject object;
        for (const char *key : {"id", "data", "name", "status", "duration", "created_at", "tokens", "channels"}) {
            object.insert(QLatin1String(key), value);
        }
        documents.append(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }
    return documents;
}

QList<QJsonValue> hostileJsonValues()
{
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
        deepArray(200),
        deepObject(200),
    };
}

QList<QJsonObject> hostileObjectsFor(const QStringList &keys)
{
    QList<QJsonObject> objects;
    const QList<QJsonValue> values = hostileJsonValues();
    for (const QJsonValue &value : values) {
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
