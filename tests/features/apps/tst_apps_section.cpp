#include <QTest>
#include <QJsonArray>
#include <QJsonObject>

#include "core/env/app_env.h"
#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "data/providers/shell_selections.h"
#include "data/repositories/api_embedded_pages_repository.h"
#include "features/apps/apps_center.h"
#include "features/apps/apps_detail.h"
#include "shared/browser_opener.h"
#include "shared/async_view.h"
#include "shared/snack_bar.h"
#include "support/platform_demo.h"
#include "support/platform_standin.h"
#include "support/widget_snapshot.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QToolButton>

using namespace tervanis;
using tervanis::testsupport::PlatformDemo;
using tervanis::testsupport::PlatformStandIn;

namespace {
// Tests register their own answer for this path to replace the one the demo installed.
const QString kPages = QStringLiteral("/api/v1/embedded-pages/my");

// Returns the text of the last snack bar found below the host, or a null string when there is
// none. QCOMPARE treats that as equal to an empty string.
QString snackText(QWidget *host)
{
    const auto bars = host->findChildren<SnackBar *>();
    return bars.isEmpty() ? QString() : bars.last()->text();
}
} // namespace

// The apps section over the stand-in's pages: the list, the chosen page and opening it in the browser.
class TestAppsSection : public QObject
{
    Q_OBJECT

    std::unique_ptr<PlatformStandIn> m_standIn;
    std::unique_ptr<kit::ProviderContainer> m_container;
    // Addresses handed to the opener, recorded before it answers, so refused ones are listed too.
    QList<QUrl> m_opened;
    // The browser's answer for the current test. The opener reads it at call time, so it may be
    // changed after the container was made.
    bool m_accepts = true;

    // Replaces the container held so far and returns a reference that is valid until cleanup. The
    // opener captures this object and writes to its fields, which is why the container is disposed
    // of between tests.
    kit::ProviderContainer &container()
    {
        m_container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override> {
            browserOpenerProvider.overrideWithValue(BrowserOpener([this](const QUrl &url) {
                m_opened << url;
                // Even a willing browser refuses what is not a web address, so the rows with other
                // schemes fail although m_accepts is true.
                return m_accepts && isWebUrl(url);
            })),
        });
        return *m_container;
    }

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(AppBrightness::light); }

    void init()
    {
        // The server has to be running before its address and CA file are copied into the settings
        // below.
        m_standIn = std::make_unique<PlatformStandIn>();
        QVERIFY2(m_standIn->start(), qPrintable(m_standIn->errorString()));
        PlatformDemo::install(*m_standIn);
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = m_standIn->apiBaseUrl().toString();
        settings.extraCaFile = m_standIn->caFile();
        AppEnv::overrideSettings(settings);
        m_opened.clear();
        m_accepts = true;
    }
    void cleanup()
    {
        if (m_container) {
            m_container->dispose();
            m_container.reset();
        }
        m_standIn.reset();
        AppEnv::resetSettings();
    }

    void listsThePagesAndChoosesOne()
    {
        kit::ProviderContainer &c = container();
        AppsCenter center(&c);
        AppsDetail detail(&c);
        // Watches the model for the whole test and reports broken row or index signals as test
        // failures, also during the refresh at the end.
        QAbstractItemModelTester tester(center.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        center.resize(360, 600);
        detail.resize(700, 600);
        center.show();
        detail.show();
        // The load starts on its own once the list exists, and the demo platform answers with
        // three pages.
        QTRY_COMPARE(center.model()->rowCount(), 3);
        QCOMPARE(center.asyncView()->page(), AsyncView::Page::data);
        const QModelIndex second = center.model()->index(1);
        QCOMPARE(second.data().toString(), QStringLiteral("Alta de incidencias"));
        // No description: the address stands in.
        QCOMPARE(second.data(EmbeddedPageListModel::SubtitleRole).toString(), QStringLiteral("https://example.com/incidencias"));
        QCOMPARE(center.model()->index(0).data(EmbeddedPageListModel::SubtitleRole).toString(),
            QStringLiteral("Objetivos y ventas del día"));
        QVERIFY(!detail.showsPage());

        // visualRect gives viewport coordinates, so the click must go to the viewport and not to
        // the list view itself.
        QTest::mouseClick(center.list()->viewport(), Qt::LeftButton, {}, center.list()->visualRect(second).center());
        QVERIFY(c.read(drillInProvider));
        // The provider is checked straight after the click, while the detail below is given time
        // to follow it.
        QCOMPARE(c.read(selectedEmbeddedPageProvider)->id, QStringLiteral("pg-form"));
        QTRY_VERIFY(detail.showsPage());
        QVERIFY(second.data(EmbeddedPageListModel::SelectedRole).toBool());
        QCOMPARE(detail.nameLabel()->text(), QStringLiteral("Alta de incidencias"));
        QVERIFY(detail.descriptionLabel()->isHidden());
        QCOMPARE(detail.urlLabel()->text(), QStringLiteral("https://example.com/incidencias"));
        QVERIFY(detail.embedNote()->isHidden()); // opens in a new tab, not "embed"

        // The first page has a description and is of the embedded kind, so both parts hidden for
        // the second page must now appear.
        center.choose(0);
        QTRY_VERIFY(!detail.embedNote()->isHidden());
        QVERIFY(!detail.descriptionLabel()->isHidden());
        QVERIFY(!tervanis::test::snapshot(&detail, QStringLiteral("apps/detail-light")).isEmpty());
        QVERIFY(!tervanis::test::snapshot(&center, QStringLiteral("apps/list-light")).isEmpty());

        detail.openButton()->click();
        // Exactly one address is recorded: choosing pages opened nothing, only the button did.
        QCOMPARE(m_opened, (QList<QUrl> {QUrl("https://example.com/panel")}));
        QCOMPARE(snackText(&detail), QString());

        // After a refresh without that page the detail keeps it and no row is marked.
        m_standIn->on("GET", kPages).json(QJsonObject {{"data", QJsonArray {QJsonObject {{"id", "pg-x"},
                                                                    {"name", "Otra"}, {"url", "https://example.com/x"}}}}});
        center.refreshButton()->click();
        // The row count falling from 3 to 1 shows that the refreshed list has arrived, so the
        // checks below do not look at the old rows.
        QTRY_COMPARE(center.model()->rowCount(), 1);
        QVERIFY(!center.model()->index(0).data(EmbeddedPageListModel::SelectedRole).toBool());
        QVERIFY(detail.showsPage());
        QCOMPARE(detail.nameLabel()->text(), QStringLiteral("Panel de ventas"));
    }

    // Only the first row has a refusing browser. In the others the address itself is at fault, and
    // the user sees the same message.
    void openingThatFailsSaysSo_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("browserAccepts");
        QTest::newRow("browser refuses") << "https://example.com/panel" << false;
        QTest::newRow("not a web address") << "file:///etc/passwd" << true;
        QTest::newRow("custom scheme") << "tervanis://dial/123" << true;
        // The bracket of the IPv6 host is never closed, so QUrl cannot make a valid address of it.
        QTest::newRow("unparseable") << "http://[::1" << true;
        QTest::newRow("empty") << "" << true;
    }
    void openingThatFailsSaysSo()
    {
        QFETCH(QString, url);
        QFETCH(bool, browserAccepts);
        m_accepts = browserAccepts;
        kit::ProviderContainer &c = container();
        EmbeddedPage page;
        page.id = QStringLiteral("p");
        page.name = QStringLiteral("Página");
        page.url = url;
        // The page is put into the provider directly, which allows addresses that the demo list
        // does not contain and needs no load.
        c.set(selectedEmbeddedPageProvider, std::optional<EmbeddedPage>(page));
        QWidget host;
        host.resize(700, 500);
        // The host owns the detail and is searched for the snack bar. Being local, it is destroyed
        // before cleanup disposes of the container.
        auto *detail = new AppsDetail(&c, &host);
        detail->resize(700, 500);
        host.show();
        QVERIFY(detail->showsPage());
        detail->openButton()->click();
        QCOMPARE(snackText(&host), QStringLiteral("No se pudo abrir la app"));
    }

    void emptyAndFailedLists()
    {
        m_standIn->on("GET", kPages).json(QJsonObject {{"data", QJsonArray {}}});
        kit::ProviderContainer &c = container();
        AppsCenter center(&c);
        center.show();
        QTRY_COMPARE(center.asyncView()->page(), AsyncView::Page::data);
        // An empty list counts as loaded data with its own empty view, not as a failure.
        QVERIFY(center.showsEmpty());

        // The next answer fails after a successful load: the failure page has to replace the empty
        // view and offer a retry.
        m_standIn->on("GET", kPages).status(503).json(QJsonObject {{"message", "caído"}});
        center.refreshButton()->click();
        QTRY_COMPARE(center.asyncView()->page(), AsyncView::Page::failure);
        QVERIFY(center.asyncView()->showsRetry());

        // The entry has no url, yet it still becomes a row. The retry button must ask the server
        // again to get it.
        m_standIn->on("GET", kPages).json(QJsonObject {{"data", QJsonArray {QJsonObject {{"id", "a"}, {"name", "A"}}}}});
        center.asyncView()->retryButton()->click();
        QTRY_COMPARE(center.model()->rowCount(), 1);
        QVERIFY(!center.showsEmpty());
    }
};

QTEST_MAIN(TestAppsSection)
#include "tst_apps_section.moc"
