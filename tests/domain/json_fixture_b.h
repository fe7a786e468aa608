#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <ctime>

// Decodes a JSON object literal the way the repositories do, so tests see what the wire gives.
inline QJsonObject jsonObject(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    Q_ASSERT_X(error.error == QJsonParseError::NoError && document.isObject(), "jsonObject", text.constData());
    return document.object();
}

// Runs the test in a fixed zone two hours ahead of UTC with no daylight saving, whatever the machine's zone.
inline void useZoneTwoHoursAheadOfUtc()
{
    qputenv("TZ", "XST-2");
    tzset();
}
