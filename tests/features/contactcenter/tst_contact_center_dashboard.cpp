#include <QTest>
#include <QJsonArray>
#include <QJsonObject>

#include "contactcenter_fixture.h"
#include "core/network/retry_interceptor.h"
#include "core/theme/call_state_colors.h"
#include "data/providers/agent_providers.h"
#include "data/providers/call_providers.h"
#include "features/call/call_modal.h"
#include "features/call/call_screen_text.h"
#include "features/call/dtmf_pad.h"
#include "features/call/transfer_sheet.h"
#include "features/contactcenter/contact_center_view.h"
#include "features/contactcenter/my_callbacks_card.h"
#include "kit/http/http_client.h"
#include "shared/detail_widgets.h"
#include "shared/search_field.h"
#include "support/container_settle.h"
#include "support/widget_snapshot.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

using namespace tervanis;
using tervanis::test::ContactCenterFixture;
using Control = ContactCenterDetail::Control;

namespace {

// Builds a confirmed inbound line with the fixed id L1, which is why the operations expected
// further down read "mute L1 on" or "hangup L1". An empty start means the line carries no start
// time. Other states are made from it with copyWith.
ActiveCall liveLine(const QString &number, const QString &name, std::optional<QDateTime> started)
{
    ActiveCall call;
    call.id = QStringLiteral("L1");
    call.state = CallState::confirmed;
    call.direction = CallDirection::inbound;
    call.remoteNumber = number;
    call.remoteName = name;
    call.startedAt = std::move(started);
    return call;
}

// Gives the colour in the form QColor::name(QColor::HexArgb) produces, so the two can be compared
// as text. A sheet that sets no colour gives an empty string, which tests use to show that a label
// keeps its default.
QString colourOf(QLabel *label)
{
    // The label's colour is set through its style sheet: "color: #aarrggbb; ...".
    const QString sheet = label->styleSheet();
    // The first "color: " in the sheet counts, so the text colour has to come before any property
    // whose name ends the same way, such as background-color. The prefix is 7 characters long and
    // "#aarrggbb" is 9, hence the offsets used below.
    const qsizetype at = sheet.indexOf(QLatin1String("color: "));
    return at < 0 ? QString() : sheet.mid(at + 7, 9);
}

} // namespace

// Qt Test runs init() and cleanup() around every test function and every data row, so each row
// gets a freshly started fixture and mounts its own view. Nothing may be carried from one row to
// the next through the members.
class TestContactCenterDashboard : public QObject
{
    Q_OBJECT

    ContactCenterFixture m_fx;
    // Plain pointer to the view mounted last; this class does not delete it. It is invalid once
    // the fixture's window goes, so it must be set again after each mount.
    ContactCenterDetail *m_view = nullptr;

    // Creates the container before the view, with the fixture's defaults. Tests that need their
    // own client or a signed-in session do these two steps themselves instead of calling this.
    ContactCenterDetail *open()
    {
        m_fx.makeContainer();
        m_view = m_fx.mount<ContactCenterDetail>(QSize(980, 900));
        return m_view;
    }
    KpiTile *tile(const char *name) const { return m_view->findChild<KpiTile *>(QLatin1String(name)); }
    // A missing tile gives an empty string instead of a crash, so a QTRY comparison can go on
    // polling. It also stays distinct from "—", the text of a tile that is there but has no
    // figure.
    QString tileValue(const char *name) const
    {
        KpiTile *found = tile(name);
        return found ? found->valueLabel()->text() : QString();
    }
    // Searches inside the named row because the label names repeat in every row. The result is
    // null while the row or label does not exist, so callers that read its text first wait for the
    // row to appear.
    QLabel *labelIn(const QString &row, const char *name) const
    {
        QWidget *found = m_view->findChild<QWidget *>(row);
        return found ? found->findChild<QLabel *>(QLatin1String(name)) : nullptr;
    }

private slots:
    void initTestCase()
    {
        registerAppFonts();
        AppTheme::apply(AppBrightness::light);
    }
    // A failed check here makes Qt Test skip the test function, so no test runs against a fixture
    // that did not start.
    void init() { QVERIFY(m_fx.start()); }
    void cleanup()
    {
        // Cleared before the fixture stops, so that no stale pointer is left for the next test.
        // The light theme is put back because it is application-wide and the dark row of
        // pictures() changes it.
        m_view = nullptr;
        m_fx.stop();
        AppTheme::apply(AppBrightness::light);
    }

    void figuresAndQueues()
    {
        open();
        // Waiting for one agent figure is enough for the three that follow, which are then
        // compared at once: 184 seconds read 3:04, 14400 seconds 4h 0m and 900 seconds 0h 15m.
        // Missed calls come from the wallboard request, which can answer later, so that tile has a
        // wait of its own.
        QTRY_COMPARE_WITH_TIMEOUT(tileValue("kpi-handled"), QStringLiteral("12"), 15000);
        QCOMPARE(tileValue("kpi-aht"), QStringLiteral("3:04"));
        QCOMPARE(tileValue("kpi-online"), QStringLiteral("4h 0m"));
        QCOMPARE(tileValue("kpi-paused"), QStringLiteral("0h 15m"));
        QTRY_COMPARE_WITH_TIMEOUT(tileValue("kpi-missed"), QStringLiteral("7"), 15000);
        QCOMPARE(colourOf(tile("kpi-missed")->valueLabel()), callColors().busy.name(QColor::HexArgb));
        // An empty result means the handled tile sets no colour of its own; only the missed count
        // is painted as a warning here.
        QCOMPARE(colourOf(tile("kpi-handled")->valueLabel()), QString());
        QCOMPARE(tile("kpi-handled")->captionLabel()->text(), QStringLiteral("ATENDIDAS"));
        QVERIFY(!m_view->findChild<QWidget *>(QStringLiteral("dashboardErrorBanner"))->isVisible());

        // The wallboard's count wins over the sum of the queues (4 against 3 + 0 + 1).
        QTRY_COMPARE(m_view->findChild<QLabel *>(QStringLiteral("waitingText"))->text(),
            QStringLiteral("4 en espera en las colas"));
        QVERIFY(m_view->findChild<QLabel *>(QStringLiteral("waitingCount"))->isVisible());

        // Waits for the last of the three rows, after which the labels of the earlier rows are
        // read without further waiting.
        QTRY_VERIFY_WITH_TIMEOUT(m_view->findChild<QWidget *>(QStringLiteral("queueRow-2")), 15000);
        QCOMPARE(labelIn("queueRow-0", "queueName")->text(), QStringLiteral("Ventas"));
        QCOMPARE(labelIn("queueRow-0", "queueWaiting")->text(), QStringLiteral("3"));
        // Three callers waiting give the busy colour and none gives the available one. The 88%
        // further down falls in the 80 to 89 band and so takes the paused colour.
        QCOMPARE(colourOf(labelIn("queueRow-0", "queueWaiting")), callColors().busy.name(QColor::HexArgb));
        QCOMPARE(colourOf(labelIn("queueRow-1", "queueWaiting")), callColors().available.name(QColor::HexArgb));
        QCOMPARE(labelIn("queueRow-0", "queueSla")->text(), QStringLiteral("88%"));
        QCOMPARE(colourOf(labelIn("queueRow-0", "queueSla")), callColors().paused.name(QColor::HexArgb));
        QCOMPARE(labelIn("queueRow-0", "queueStatus")->text(), QStringLiteral("Conectado"));
        QCOMPARE(labelIn("queueRow-2", "queueStatus")->text(), QStringLiteral("Desconectado"));
        QVERIFY(m_view->findChild<MyCallbacksCard *>());
    }

    // The rows sit on both sides of each limit: 90 and 80 belong to the better band, 89 and 79 to
    // the one below. A change from "at least" to "more than" in the code under test would fail
    // here.
    void serviceLevelBands_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("band");
        QTest::newRow("90 is green") << 90 << "available";
        QTest::newRow("89 is amber") << 89 << "paused";
        QTest::newRow("80 is amber") << 80 << "paused";
        QTest::newRow("79 is red") << 79 << "busy";
    }
    void serviceLevelBands()
    {
        QFETCH(int, percent);
        QFETCH(QString, band);
        const CallStateColors &colours = callColors();
        // The band travels as a name and is turned into a colour here, from the palette in force
        // when the row runs. Any name other than "available" or "paused" counts as busy, so a
        // misspelt band in the data would be checked as red.
        const QColor expected = band == u"available" ? colours.available
            : band == u"paused"                      ? colours.paused
                                                     : colours.busy;
        QCOMPARE(ContactCenterDetail::slaColour(percent), expected);
    }

    // The text is "available/total", and only the first number decides: "2/5" is connected, "0/5"
    // is not, even with five agents in the queue. Text that does not parse counts as not
    // connected.
    void queueConnectedByAvailableAgents_data()
    {
        QTest::addColumn<QString>("agents");
        QTest::addColumn<bool>("connected");
        QTest::newRow("none available") << "0/5" << false;
        QTest::newRow("two available") << "2/5" << true;
        QTest::newRow("not a number") << "x/5" << false;
        QTest::newRow("empty") << "" << false;
    }
    void queueConnectedByAvailableAgents()
    {
        QFETCH(QString, agents);
        QFETCH(bool, connected);
        QCOMPARE(ContactCenterDetail::queueConnected(agents), connected);
    }

    // Minutes go on counting past 59: 2 h 3 min 4 s is 7384 seconds, shown as 123:04. A missing
    // start and one 30 seconds ahead both give 00:00, so a clock that runs behind never shows a
    // negative time.
    void liveTimerText_data()
    {
        QTest::addColumn<std::optional<QDateTime>>("start");
        QTest::addColumn<QString>("text");
        const QDateTime now(QDate(2026, 5, 4), QTime(12, 0, 0));
        QTest::newRow("hours are not folded") << std::optional<QDateTime>(now.addSecs(-(2 * 3600 + 3 * 60 + 4)))
                                              << "123:04";
        QTest::newRow("no start time") << std::optional<QDateTime>() << "00:00";
        QTest::newRow("a start in the future") << std::optional<QDateTime>(now.addSecs(30)) << "00:00";
        QTest::newRow("seconds") << std::optional<QDateTime>(now.addSecs(-65)) << "01:05";
    }
    void liveTimerText()
    {
        QFETCH(std::optional<QDateTime>, start);
        QFETCH(QString, text);
        // The reference moment must equal the one in the data function, because the starts there
        // are computed back from it. Fixing it keeps the result independent of the real clock.
        QCOMPARE(elapsedCallText(start, QDateTime(QDate(2026, 5, 4), QTime(12, 0, 0))), text);
    }

    // Follows one call from arrival to hangup. A click only sends an operation to the engine; the
    // card changes when the engine publishes the line again. The test therefore plays the engine's
    // part after each click whose effect on the card it wants to see.
    void liveCallCardDrivesTheCall()
    {
        open();
        QTRY_VERIFY(m_view->findChild<QLabel *>(QStringLiteral("noActiveCall"))->isVisible());
        QCOMPARE(m_view->findChild<QLabel *>(QStringLiteral("noActiveCall"))->text(), QStringLiteral("Sin llamada en curso"));
        m_fx.engine->publish({liveLine(QStringLiteral("+525598765432"), QStringLiteral("Carla Méndez"),
            QDateTime::currentDateTime().addSecs(-75))});
        QTRY_VERIFY(m_view->control(Control::mute)->isVisible());
        QCOMPARE(m_view->findChild<QLabel *>(QStringLiteral("liveNumber"))->text(), QStringLiteral("+525598765432"));
        QCOMPARE(m_view->findChild<QLabel *>(QStringLiteral("liveName"))->text(), QStringLiteral("Carla Méndez"));
        // The line started 75 seconds ago, so the timer reads 01:15 at first. Comparing only
        // "01:1" leaves room up to 01:19 for the time the test itself takes.
        QVERIFY(m_view->findChild<QLabel *>(QStringLiteral("liveTimer"))->text().startsWith(QLatin1String("01:1")));

        QTest::mouseClick(m_view->control(Control::mute), Qt::LeftButton);
        QTRY_COMPARE(m_fx.engine->operations, QStringList {"mute L1 on"});
        m_fx.engine->publish({liveLine(QStringLiteral("+525598765432"), QStringLiteral("Carla Méndez"),
            QDateTime::currentDateTime()).copyWith(true)});
        QTRY_VERIFY(m_view->control(Control::mute)->property("active").toBool());
        QTest::mouseClick(m_view->control(Control::hold), Qt::LeftButton);
        QTRY_COMPARE(m_fx.engine->operations, (QStringList {"mute L1 on", "hold L1 on"}));
        // The hold request has been sent, yet the button is not active, because no published line
        // has said held so far. It becomes active only after the next publish.
        QVERIFY(!m_view->control(Control::hold)->property("active").toBool());

        m_fx.engine->publish({liveLine(QStringLiteral("+525598765432"), QStringLiteral("Carla Méndez"),
            QDateTime::currentDateTime()).copyWith(std::nullopt, std::nullopt, CallState::held)});
        QTRY_VERIFY(m_view->control(Control::hold)->property("active").toBool());
        // Back to a plain confirmed line, and the recorded operations are emptied so that the next
        // comparison holds just the keypad's own entry.
        m_fx.engine->publish({liveLine(QStringLiteral("+525598765432"), QStringLiteral("Carla Méndez"),
            QDateTime::currentDateTime())});
        m_fx.engine->operations.clear();

        QTest::mouseClick(m_view->control(Control::keypad), Qt::LeftButton);
        // The pad opens in the window and not inside the view, so it is looked up from there. It
        // is closed again, and seen to be gone, before the transfer sheet is opened.
        QTRY_VERIFY(DtmfPad::openIn(m_fx.window.get()));
        DtmfPad *pad = DtmfPad::openIn(m_fx.window.get());
        QTest::mouseClick(pad->key(u'5'), Qt::LeftButton);
        QTRY_COMPARE(m_fx.engine->operations, QStringList {"dtmf L1 5"});
        QTest::mouseClick(pad->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!DtmfPad::openIn(m_fx.window.get()));

        m_fx.engine->operations.clear();
        QTest::mouseClick(m_view->control(Control::transfer), Qt::LeftButton);
        TransferSheet *sheet = nullptr;
        // Runs again on each retry until one of the open modals holds a transfer sheet. The
        // assignment inside the condition is intended: it leaves the sheet found in the outer
        // variable for the typing below.
        QTRY_VERIFY([&] {
            for (CallModal *modal : CallModal::openIn(m_fx.window.get())) {
                if ((sheet = modal->card()->findChild<TransferSheet *>())) {
                    return true;
                }
            }
            return false;
        }());
        QTest::keyClicks(sheet->searchField(), QStringLiteral("3005"));
        QTest::keyClick(sheet->searchField(), Qt::Key_Return);
        QTRY_COMPARE(m_fx.engine->operations, QStringList {"transfer L1 3005"});
        // While the far end carries it out the card says where the call is going; it can still be hung up.
        auto *note = m_view->findChild<QLabel *>(QStringLiteral("liveTransfer"));
        QVERIFY(note);
        // Asking for the transfer does not show the note; the line must first report that it is
        // transferring. The published line carries only the caller's number, so the 3005 in the
        // note has to come from the request made in the sheet.
        QVERIFY(!note->isVisible());
        m_fx.engine->publish(
            {liveLine(QStringLiteral("+525598765432"), QStringLiteral("Carla Méndez"), QDateTime::currentDateTime())
                    .copyWith(std::nullopt, std::nullopt, CallState::transferring)});
        QTRY_VERIFY(note->isVisible());
        QCOMPARE(note->text(), QStringLiteral("Transfiriendo a 3005…"));

        m_fx.engine->operations.clear();
        QTest::mouseClick(m_view->control(Control::hangup), Qt::LeftButton);
        QTRY_COMPARE(m_fx.engine->operations, QStringList {"hangup L1"});
        // An empty list means no line is left, which brings back the text for no active call.
        m_fx.engine->publish({});
        QTRY_VERIFY(m_view->findChild<QLabel *>(QStringLiteral("noActiveCall"))->isVisible());
    }

    void callWithoutNumberShowsTheNameTwice()
    {
        open();
        // With no number the name takes its place in the number label as well, so that label is
        // never blank. With no start time the timer stays at 00:00.
        m_fx.engine->publish({liveLine(QString(), QStringLiteral("Recepción"), std::nullopt)});
        QTRY_VERIFY(m_view->findChild<QLabel *>(QStringLiteral("liveName"))->isVisible());
        QCOMPARE(m_view->findChild<QLabel *>(QStringLiteral("liveNumber"))->text(), QStringLiteral("Recepción"));
        QCOMPARE(m_view->findChild<QLabel *>(QStringLiteral("liveName"))->text(), QStringLiteral("Recepción"));
        QCOMPARE(m_view->findChild<QLabel *>(QStringLiteral("liveTimer"))->text(), QStringLiteral("00:00"));
    }

    void failedFiguresShowTheBannerAndRetry()
    {
        // Only the agent's figures fail. The wallboard still answers, so the missed count loads as
        // usual beside tiles that show a dash, and the banner appears although part of the
        // dashboard has data.
        m_fx.standIn->on("GET", test::agentMe + "/metrics").status(500).json(QJsonObject {});
        open();
        QTRY_VERIFY_WITH_TIMEOUT(m_view->findChild<QWidget *>(QStringLiteral("dashboardErrorBanner"))->isVisible(), 15000);
        QVERIFY(m_fx.visibleTexts(m_view).contains(QStringLiteral("No se pudieron cargar los datos del panel.")));
        QCOMPARE(tileValue("kpi-handled"), QStringLiteral("—"));
        QCOMPARE(tileValue("kpi-aht"), QStringLiteral("—"));
        QTRY_COMPARE_WITH_TIMEOUT(tileValue("kpi-missed"), QStringLiteral("7"), 15000);

        // Setting the route again replaces the failing answer, so the request made by the retry
        // button gets the figure 3.
        m_fx.standIn->on("GET", test::agentMe + "/metrics")
            .json(QJsonObject {{"data", QJsonObject {{"total_handled_today", 3}}}});
        QTest::mouseClick(m_view->findChild<QPushButton *>(QStringLiteral("dashboardRetry")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(tileValue("kpi-handled"), QStringLiteral("3"), 15000);
        QVERIFY(!m_view->findChild<QWidget *>(QStringLiteral("dashboardErrorBanner"))->isVisible());
    }

    // Polls refused by the platform or held past the client's limit (the program's own client and retries, with a
    // receive limit short enough for a test): the banner stands for as long as they fail, the last figures stay,
    // and Reintentar brings the table back once the platform answers again.
    void failedPollsShowTheBannerUntilRetry_data()
    {
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("polledBefore");
        QTest::newRow("refused, nothing polled yet") << false << false;
        QTest::newRow("held past the limit, nothing polled yet") << true << false;
        QTest::newRow("refused after a successful poll") << false << true;
    }
    void failedPollsShowTheBannerUntilRetry()
    {
        QFETCH(bool, held);
        QFETCH(bool, polledBefore);
        const QString queuesPath = test::agentMe + "/queue-stats";
        const QString slaPath = QStringLiteral("/api/v1/contact-center/wallboard/sla");
        auto failPolls = [&] {
            for (const QString &path : {queuesPath, slaPath}) {
                // A held route would answer after 5 seconds, far beyond the 600 ms receive limit
                // set below, so the client gives up first. The other rows get their failure
                // straight away as a 503.
                if (held) {
                    m_fx.standIn->on("GET", path)
                        .delay(std::chrono::seconds(5))
                        .json(QJsonObject {{"data", QJsonArray {}}});
                } else {
                    m_fx.standIn->on("GET", path).status(503).json(QJsonObject {});
                }
            }
        };
        // Without an earlier poll the routes must fail before the view is mounted, or the first
        // poll would succeed and leave figures on screen. In the other case they are switched only
        // after every part has loaded.
        if (!polledBefore) {
            failPolls();
        }
        auto client = std::make_shared<kit::HttpClient>([] {
            kit::HttpClientOptions options = apiClientOptions();
            options.receiveTimeout = std::chrono::milliseconds(600);
            return options;
        }());
        // The interceptor gets a weak pointer because the client holds the interceptor. A shared
        // pointer back to the client would form a cycle and neither would be freed.
        client->addInterceptor(std::make_shared<RetryInterceptor>(std::weak_ptr<kit::HttpClient>(client)));
        m_fx.makeContainer(ContactCenterFixture::agent(), {httpClientProvider.overrideWithValue(client)});
        m_view = m_fx.mount<ContactCenterDetail>(QSize(980, 900));
        auto *banner = m_view->findChild<QWidget *>(QStringLiteral("dashboardErrorBanner"));
        // The agent's figures are not among the failing routes, so this tile fills in every row
        // and shows that the view is up and its client works.
        QTRY_COMPARE_WITH_TIMEOUT(tileValue("kpi-handled"), QStringLiteral("12"), 15000);
        if (polledBefore) {
            QTRY_VERIFY_WITH_TIMEOUT(m_view->findChild<QWidget *>(QStringLiteral("queueRow-2")), 15000);
            QTRY_COMPARE_WITH_TIMEOUT(tileValue("kpi-missed"), QStringLiteral("7"), 15000);
            QVERIFY(!banner->isVisible());
            failPolls();
        }

        QTRY_VERIFY_WITH_TIMEOUT(banner->isVisible(), 60000);
        QVERIFY(m_fx.visibleTexts(m_view).contains(QStringLiteral("No se pudieron cargar los datos del panel.")));
        if (polledBefore) {
            // The last values stay on screen under the banner.
            QCOMPARE(labelIn("queueRow-0", "queueName")->text(), QStringLiteral("Ventas"));
            QCOMPARE(tileValue("kpi-missed"), QStringLiteral("7"));
        } else {
            // Nothing answered: nothing is claimed, neither that there are no queues nor that nobody waits.
            QVERIFY(m_view->findChild<QLabel *>(QStringLiteral("noQueues"))->isVisible());
            QCOMPARE(m_view->findChild<QLabel *>(QStringLiteral("noQueues"))->text(), QStringLiteral("—"));
            QCOMPARE(m_view->findChild<QLabel *>(QStringLiteral("waitingText"))->text(), QStringLiteral("—"));
            QVERIFY(!m_view->findChild<QLabel *>(QStringLiteral("waitingCount"))->isVisible());
            QCOMPARE(tileValue("kpi-missed"), QStringLiteral("—"));
        }
        // Later polls that fail too keep it up: two more rounds, each with its retries, end while it shows.
        const qsizetype seen = m_fx.standIn->requestsTo(slaPath).size();
        QTRY_VERIFY_WITH_TIMEOUT(m_fx.standIn->requestsTo(slaPath).size() >= seen + 8, 90000);
        QVERIFY(banner->isVisible());

        // One queue with a new name, so that row 0 proves the table was loaded again and is not
        // the kept one. The row may not exist yet if nothing was polled before, so it is awaited
        // before its name is read.
        m_fx.standIn->on("GET", queuesPath)
            .json(QJsonObject {
                {"data", QJsonArray {ContactCenterFixture::queueJson("q-nuevas", "Nuevas", 2, 30, 1, 3, 91)}}});
        m_fx.standIn->on("GET", slaPath)
            .json(QJsonObject {{"data", QJsonObject {{"current_waiting", 2}, {"today_abandoned", 1}}}});
        QTest::mouseClick(m_view->findChild<QPushButton *>(QStringLiteral("dashboardRetry")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(labelIn("queueRow-0", "queueName"), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(labelIn("queueRow-0", "queueName")->text(), QStringLiteral("Nuevas"), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(tileValue("kpi-missed"), QStringLiteral("1"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!banner->isVisible(), 15000);
        QVERIFY(!m_view->findChild<QLabel *>(QStringLiteral("noQueues"))->isVisible());
        QCOMPARE(m_view->findChild<QLabel *>(QStringLiteral("waitingText"))->text(),
            QStringLiteral("2 en espera en las colas"));
    }

    // "No hay colas configuradas" and "Sin llamadas en espera" say what the platform answered; before any answer the
    // cards claim nothing.
    void queueCardsSayWhatThePlatformAnswered_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("queuesText");
        QTest::addColumn<QString>("waitingText");
        QTest::newRow("no queues and nobody waiting") << true << "No hay colas configuradas"
                                                      << "Sin llamadas en espera";
        QTest::newRow("no answer yet") << false << "—"
                                       << "—";
    }
    void queueCardsSayWhatThePlatformAnswered()
    {
        QFETCH(bool, answered);
        QFETCH(QString, queuesText);
        QFETCH(QString, waitingText);
        const QString queuesPath = test::agentMe + "/queue-stats";
        const QString slaPath = QStringLiteral("/api/v1/contact-center/wallboard/sla");
        for (const QString &path : {queuesPath, slaPath}) {
            // The wallboard answers with an object and the queue list with an array, so "nothing
            // there" needs a different shape for each path.
            const QJsonObject empty {{"data",
                path == slaPath ? QJsonValue(QJsonObject {{"current_waiting", 0}}) : QJsonValue(QJsonArray {})}};
            auto &route = m_fx.standIn->on("GET", path).json(empty);
            if (!answered) {
                route.delay(std::chrono::seconds(10)); // the platform is slow to answer
            }
        }
        open();
        QTRY_COMPARE_WITH_TIMEOUT(tileValue("kpi-handled"), QStringLiteral("12"), 15000);
        // Before comparing texts, the answered row waits until both replies have gone out, and the
        // other row until a request has been received. The dash is thus checked with a poll still
        // pending, and the banner must stay hidden, since a slow answer is not a failure.
        if (answered) {
            QTRY_COMPARE_WITH_TIMEOUT(m_fx.standIn->answeredTo(slaPath).size() > 0, true, 15000);
            QTRY_COMPARE_WITH_TIMEOUT(m_fx.standIn->answeredTo(queuesPath).size() > 0, true, 15000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!m_fx.standIn->requestsTo(slaPath).isEmpty(), 15000);
        }
        QTRY_COMPARE(m_view->findChild<QLabel *>(QStringLiteral("noQueues"))->text(), queuesText);
        QTRY_COMPARE(m_view->findChild<QLabel *>(QStringLiteral("waitingText"))->text(), waitingText);
        QVERIFY(m_view->findChild<QLabel *>(QStringLiteral("noQueues"))->isVisible());
        QVERIFY(!m_view->findChild<QLabel *>(QStringLiteral("waitingCount"))->isVisible());
        QVERIFY(!m_view->findChild<QWidget *>(QStringLiteral("dashboardErrorBanner"))->isVisible());
    }

    // Polls refused for a token the platform no longer takes while its token refresh answers 503 several times:
    // the last figures stay on screen, the banner shows as soon as a renewal fails, a dashboard opened meanwhile says
    // so at once without claiming there are no queues, and once the session is renewed every part loads again by
    // itself (the one asked by "Reintentar" during the outage too) and the banner goes.
    void pollsWaitingOnARenewalKeepTheFigures()
    {
        QVERIFY(m_fx.signIn(0.2)); // failed renewals retried 1, 3 and 9 s apart
        m_view = m_fx.mount<ContactCenterDetail>(QSize(980, 900));
        QTRY_VERIFY_WITH_TIMEOUT(m_view->findChild<QWidget *>(QStringLiteral("queueRow-2")), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(tileValue("kpi-missed"), QStringLiteral("7"), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(tileValue("kpi-handled"), QStringLiteral("12"), 15000);
        // Both helpers look the widget up through the member on each call, because the view is
        // replaced halfway through. A widget pointer kept from the first view would dangle after
        // that.
        const auto banner = [this] { return m_view->findChild<QWidget *>(QStringLiteral("dashboardErrorBanner")); };
        const auto text = [this](const char *name) { return m_view->findChild<QLabel *>(QLatin1String(name))->text(); };
        QVERIFY(!banner()->isVisible());

        // From now on the platform refuses the token it handed out (the agent's figures too, which are not polled),
        // and its refresh fails until the platform is back.
        const QByteArray refused = "Bearer " + m_fx.container->read(accessTokenProvider).value_or(QString()).toUtf8();
        const QString queuesPath = test::agentMe + "/queue-stats";
        const QString metricsPath = test::agentMe + "/metrics";
        const QString slaPath = QStringLiteral("/api/v1/contact-center/wallboard/sla");
        const QString refreshPath = QStringLiteral("/api/v1/auth/refresh");
        // Builds a route handler that answers 401 to the old token and the given figures to any
        // other. The figures can be prepared now, yet none is served until the client sends a new
        // token.
        const auto refusing = [refused](QJsonObject renewed) {
            return [refused, renewed](const testsupport::StandInRequest &request) {
                if (request.header("Authorization") == refused) {
                    return testsupport::StandInResponse::json(QJsonObject {{"message", "token expirado"}}, 401);
                }
                return testsupport::StandInResponse::json(renewed);
            };
        };
        // The renewed answers differ from those on screen: a fourth queue, 6 waiting instead of 4,
        // 8 missed instead of 7 and 13 handled instead of 12. The checks at the end can thus tell
        // a real reload from kept values.
        m_fx.standIn->on("GET", queuesPath)
            .handler(refusing(QJsonObject {{"data",
                QJsonArray {ContactCenterFixture::queueJson("q-ventas", "Ventas", 3, 187, 2, 5, 87.5),
                    ContactCenterFixture::queueJson("q-soporte", "Soporte técnico", 0, 0, 4, 4, 96.2),
                    ContactCenterFixture::queueJson("q-cobranza", "Cobranza", 1, 42, 0, 2, 72),
                    ContactCenterFixture::queueJson("q-nuevas", "Nuevas", 2, 30, 1, 3, 91)}}}));
        m_fx.standIn->on("GET", slaPath)
            .handler(refusing(QJsonObject {{"data", QJsonObject {{"current_waiting", 6}, {"today_abandoned", 8}}}}));
        m_fx.standIn->on("GET", metricsPath)
            .handler(refusing(QJsonObject {{"data",
                QJsonObject {{"total_handled_today", 13}, {"avg_handle_time_seconds", 184}, {"break_time_seconds", 900},
                    {"online_time_seconds", 14400}}}}));
        m_fx.standIn->on("POST", refreshPath).status(503).json(QJsonObject {}).times(100000);
        // The request counts below start from zero here, so the first refresh seen is one caused
        // by the refused token.
        m_fx.standIn->clearRequests();

        // Whatever happens meanwhile, the last figures stay on screen.
        QStringList lost;
        QTimer watch;
        // Samples the view every 20 ms while the QTRY waits run the event loop, which catches a
        // figure that vanishes only briefly between two checks. A failed check inside the slot
        // would not end the test, so losses are collected, five at most, and reported later.
        connect(&watch, &QTimer::timeout, this, [&] {
            const bool whole = m_view->findChild<QWidget *>(QStringLiteral("queueRow-2"))
                && !m_view->findChild<QLabel *>(QStringLiteral("noQueues"))->isVisible()
                && tileValue("kpi-missed") == QStringLiteral("7")
                && text("waitingText") == QStringLiteral("4 en espera en las colas");
            if (!whole && lost.size() < 5) {
                lost << QStringLiteral("after %1 refreshes: missed %2, %3")
                            .arg(m_fx.standIn->requestsTo(refreshPath).size())
                            .arg(tileValue("kpi-missed"), text("waitingText"));
            }
        });
        watch.start(20);

        // The first renewal fails: the banner shows over the kept figures.
        QTRY_VERIFY_WITH_TIMEOUT(m_fx.standIn->requestsTo(refreshPath).size() >= 1, 15000);
        QElapsedTimer sinceFailure;
        sinceFailure.start();
        QTRY_VERIFY_WITH_TIMEOUT(banner()->isVisible(), 15000);
        // The time runs from the moment the first refresh is seen. Under 2 seconds means the
        // banner does not wait for the later attempts, whose pauses of 1, 3 and 9 seconds add up
        // to 13.
        QVERIFY2(sinceFailure.elapsed() < 2000, qPrintable(QString::number(sinceFailure.elapsed())));
        QVERIFY(m_fx.visibleTexts(m_view).contains(QStringLiteral("No se pudieron cargar los datos del panel.")));
        QCOMPARE(labelIn("queueRow-0", "queueName")->text(), QStringLiteral("Ventas"));
        QCOMPARE(tileValue("kpi-handled"), QStringLiteral("12"));

        // It stays while the renewal keeps failing; "Reintentar" meanwhile asks the agent's figures again, which
        // fail as the renewal does.
        const qsizetype polled = m_fx.standIn->requestsTo(slaPath).size();
        QTRY_VERIFY_WITH_TIMEOUT(m_fx.standIn->requestsTo(slaPath).size() >= polled + 3, 15000);
        QVERIFY(banner()->isVisible());
        // The agent's figures are not polled, so a higher count after the click shows that the
        // button asked for them.
        const qsizetype metricsAsked = m_fx.standIn->requestsTo(metricsPath).size();
        QTest::mouseClick(m_view->findChild<QPushButton *>(QStringLiteral("dashboardRetry")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_fx.standIn->requestsTo(metricsPath).size() > metricsAsked, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(m_fx.container->read(agentMetricsProvider).hasError(), 15000);
        QVERIFY(banner()->isVisible());
        // The watch must stop before the window is destroyed below: it reads through the view
        // pointer, and a newly opened view shows dashes, which it would count as lost figures.
        watch.stop();
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(QStringLiteral("; "))));

        // The dashboard opened again while the renewal still fails says so at once, and claims nothing it was not
        // told: neither that there are no queues nor that nobody waits.
        m_fx.window.reset();
        testsupport::settleLoop(); // left: its polls stop
        m_view = m_fx.mount<ContactCenterDetail>(QSize(980, 900));
        QTRY_VERIFY_WITH_TIMEOUT(banner()->isVisible(), 3000);
        QCOMPARE(text("noQueues"), QStringLiteral("—"));
        QCOMPARE(text("waitingText"), QStringLiteral("—"));
        QCOMPARE(tileValue("kpi-missed"), QStringLiteral("—"));
        QVERIFY(m_fx.container->read(agentMetricsProvider).hasError());

        // The platform is back: the session is renewed, every part loads again by itself with the new token (the
        // agent's figures too) and the banner goes, without "Reintentar".
        m_fx.standIn->route("POST", refreshPath)->times(0);
        QTRY_VERIFY_WITH_TIMEOUT(
            m_fx.container->read(accessTokenProvider).value_or(QString()).toUtf8() != refused.mid(7), 30000);
        QVERIFY(m_fx.container->read(authControllerProvider).is<Authenticated>());
        // Row 3 exists only in the renewed table, so its appearance means the queues were loaded
        // with the new token.
        QTRY_VERIFY_WITH_TIMEOUT(labelIn("queueRow-3", "queueName"), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(tileValue("kpi-missed"), QStringLiteral("8"), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(tileValue("kpi-handled"), QStringLiteral("13"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!banner()->isVisible(), 15000);
        for (int row = 0; row < 4; ++row) {
            QVERIFY(labelIn(QStringLiteral("queueRow-%1").arg(row), "queueName"));
        }
        QCOMPARE(labelIn("queueRow-3", "queueName")->text(), QStringLiteral("Nuevas"));
        QCOMPARE(text("waitingText"), QStringLiteral("6 en espera en las colas"));
        // Renewed once: the polls since ask for no refresh.
        const qsizetype refreshes = m_fx.standIn->requestsTo(refreshPath).size();
        const qsizetype polledSince = m_fx.standIn->requestsTo(slaPath).size();
        // Two more polls must pass before the refresh count is compared; without them the count
        // could be equal simply because nothing had been asked since.
        QTRY_VERIFY_WITH_TIMEOUT(m_fx.standIn->requestsTo(slaPath).size() >= polledSince + 2, 15000);
        QCOMPARE(m_fx.standIn->requestsTo(refreshPath).size(), refreshes);
        QVERIFY(!banner()->isVisible());
        for (const QString &path : {queuesPath, metricsPath}) {
            QVERIFY(m_fx.standIn->answeredTo(path).constLast().header("Authorization") != refused);
        }
    }

    // Takes one picture per theme with a call, the queues and a callback on screen. The images are
    // not compared with a reference here; the test only requires that the snapshot is not empty.
    void pictures_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void pictures()
    {
        QFETCH(bool, dark);
        // Set before the view is created, so its widgets are built with the colours of this theme.
        AppTheme::apply(dark ? AppBrightness::dark : AppBrightness::light);
        m_fx.standIn->on("GET", "/api/v1/pbx/callbacks")
            .json(QJsonObject {{"callbacks",
                QJsonArray {QJsonObject {{"id", "cb-1"}, {"name", "Carla Méndez"}, {"callback_number", "+525598765432"},
                    {"status", "pending"}, {"scheduled_at", "2026-07-10T15:30:00"}, {"attempt_count", 1},
                    {"max_attempts", 3}}}}});
        open();
        m_fx.engine->publish({liveLine(QStringLiteral("+525598765432"), QStringLiteral("Carla Méndez"),
            QDateTime::currentDateTime().addSecs(-95))});
        // Queues, figures and callbacks load separately, so each is awaited before the picture is
        // taken. The callback row is named after its id, hence "callbackRow-cb-1".
        QTRY_VERIFY_WITH_TIMEOUT(m_view->findChild<QWidget *>(QStringLiteral("queueRow-2")), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(tileValue("kpi-handled"), QStringLiteral("12"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(m_view->findChild<QWidget *>(QStringLiteral("callbackRow-cb-1")), 15000);
        QVERIFY(!test::snapshot(m_fx.window.get(), dark ? "contactcenter/dashboard-dark" : "contactcenter/dashboard-light")
                     .isEmpty());
    }
};

// Supplies main(), which creates the application object and runs the private slots as tests. The
// class is declared in a .cpp file with Q_OBJECT, so its moc file has to be included after it.
QTEST_MAIN(TestContactCenterDashboard)
#include "tst_contact_center_dashboard.moc"
