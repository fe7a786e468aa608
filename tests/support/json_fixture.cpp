/*
 * Decodes JSON literals for tests and sets the time zone of the whole process.
 */
#include "support/json_fixture.h"

#include <QJsonDocument>
#include <QtGlobal>

#include <ctime>

namespace tervanis::test {

QJsonObject jsonObject(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    Q_ASSERT_X(error.error == QJsonParseError::NoError && document.isObject(), "jsonObject", text.constData());
    return document.object();
}

void useZoneTwoHoursAheadOfUtc()
{
    // POSIX rules count hours west of UTC, so -2 lies two hours east.
    useZone("XST-2");
}

void useZone(const char *zone)
{
    qputenv("TZ", zone);
    // Makes the C library take up the changed variable.
    tzset();
}

} // namespace tervanis::test
