/*
 * Compares the exact text of an AppFailure, once through toString() and once through what()
 * decoded as UTF-8, for failures with and without a message and a status.
 */
#include <QTest>

#include "core/network/app_failure.h"

using tervanis::AppFailure;
using tervanis::FailureKind;

Q_DECLARE_METATYPE(AppFailure)

class TestAppFailure : public QObject
{
    Q_OBJECT
private slots:
    void textForm_data()
    {
        QTest::addColumn<AppFailure>("failure");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all present") << AppFailure(FailureKind::notFound, QStringLiteral("x"), 404)
                                     << "AppFailure(notFound, 404, x)";
        QTest::newRow("absent values print null") << AppFailure(FailureKind::unknown) << "AppFailure(unknown, null, null)";
        // Chained QString::arg() calls could fill a %1 that arrived inside the message, so this
        // row demands that such text comes through untouched.
        QTest::newRow("message with placeholders kept")
            << AppFailure(FailureKind::server, QStringLiteral("%1 fallo %2"), 502) << "AppFailure(server, 502, %1 fallo %2)";
    }
    void textForm()
    {
        QFETCH(AppFailure, failure);
        QFETCH(QString, expected);
        QCOMPARE(failure.toString(), expected);
        QCOMPARE(QString::fromUtf8(failure.what()), expected);
    }
};

QTEST_GUILESS_MAIN(TestAppFailure)
#include "tst_app_failure.moc"
