#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringList>

// Inputs that a tolerant JSON reader must survive: wrong types, nulls, huge numbers, deep nesting, broken and
// non-UTF-8 text. A reader fed any of them may refuse the record as its rules say, but never crash or hang.
namespace tervanis::test {

// Raw response bodies, some of them not valid JSON at all.
QList<QByteArray> hostileJsonDocuments();

// Single values to put under a key a reader knows.
QList<QJsonValue> hostileJsonValues();

// Objects built for a reader's own keys: each hostile value under each key alone, then under all keys at once.
QList<QJsonObject> hostileObjectsFor(const QStringList &keys);

} // namespace tervanis::test
