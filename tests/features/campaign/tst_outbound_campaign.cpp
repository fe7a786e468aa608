/*
 * Drives the campaign list and the call banner side by side in one window against a scripted test
 * server, checking both what the agent sees and which requests go out. A test first opens the
 * section for a user with chosen permissions, then joins campaign cmp-1, and only then can it act
 * on the call. The two widgets share one provider container, so joining in the list is what brings
 * the call to the banner through polling. Server answers and user changes arrive asynchronously,
 * so most checks wait with a timeout. The two colour tests call plain functions and need no
 * window.
 */
#include <QTest>
#include <QAbstractItemModelTester>
#include <QJsonObject>

#include "../crm/crmops_fixture.h"
#include "data/providers/session_scoped_caches.h"
#include "data/repositories/outbound_agent_repository.h"
#include "features/campaign/outbound_campaign_banner.h"
#include "features/campaign/outbound_campaign_center.h"
#include "features/campaign/outbound_dialogs.h"
#include "shared/state_views.h"
#include "support/widget_snapshot.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

using namespace tervanis;
using tervanis::test::CrmopsFixture;

namespace {

// Looks through the top-level windows for a visible dialog of type T and gives null when there is
// none, so callers repeat it inside QTRY_VERIFY until the dialog appears. With several open it
// returns the last one in Qt's list. Hidden dialogs are passed over because a closed one can stay
// in that list until it is deleted.
template<typename T>
T *openDialog()
{
    T *found = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<T *>(widget); dialog && dialog->isVisible()) {
            found = dialog;
        }
    }
    return found;
}

} // namespace

// QtTest makes one object for the whole run, so the members carry over from test to test. init()
// and cleanup() start and stop the fixture around each test function, and around each data row
// too.
class TestOutboundCampaign : public QObject
{
    Q_OBJECT

    CrmopsFixture m_fixture;
    // Not owned: both widgets are children of the host held by the fixture, and each openSection()
    // points them at new ones.
    OutboundCampaignCenter *m_center = nullptr;
    OutboundCampaignBanner *m_banner = nullptr;

    // Builds the container before the widgets, because the center and the banner read their
    // providers from it. Every test that touches m_center or m_banner must call this first. The
    // default user usr-ana is the id that the session requests are expected to carry.
    void openSection(const QStringList &permissions, const QString &userId = QStringLiteral("usr-ana"))
    {
        // Polls every 150 ms, so the waits in the tests see a new session state or call soon after
        // the server has it.
        m_fixture.makeContainer(CrmopsFixture::agent(permissions, userId),
            {outboundPollPeriodProvider.overrideWithValue(std::chrono::milliseconds(150))});
        auto *host = new QWidget();
        auto *row = new QHBoxLayout(host);
        row->setContentsMargins(0, 0, 0, 0);
        m_center = new OutboundCampaignCenter(host);
        // With the host 960 wide, the list keeps 340 and the banner, the only one with a stretch
        // factor, takes the remaining 620 less the layout's spacing.
        m_center->setFixedWidth(340);
        m_banner = new OutboundCampaignBanner(host);
        row->addWidget(m_center);
        row->addWidget(m_banner, 1);
        // The fixture's host takes ownership here, and an earlier window with its widgets goes
        // away.
        m_fixture.host.reset(host);
        host->resize(960, 680);
        host->show();
    }

    // Joins by clicking the row as an agent would, then waits until the shared provider holds
    // cmp-1. Needs openSection() first.
    void joinFirstCampaign()
    {
        SectionRow *row = nullptr;
        // The assignment sits inside the macro so that the lookup runs again on every try: the row
        // exists only once the campaign list has loaded.
        QTRY_VERIFY_WITH_TIMEOUT((row = m_center->findChild<SectionRow *>(QStringLiteral("campaign-cmp-1"))), 15000);
        QTest::mouseClick(row, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.container->read(activeCampaignProvider), std::optional<QString>("cmp-1"), 15000);
    }

    // The changes sent, in order: method, path and body.
    QStringList changesSent() const
    {
        // GET requests are left out because polling makes their number depend on timing. What
        // remains is a fixed sequence that can be compared as a whole, and a request without a
        // body shows as {}.
        QStringList out;
        for (const auto &request : m_fixture.standIn->requests()) {
            if (request.method != "GET") {
                out << QString::fromLatin1(request.method) + u' ' + request.path + u' '
                        + test::compactJson(request.json().toObject());
            }
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        registerAppFonts();
        AppTheme::apply(AppBrightness::light);
    }
    // When this check fails, QtTest skips the test function, so no test runs without its server.
    void init() { QVERIFY(m_fixture.start()); }
    void cleanup()
    {
        m_center = nullptr;
        m_banner = nullptr;
        m_fixture.stop();
    }

    void joinReadyDispositionLeave()
    {
        openSection({"outbound:manage", "outbound:control", "outbound:dnc_manage"});
        auto *noCall = m_banner->findChild<EmptyDetail *>(QStringLiteral("noActiveCall"));
        QVERIFY(noCall->isVisible());
        // The label found above is kept in noCall and used again after leaving, so the banner has
        // to hide and show that same widget and not make a new one.
        joinFirstCampaign();
        QTRY_COMPARE(m_center->shownCampaignName(), QStringLiteral("Renovaciones de pólizas diciembre"));
        QTRY_COMPARE_WITH_TIMEOUT(m_center->shownStatus(), QStringLiteral("ready"), 15000);
        // The session is the signed-in agent's.
        QVERIFY(m_fixture.countTo("GET", "/api/v1/outbound/campaigns/cmp-1/sessions/usr-ana") >= 1);
        // A session path that ends without a user id would mean polling began before the user was
        // known. The check above found requests with the id appended, so this count of 0 also
        // shows that countTo() matches the whole path.
        QCOMPARE(m_fixture.countTo("GET", "/api/v1/outbound/campaigns/cmp-1/sessions/"), 0);

        // Going ready is a request of its own, and the call card is awaited only after the server
        // has received it.
        m_center->readyButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.countTo("POST", "/api/v1/outbound/campaigns/cmp-1/sessions/ready"), 1, 15000);

        QTRY_VERIFY_WITH_TIMEOUT(m_banner->showsCard(), 15000);
        QTRY_VERIFY(m_banner->dispositionButton());
        QCOMPARE(m_banner->findChild<QLabel *>(QStringLiteral("displayName"))->text(), QStringLiteral("Marisol Quintero"));
        QCOMPARE(m_banner->findChild<QWidget *>(QStringLiteral("attemptChip"))->findChild<QLabel *>("text")->text(),
            QStringLiteral("Intento #3"));
        QTRY_VERIFY_WITH_TIMEOUT(m_banner->findChild<QWidget *>(QStringLiteral("scriptSection")), 15000);
        // The script section arrives folded: its text exists but stays hidden until the toggle is
        // clicked.
        QVERIFY(!m_banner->findChild<QLabel *>(QStringLiteral("scriptContent"))->isVisible());
        QTest::mouseClick(m_banner->findChild<QPushButton *>(QStringLiteral("scriptToggle")), Qt::LeftButton);
        QVERIFY(m_banner->findChild<QLabel *>(QStringLiteral("scriptContent"))->isVisible());
        test::snapshot(m_fixture.host.get(), QStringLiteral("campaign/section-light-es"));
        AppTheme::apply(AppBrightness::dark);
        // Waits for the button again after the theme change, so that the picture is taken with the
        // card complete.
        QTRY_VERIFY(m_banner->dispositionButton());
        test::snapshot(m_fixture.host.get(), QStringLiteral("campaign/section-dark-es"));
        // The theme belongs to the whole application and initTestCase() sets it only once, so
        // without this line the tests that follow would run in dark.
        AppTheme::apply(AppBrightness::light);
        QTRY_VERIFY(m_banner->dispositionButton());

        m_banner->dispositionButton()->click();
        DispositionSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = openDialog<DispositionSheet>()));
        // Attached before the rows are awaited, so it also watches model changes that come while
        // they load. A broken model rule then counts as a test failure.
        QAbstractItemModelTester tester(sheet->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTRY_COMPARE_WITH_TIMEOUT(sheet->model()->rowCount(), 4, 15000);
        // The rows in the tenant's order, each with its end mark; do-not-call explains itself.
        QStringList shown;
        // Joins label, category and end mark with bars, so that an absent part stays visible: "No
        // contestó||" has neither category nor mark, "Volver a llamar|Seguimiento|" lacks only the
        // mark.
        for (int row = 0; row < 4; ++row) {
            const QModelIndex index = sheet->model()->index(row, 0);
            shown << index.data(Qt::DisplayRole).toString() + u'|' + index.data(DispositionListModel::CategoryRole).toString()
                    + u'|' + index.data(DispositionListModel::MarkRole).toString();
        }
        QCOMPARE(shown, (QStringList {"Renovó|Venta|success", "Volver a llamar|Seguimiento|", "No contestó||",
                            "No volver a llamar|Rechazo|dnc"}));
        QCOMPARE(sheet->model()->index(3, 0).data(Qt::ToolTipRole).toString(), AppLocalizations::current().campAddDnc());
        // An invalid value, not an empty text, is expected here, so that an ordinary row offers no
        // tooltip at all.
        QVERIFY(!sheet->model()->index(0, 0).data(Qt::ToolTipRole).isValid());
        // Rows with a category are taller than those without.
        QVERIFY(sheet->list()->visualRect(sheet->model()->index(0, 0)).height()
            > sheet->list()->visualRect(sheet->model()->index(2, 0)).height());
        // The rows must not be built from label widgets inside the list.
        QCOMPARE(sheet->list()->findChildren<QLabel *>().size(), 0);
        test::snapshot(sheet, QStringLiteral("campaign/disposition-sheet-light-es"));
        // visualRect() answers in viewport coordinates, and an item view takes its mouse input
        // through the viewport. The click therefore goes there and not to the list itself.
        const QRect renewed = sheet->list()->visualRect(sheet->model()->index(0, 0));
        QTest::mouseClick(sheet->list()->viewport(), Qt::LeftButton, {}, renewed.center());
        // One click on the row saves at once, with no further confirmation. The first row,
        // "Renovó", is the one sent as RENEWED in the list of changes below.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.countTo("PUT", "/api/v1/outbound/attempts/att-901/disposition"), 1, 15000);
        QTRY_VERIFY(m_fixture.snacks().contains(QStringLiteral("Disposición guardada")));

        m_center->leaveButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.container->read(activeCampaignProvider), std::optional<QString>(), 15000);
        QTRY_VERIFY(m_center->findChild<SectionRow *>(QStringLiteral("campaign-cmp-1"))->isVisible());
        QTRY_VERIFY(noCall->isVisible());
        // Compares the whole sequence, so an extra, repeated or misplaced change fails as well as
        // a missing one.
        QCOMPARE(changesSent(),
            (QStringList {"POST /api/v1/outbound/campaigns/cmp-1/sessions/login {}",
                "POST /api/v1/outbound/campaigns/cmp-1/sessions/ready {}",
                R"(PUT /api/v1/outbound/attempts/att-901/disposition {"disposition_code":"RENEWED","notes":""})",
                "POST /api/v1/outbound/campaigns/cmp-1/sessions/logout {}"}));
    }

    // Replaces the signed-in user while a campaign is joined. The new user must poll under their
    // own id, and clearing the caches must drop the campaign without a logout being sent in the
    // new user's name.
    void anotherUserNeverActsOnTheJoinedCampaign()
    {
        openSection({"outbound:manage"});
        joinFirstCampaign();
        QTRY_COMPARE_WITH_TIMEOUT(m_center->shownStatus(), QStringLiteral("ready"), 15000);
        // A new session is polled with its own user's id.
        m_fixture.container->set(test::crmopsSessionCell, std::optional<Session>(CrmopsFixture::agent({}, "usr-bruno")));
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture.countTo("GET", "/api/v1/outbound/campaigns/cmp-1/sessions/usr-bruno") >= 1, 15000);
        // What the application does when the signed-in user changes.
        clearSessionScopedCaches(*m_fixture.container);
        // Read without waiting: the campaign must already be gone when clearSessionScopedCaches()
        // returns.
        QCOMPARE(m_fixture.container->read(activeCampaignProvider), std::optional<QString>());
        QTRY_VERIFY(m_center->findChild<SectionRow *>(QStringLiteral("campaign-cmp-1"))->isVisible());
        QTRY_VERIFY(m_banner->findChild<EmptyDetail *>(QStringLiteral("noActiveCall"))->isVisible());
        // Checked last, after the list and the empty banner are back, so a logout sent along the
        // way would have had time to arrive.
        QCOMPARE(m_fixture.countTo("POST", "/api/v1/outbound/campaigns/cmp-1/sessions/logout"), 0);
    }

    // Also shows that joining and leaving work for an agent without any permission, since the
    // section is opened with an empty list.
    void failedLeaveKeepsTheCampaign()
    {
        m_fixture.standIn->on("POST", "/api/v1/outbound/campaigns/:id/sessions/logout").status(500).json(QJsonObject {});
        openSection({});
        joinFirstCampaign();
        m_center->leaveButton()->click();
        // Compares the full list of notices, so the failed leave must give exactly one and joining
        // must have given none.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.snacks(), QStringList {"No se pudo completar la acción"}, 15000);
        QCOMPARE(m_fixture.container->read(activeCampaignProvider), std::optional<QString>("cmp-1"));
        QVERIFY(m_center->leaveButton()->isVisible());
    }

    // Sends an attended transfer, then a do-not-call entry with the reason left empty, and
    // compares both bodies in full.
    void transferAttendedAndDoNotCallWithoutReason()
    {
        openSection({"outbound:control", "outbound:dnc_manage"});
        joinFirstCampaign();
        QTRY_VERIFY_WITH_TIMEOUT(m_banner->showsCard() && m_banner->transferButton(), 15000);
        // Here outbound:manage is not held and ready was not pressed: the button is on the card
        // but disabled.
        QVERIFY(!m_banner->dispositionButton()->isEnabled());
        m_banner->transferButton()->click();
        OutboundTransferDialog *transfer = nullptr;
        QTRY_VERIFY((transfer = openDialog<OutboundTransferDialog>()));
        // The blanks around the number must be gone from the request: " 2040 " is sent as "2040".
        QTest::keyClicks(transfer->destinationField(), QStringLiteral(" 2040 "));
        transfer->attendedSwitch()->setChecked(true);
        transfer->transferButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(
            m_fixture.countTo("POST", "/api/v1/outbound/campaigns/cmp-1/calls/att-901/transfer"), 1, 15000);
        QCOMPARE(test::compactJson(m_fixture.bodiesTo("POST", "/api/v1/outbound/campaigns/cmp-1/calls/att-901/transfer").first()),
            QStringLiteral(R"({"destination":"2040","transfer_type":"attended"})"));
        QTRY_VERIFY(m_fixture.snacks().contains(QStringLiteral("Transferencia enviada")));

        // Waits for the button to be enabled, because click() on a disabled button does nothing.
        QTRY_VERIFY(m_banner->dncButton() && m_banner->dncButton()->isEnabled());
        m_banner->dncButton()->click();
        OutboundReasonDialog *reason = nullptr;
        QTRY_VERIFY((reason = openDialog<OutboundReasonDialog>()));
        // Confirmed with the field untouched. The body must then leave the reason out altogether,
        // not send it as an empty text.
        reason->confirmButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.countTo("POST", "/api/v1/outbound/dnc"), 1, 15000);
        QCOMPARE(test::compactJson(m_fixture.bodiesTo("POST", "/api/v1/outbound/dnc").first()),
            QStringLiteral(R"({"phone_number":"+525544332211","source":"agent"})"));
        QTRY_VERIFY(m_fixture.snacks().contains(QStringLiteral("Añadido a No-Llamar")));
    }

    // Covers the matching rules: case does not matter ("READY" gives the ready green), ready and
    // available share a colour, and an unknown or empty status falls back to the brand colour.
    void statusColours_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("ready in capitals") << "READY" << QColor::fromRgba(0xFF10A76D);
        QTest::newRow("available") << "available" << QColor::fromRgba(0xFF10A76D);
        QTest::newRow("pause") << "Pause" << QColor::fromRgba(0xFFE0A000);
        QTest::newRow("logged out") << "logged_out" << AppColors::textMuted();
        QTest::newRow("unknown") << "on_call" << AppColors::brand();
        QTest::newRow("empty") << "" << AppColors::brand();
    }

    void statusColours()
    {
        QFETCH(QString, status);
        QFETCH(QColor, colour);
        QCOMPARE(campaignStatusColor(status), colour);
    }

    // Only six hex digits count, with or without the hash and in either case. QColor itself would
    // accept "gray" and "#fff", so these two rows make sure that such texts fall back to the brand
    // colour.
    void dispositionColours_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("hash and lower case") << "#10a76d" << QColor::fromRgba(0xFF10A76D);
        QTest::newRow("no hash, capitals") << "F59E0B" << QColor::fromRgba(0xFFF59E0B);
        QTest::newRow("colour name") << "gray" << AppColors::brand();
        QTest::newRow("three digits") << "#fff" << AppColors::brand();
    }

    void dispositionColours()
    {
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        QCOMPARE(dispositionColor(text), colour);
    }
};

// Supplies a main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestOutboundCampaign)
#include "tst_outbound_campaign.moc"
