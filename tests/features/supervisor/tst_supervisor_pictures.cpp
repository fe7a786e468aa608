/*
 * Walks through the supervisor section once per theme and takes a picture at each stop. Overview
 * and panel stand side by side in one window, and the test moves from agents to calls, through the
 * listen-in dialog, to analytics. Before each picture that depends on server data it waits for
 * that data, so a loading state is not captured. The theme belongs to the whole application and is
 * set back after each row.
 */
#include <QTest>

#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "features/supervisor/agents_view.h"
#include "features/supervisor/analytics_view.h"
#include "features/supervisor/calls_view.h"
#include "features/supervisor/supervisor_overview.h"
#include "supervision_fixture.h"
#include "shared/async_view.h"
#include "support/widget_snapshot.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>

using namespace tervanis;
using tervanis::test::SupervisionFixture;

// Lets the enum serve as a QTest data column, as declared in pictures_data() and read by QFETCH.
Q_DECLARE_METATYPE(tervanis::AppBrightness)

// The supervisor section as it looks, light and dark: the overview beside each segment, and the listen-in dialog.
class TestSupervisorPictures : public QObject
{
    Q_OBJECT

    SupervisionFixture m_fixture;

private Q_SLOTS:
    // Fonts are registered once, before the first widget is drawn.
    void initTestCase() { registerAppFonts(); }
    void cleanup()
    {
        // A failed check leaves pictures() early, so a dialog may still be open; it goes before
        // the container is taken down.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog *>(widget)) {
                delete widget;
            }
        }
        m_fixture.stop();
        AppTheme::apply(AppBrightness::light);
    }

    void pictures_data()
    {
        QTest::addColumn<AppBrightness>("mode");
        QTest::newRow("light") << AppBrightness::light;
        QTest::newRow("dark") << AppBrightness::dark;
    }
    void pictures()
    {
        QFETCH(AppBrightness, mode);
        const QString suffix = mode == AppBrightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
        AppTheme::apply(mode);
        // Eight rows go past the five fixed names, so the lists also show "Agente 6" and "Cliente
        // 6".
        QVERIFY(m_fixture.start(8, 8));
        // With a period of one minute the repeat polls stay out of the walk. The scope is declared
        // before the window, so it outlives the widgets.
        kit::ProviderScope scope(m_fixture.makeContainer(
            SupervisionFixture::supervisor(QStringLiteral("2001")), std::chrono::milliseconds(60000)));

        QWidget window;
        window.setProperty("tvRole", QStringLiteral("page"));
        window.setAttribute(Qt::WA_StyledBackground);
        auto *row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto *overview = new SupervisorOverview(&window);
        overview->setFixedWidth(340);
        auto *panel = new SupervisorPanel(&window);
        row->addWidget(overview);
        row->addWidget(panel, 1);
        window.resize(1100, 720);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(!overview->queueRows()->queues().isEmpty(), 15000);
        QVERIFY(!test::snapshot(overview, QStringLiteral("supervisor/overview-") + suffix).isEmpty());

        // The panel opens on the agents segment, which the cast relies on.
        QTRY_VERIFY_WITH_TIMEOUT(
            static_cast<AgentsView *>(panel->currentView())->model()->rowCount() == 8, 15000);
        QVERIFY(!test::snapshot(&window, QStringLiteral("supervisor/agents-") + suffix).isEmpty());

        panel->segments().at(1)->click();
        auto *calls = qobject_cast<CallsView *>(panel->currentView());
        // A null here means that the click did not switch the segment.
        QVERIFY(calls);
        QTRY_COMPARE_WITH_TIMEOUT(calls->model()->rowCount(), 8, 15000);
        QVERIFY(!test::snapshot(&window, QStringLiteral("supervisor/calls-") + suffix).isEmpty());

        calls->choose(0, QStringLiteral("listen"));
        SpyDialog *dialog = nullptr;
        // Choosing an action may open the dialog later, so the search is repeated until it is
        // found under the window.
        QTRY_VERIFY((dialog = window.findChild<SpyDialog *>()) != nullptr);
        QVERIFY(!test::snapshot(dialog, QStringLiteral("supervisor/listen-in-choice-") + suffix).isEmpty());
        // The third mode is picked, so the active picture shows a choice other than the default.
        dialog->modeRows().at(2)->click();
        dialog->startButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->isActive(), 15000);
        QVERIFY(!test::snapshot(dialog, QStringLiteral("supervisor/listen-in-active-") + suffix).isEmpty());
        dialog->stopButton()->click();
        // The search comes first: the dialog pointer is used only while a SpyDialog still exists
        // under the window.
        QTRY_VERIFY_WITH_TIMEOUT(!window.findChild<SpyDialog *>() || !dialog->isVisible(), 15000);

        panel->segments().at(2)->click();
        auto *analytics = qobject_cast<AnalyticsView *>(panel->currentView());
        QVERIFY(analytics);
        // The two reports load separately, so the picture has to wait for both.
        QTRY_VERIFY_WITH_TIMEOUT(analytics->abandonAsync()->page() == AsyncView::Page::data, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(analytics->slaAsync()->page() == AsyncView::Page::data, 15000);
        QVERIFY(!test::snapshot(&window, QStringLiteral("supervisor/analytics-") + suffix).isEmpty());
    }
};

QTEST_MAIN(TestSupervisorPictures)
#include "tst_supervisor_pictures.moc"
