#include <QLabel>
#include <QTest>

#include "core/network/api_client.h"
#include "data/providers/shell_selections.h"
#include "features/contactcenter/agent_status_center.h"
#include "features/contactcenter/contact_center_view.h"
#include "features/shell/app_shell.h"
#include "services/session/auth_controller.h"
#include "shared/detail_widgets.h"
#include "support/session_outage.h"

using namespace tervanis;
using namespace tervanis::testsupport;
using namespace std::chrono_literals;

namespace {

const QString kPauseReasons = QStringLiteral("/api/v1/pbx/pause-reasons");
const QString kMetrics = QStringLiteral("/api/v1/contact-center/agents/me/metrics");
// What the contact centre asks for: break reasons, the agent's queues and connections, figures and the two polls.
const QStringList kPaths {kPauseReasons, QStringLiteral("/api/v1/contact-center/agents/me/queue-stats"),
    QStringLiteral("/api/v1/contact-center/agents/me"), kMetrics,
    QStringLiteral("/api/v1/contact-center/wallboard/sla")};

// The contact centre as the window shows it: "Mi estado" in the list pane, the dashboard beside it.
struct ContactCenterOnScreen
{
    AppShell *shell;

    AgentStatusCenter *status() const { return shell->findChild<AgentStatusCenter *>(); }
    ContactCenterDetail *dashboard() const { return shell->findChild<ContactCenterDetail *>(); }
    bool shown() const { return status() && status()->isVisible() && dashboard() && dashboard()->isVisible(); }
    bool visible(const char *name) const
    {
        QWidget *found = shell->findChild<QWidget *>(QLatin1String(name));
        return found && found->isVisible();
    }
    QString tile(const char *name) const
    {
        auto *found = dashboard()->findChild<KpiTile *>(QLatin1String(name));
        return found ? found->valueLabel()->text() : QString();
    }
    QString queuesMessage() const
    {
        return visible("queuesMessage") ? status()->findChild<QLabel *>(QStringLiteral("queuesMessage"))->text()
                                        : QString();
    }

    // Every part failed: the reasons with their retry, the queues, the dashboard's banner and empty tiles.
    QStringList failed() const
    {
        QStringList parts;
        if (visible("reasonsFailed")) {
            parts << QStringLiteral("reasons");
        }
        if (queuesMessage() == QStringLiteral("No se pudieron cargar las colas.")) {
            parts << QStringLiteral("queues");
        }
        if (visible("dashboardErrorBanner")) {
            parts << QStringLiteral("banner");
        }
        if (tile("kpi-handled") == QStringLiteral("—")) {
            parts << QStringLiteral("tiles");
        }
        return parts;
    }
    // Every part shows the platform's data, with no error left.
    QStringList missing() const
    {
        QStringList parts;
        if (!visible("reasonChip-lunch") || !visible("reasonChip-training") || visible("reasonsFailed")) {
            parts << QStringLiteral("reasons");
        }
        if (!visible("queueToggle-q-ventas") || !queuesMessage().isEmpty()) {
            parts << QStringLiteral("queues");
        }
        if (visible("dashboardErrorBanner")) {
            parts << QStringLiteral("banner");
        }
        if (tile("kpi-handled") != QStringLiteral("12") || tile("kpi-missed") == QStringLiteral("—")) {
            parts << QStringLiteral("tiles");
        }
        if (!dashboard()->findChild<QWidget *>(QStringLiteral("queueRow-0"))) {
            parts << QStringLiteral("queue summary");
        }
        return parts;
    }
};

} // namespace

// The agent's window while the platform refuses the contact centre's requests and cannot renew the session for 15 s:
// once the session is renewed, every part of the contact centre loads again by itself, no "Reintentar" pressed,
// whether it stayed on screen or is opened only after the recovery.
class TestContactCenterRecovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsAgainOnceRenewed_data()
    {
        QTest::addColumn<bool>("away"); // another section shown during the recovery
        QTest::newRow("on screen") << false;
        QTest::newRow("opened after the recovery") << true;
    }
    void loadsAgainOnceRenewed()
    {
        QFETCH(bool, away);
        StandInApp app;
        QVERIFY2(openScaledWindow(app), qPrintable(app.standIn.errorString()));
        SessionOutage outage(app, kPaths);
        // The length does not matter to the recovery, which follows the renewal whenever it comes.
        outage.begin(15s);
        QVERIFY(app.signIn(QStringLiteral("agente@demo.tervanis.test")));
        kit::ProviderContainer &container = *app.container;
        container.set(navSectionProvider, NavSection::contactCenter);
        ContactCenterOnScreen center {app.shell()};
        QTRY_VERIFY_WITH_TIMEOUT(center.shown(), 15000);
        const QStringList all {"reasons", "queues", "banner", "tiles"};
        QTRY_COMPARE_WITH_TIMEOUT(center.failed(), all, 15000);
        QVERIFY(!outage.isOver());

        if (away) {
            container.set(navSectionProvider, NavSection::dialer);
            QTRY_VERIFY(!center.status() && !center.dashboard());
        }
        QTRY_VERIFY_WITH_TIMEOUT(outage.renewed(), 40000);
        QVERIFY(container.read(authControllerProvider).is<Authenticated>());
        if (away) {
            container.set(navSectionProvider, NavSection::contactCenter);
            QTRY_VERIFY(center.shown());
        }
        QTRY_VERIFY2_WITH_TIMEOUT(center.missing().isEmpty(), qPrintable(center.missing().join(QStringLiteral(", "))), 10000);
        const qint64 back = outage.sinceRenewalMs();
        qInfo("every part back %lld ms after the renewal", back);
        QVERIFY2(back < 5000, qPrintable(QString::number(back)));

        // What the tester's proxy never saw asked again: the reasons and the figures, with the renewed token.
        const QByteArray renewed = "Bearer " + container.read(accessTokenProvider).value_or(QString()).toUtf8();
        for (const QString &path : {kPauseReasons, kMetrics}) {
            QVERIFY2(!app.standIn.answeredTo(path).isEmpty(), qPrintable(path));
            QCOMPARE(app.standIn.answeredTo(path).constLast().header("Authorization"), renewed);
        }
    }
};

QTEST_MAIN(TestContactCenterRecovery)
#include "tst_contact_center_recovery.moc"
