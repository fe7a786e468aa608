#include <QTest>

#include "app/app_router.h"
#include "core/storage/app_secure_store.h"
#include "app/tervanis_app.h"
#include "data/providers/session_scoped_caches.h"
#include "kit/async/fire_and_forget.h"
#include "services/telephony/lifecycle/call_resilience.h"
#include "app/tervanis_application.h"
#include "features/auth/splash_screen.h"
#include "kit/securestore/memory_secure_store.h"
#include "kit/reactive/reactive.h"
#include "kit/router/router.h"
#include "services/observability/crash_reporter.h"

#include <QCoroTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <stdexcept>

using namespace tervanis;

// The application object's and the detached tasks' error hooks, and the root view's router.
class TestAppGuards : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void init()
    {
        qputenv("APPDATA", m_home.path().toUtf8());
        CrashReporter::resetForTests();
        CrashReporter::clear();
    }

    void exceptionInASlotIsRecordedAndTheLoopGoesOn()
    {
        QTimer::singleShot(0, qApp, [] { throw std::runtime_error("slot went wrong"); });
        bool later = false;
        QTimer::singleShot(5, qApp, [&later] { later = true; });

        QTRY_VERIFY(later);
        QVERIFY2(CrashReporter::readRecent().contains(QStringLiteral("(qt) slot went wrong")),
                 qPrintable(CrashReporter::readRecent()));
    }

    void detachedTaskErrorIsRecordedUnderZone()
    {
        bool reached = false;
        kit::fireAndForget([](bool &reached) -> QCoro::Task<> {
            QTimer timer;
            timer.start(5);
            co_await timer;
            reached = true;
            throw std::runtime_error("task went wrong");
        }(reached));

        QTRY_VERIFY(reached);
        QTRY_VERIFY(CrashReporter::readRecent().contains(QStringLiteral("(zone) task went wrong")));
    }

    void rootViewHostsTheRouterOnTheSplash()
    {
        setAppSecureStore(std::make_shared<kit::MemorySecureStore>());
        kit::ProviderContainer container;
        kit::ProviderScope scope(container);
        {
            TervanisApp root;
            QVERIFY(root.router());
            // Wrapped by the call resilience, which the root view holds.
            QCOMPARE(root.router()->parentWidget(), root.callResilience());
            QCOMPARE(root.callResilience()->parentWidget(), &root);
            QCOMPARE(root.router()->location(), kSplashLocation);
            QVERIFY(qobject_cast<SplashScreen *>(root.router()->currentView()));

            // The stored session has not been looked at yet: every location leads to the splash.
            for (const QString &location : {kShellLocation, kLoginLocation, kTwoFactorLocation}) {
                root.router()->go(location);
                QCOMPARE(root.router()->location(), kSplashLocation);
                QVERIFY(!root.router()->error());
            }
            clearSessionScopedCaches(container); // nothing per-user yet: must leave the router alone
            QCOMPARE(root.router(), container.read(routerProvider).get());
        }
        // The root view deleted the router widget; the provider's release must not delete it again.
        container.dispose();
    }
};

int main(int argc, char **argv)
{
    TervanisApplication app(argc, argv);
    TestAppGuards test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_app_guards.moc"
