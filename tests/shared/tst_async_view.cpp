/*
 * Checks how a load status becomes what the user sees: a status and a keep-data flag choose a
 * page, an exception is reduced to a failure kind, and the kind decides the message, the padlock
 * and the retry button. The page choice is tested as a plain static call, the rest on live
 * widgets. Expected messages are in Spanish, so the tests share one application-wide setting, the
 * locale, which has to be put back after a test changes it.
 */
#include <QTest>

#include <QLabel>
#include <QPushButton>

#include "core/i18n/app_localizations.h"
#include "core/network/app_failure.h"
#include "shared/async_view.h"

#include <stdexcept>

using namespace tervanis;

using Page = AsyncView::Page;

class TestAsyncView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this after each test function and each data row, also after a failed one, so a
    // switch to English cannot leak into the next comparison.
    void cleanup() { AppLocalizations::setLocale(QLocale(QLocale::Spanish)); }

    void pageChoice_data()
    {
        QTest::addColumn<AsyncStatus>("status");
        QTest::addColumn<bool>("keepData");
        QTest::addColumn<Page>("page");
        // The values are, in order: loading, has data, failure kind. A reload keeps the earlier
        // result in the last two while the first is true.
        const AsyncStatus reloadingData {true, true, std::nullopt};
        const AsyncStatus reloadingFailure {true, false, FailureKind::server};
        QTest::newRow("first load") << AsyncStatus::loadingState() << true << Page::loading;
        QTest::newRow("reload keeps the data") << reloadingData << true << Page::data;
        QTest::newRow("reload without keep shows the ring") << reloadingData << false << Page::loading;
        QTest::newRow("retry keeps the failure") << reloadingFailure << true << Page::failure;
        QTest::newRow("retry without keep shows the ring") << reloadingFailure << false << Page::loading;
        // The keep-data flag has no say once loading is over: a finished failure hides the older
        // data, and the "data" row shows its page with the flag off.
        QTest::newRow("failure over previous data")
            << AsyncStatus {false, true, FailureKind::network} << false << Page::failure;
        QTest::newRow("data") << AsyncStatus::data() << false << Page::data;
    }

    void pageChoice()
    {
        QFETCH(AsyncStatus, status);
        QFETCH(bool, keepData);
        QFETCH(Page, page);
        QCOMPARE(AsyncView::pageFor(status, keepData), page);
    }

    void errorsBecomeKinds()
    {
        QCOMPARE(failureKindOf(std::make_exception_ptr(AppFailure(FailureKind::forbidden, {}, 403))),
            FailureKind::forbidden);
        // An exception that is not an AppFailure still has to map to a kind.
        QCOMPARE(failureKindOf(std::make_exception_ptr(std::logic_error("bad state"))), FailureKind::unknown);
        // An int does not derive from std::exception, so a handler for that base alone would let
        // it escape.
        QCOMPARE(failureKindOf(std::make_exception_ptr(42)), FailureKind::unknown);
        // Rethrowing a null exception_ptr is undefined behaviour, so null needs its own answer.
        QCOMPARE(failureKindOf(nullptr), FailureKind::unknown);
    }

    void failurePanel_data()
    {
        QTest::addColumn<FailureKind>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("padlock");
        // The kind passes through failureKindOf here, so this row covers the path from exception
        // to message.
        QTest::newRow("state error is unknown") << failureKindOf(std::make_exception_ptr(std::runtime_error("x")))
                                                << "Ocurrió un error inesperado." << false;
        QTest::newRow("401 padlock, no retry")
            << FailureKind::unauthorized << "Tu sesión expiró. Inicia sesión de nuevo." << true;
        QTest::newRow("403 cloud and retry") << FailureKind::forbidden << "No tienes permiso para ver esto." << false;
        QTest::newRow("network") << FailureKind::network << "Sin conexión con el servidor." << false;
    }

    void failurePanel()
    {
        QFETCH(FailureKind, kind);
        QFETCH(QString, message);
        QFETCH(bool, padlock);
        int retries = 0;
        AsyncView view(new QLabel(QStringLiteral("datos")));
        // The callback holds a reference to the counter, which is declared before the view and
        // therefore outlives it.
        view.setRetry([&retries] { ++retries; });
        view.show();
        view.setStatus(AsyncStatus::error(kind));
        QCOMPARE(view.page(), Page::failure);
        QCOMPARE(view.failureMessage(), message);
        QCOMPARE(view.showsPadlock(), padlock);
        // Padlock and retry exclude each other: with an expired session, repeating the request
        // would not help.
        QCOMPARE(view.showsRetry(), !padlock);
        if (!padlock) {
            QTest::mouseClick(view.retryButton(), Qt::LeftButton);
            QCOMPARE(retries, 1);
        }
    }

    void englishKeepsSpanishMessagesAndTranslatesTheButton()
    {
        AsyncView view(new QLabel);
        view.show();
        view.setStatus(AsyncStatus::error(FailureKind::server));
        QCOMPARE(view.retryButton()->text(), QStringLiteral("Reintentar"));
        // No new status is set after this, so the existing button has to take the new text by
        // itself, before the event loop runs again.
        AppLocalizations::setLocale(QLocale(QLocale::English));
        QCOMPARE(view.retryButton()->text(), QStringLiteral("Retry"));
        QCOMPARE(view.failureMessage(), QStringLiteral("Error del servidor. Intenta más tarde."));
    }

    // The shown list survives a reload with keep-data on; typed state in it is not rebuilt.
    void keepDataShowsTheSameWidgetThroughAReload()
    {
        auto *list = new QLabel(QStringLiteral("lista"));
        AsyncView view(list);
        view.setKeepData(true);
        view.show();
        view.setStatus(AsyncStatus::data());
        QVERIFY(list->isVisible());
        // Loading with data present: with keep-data on, the list stays on screen.
        view.setStatus({true, true, std::nullopt});
        QVERIFY(list->isVisible());
        // Changing the flag alone must choose the page again for the current status, here from
        // data to loading.
        view.setKeepData(false);
        QCOMPARE(view.page(), Page::loading);
        QVERIFY(!list->isVisible());
        view.setStatus(AsyncStatus::data());
        QVERIFY(list->isVisible());
    }
};

QTEST_MAIN(TestAsyncView)
#include "tst_async_view.moc"
