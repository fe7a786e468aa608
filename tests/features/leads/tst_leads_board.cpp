/*
 * Exercises the deals section: a kanban board with one column per pipeline stage, the summary
 * beside it and the form that creates or edits a deal. Most tests register server answers if they
 * need special ones, call openSection(), which waits for the board, then act through drops, clicks
 * or keys and check both the widgets and the recorded requests. A move shows at once and is undone
 * if the server refuses it, while an accepted change loads the deals again. The remaining tests
 * cover value parsing, money text, the widgets the shell mounts and how the repository reads
 * wrapped lists.
 */
#include <QTest>
#include <QJsonArray>
#include <QJsonObject>

#include "../crm/crmops_fixture.h"
#include "data/repositories/api_pipeline_repository.h"
#include "features/leads/deal_form.h"
#include "features/leads/leads_board.h"
#include "features/leads/leads_center.h"
#include "features/campaign/outbound_campaign_banner.h"
#include "features/campaign/outbound_campaign_center.h"
#include "features/gamification/gamification_view.h"
#include "features/shell/section_view.h"
#include "features/shell/widgets/nav_rail.h"
#include "support/widget_snapshot.h"

#include <QAbstractItemModelTester>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>

using namespace tervanis;
using tervanis::test::CrmopsFixture;

namespace {

// Lists the ids in the order the column's model holds them, so comparisons check the order of the
// cards as well as their presence.
QStringList dealIds(StageColumn *column)
{
    QStringList ids;
    for (const KanbanDeal &deal : column->model()->deals()) {
        ids << deal.id;
    }
    return ids;
}

// Drops a dragged deal card on a column, as the window system delivers it.
void dropDeal(StageColumn *column, const QString &dealId)
{
    // The events keep only a pointer to the mime data, so it must outlive both sendEvent() calls.
    // These are synchronous, which makes a local object enough.
    QMimeData mime;
    mime.setData(QString::fromLatin1(dealMimeType), dealId.toUtf8());
    const QPointF at(column->width() / 2.0, column->height() / 2.0);
    // Qt hands a drop to the widget that accepted the drag enter before it. Without this event the
    // drop would reach no column, and a column that refuses drops is skipped in the same way as
    // with a real drag.
    QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(column, &enter);
    QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(column, &drop);
}

// The form is a window of its own and not a child of the board, so it is looked for among the
// top-level widgets. Hidden forms don't count, and the result is null while none is open, which
// lets callers poll it.
DealForm *openForm()
{
    DealForm *found = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *form = qobject_cast<DealForm *>(widget); form && form->isVisible()) {
            found = form;
        }
    }
    return found;
}

} // namespace

class TestLeadsBoard : public QObject
{
    Q_OBJECT

    CrmopsFixture m_fixture;
    // Both are owned by the fixture's host, not by the test. Each openSection() replaces the host
    // and sets them anew.
    LeadsCenter *m_center = nullptr;
    LeadsBoard *m_board = nullptr;

    // Opens the section for an agent with the given permissions, by default both creating and
    // updating deals. It returns once the board is shown, so the tests can use column() straight
    // away.
    void openSection(const QStringList &permissions = {"crm_deal:create", "crm_deal:update"})
    {
        m_fixture.makeContainer(CrmopsFixture::agent(permissions));
        auto *host = new QWidget();
        auto *row = new QHBoxLayout(host);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        m_center = new LeadsCenter(host);
        m_center->setFixedWidth(300);
        m_board = new LeadsBoard(host);
        row->addWidget(m_center);
        row->addWidget(m_board, 1);
        m_fixture.host.reset(host);
        host->resize(1500, 640);
        host->show();
        QTRY_VERIFY_WITH_TIMEOUT(m_board->showsBoard(), 15000);
        QCOMPARE(m_board->columns().size(), 4);
    }

private Q_SLOTS:
    void initTestCase()
    {
        registerAppFonts();
        AppTheme::apply(AppBrightness::light);
    }
    void init() { QVERIFY(m_fixture.start()); }
    void cleanup()
    {
        // The pointers are cleared along with the fixture, so that no test can reach widgets of an
        // earlier one.
        m_center = nullptr;
        m_board = nullptr;
        m_fixture.stop();
    }

    void columnsSummaryAndTotals()
    {
        openSection();
        QAbstractItemModelTester tester(m_board->column("st-1")->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(dealIds(m_board->column("st-1")), (QStringList {"dl-1", "dl-2"}));
        QCOMPARE(dealIds(m_board->column("st-3")), (QStringList {"dl-4", "dl-5"}));
        // The won deal is not on the board.
        QCOMPARE(dealIds(m_board->column("st-4")), QStringList());
        QCOMPARE(m_board->column("st-1")->totalText(), QStringLiteral("$227,500"));
        // A column without deals shows no total at all, which differs from "$0", the text
        // leadsMoney() gives for zero.
        QCOMPARE(m_board->column("st-4")->totalText(), QString());
        QTRY_COMPARE(m_center->summaryOpen(), QStringLiteral("5"));
        QCOMPARE(m_center->summaryTotal(), QStringLiteral("$351,300"));
        test::snapshot(m_fixture.host.get(), QStringLiteral("leads/section-light-es"));
        AppTheme::apply(AppBrightness::dark);
        // The columns are looked up again after the theme change instead of being kept from
        // before, and the null check lets the wait go on until the column is there.
        QTRY_VERIFY(m_board->showsBoard() && m_board->column("st-1"));
        QTRY_COMPARE(dealIds(m_board->column("st-1")), (QStringList {"dl-1", "dl-2"}));
        test::snapshot(m_fixture.host.get(), QStringLiteral("leads/section-dark-es"));
        AppTheme::apply(AppBrightness::light);
    }

    void refusedMoveReturnsTheCardToItsColumn()
    {
        // The delay leaves 400 ms in which the card can be seen in its target column. With an
        // immediate refusal that state could be over before the first check.
        m_fixture.standIn->on("POST", "/api/v1/crm/deals/:id/move")
            .delay(std::chrono::milliseconds(400))
            .status(500)
            .json(QJsonObject {{"message", "stage locked"}});
        openSection();
        dropDeal(m_board->column("st-3"), QStringLiteral("dl-1"));
        // Shown in the target column at once, before the platform answers.
        QTRY_COMPARE(dealIds(m_board->column("st-3")), (QStringList {"dl-1", "dl-4", "dl-5"}));
        QCOMPARE(dealIds(m_board->column("st-1")), QStringList {"dl-2"});
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.snacks(), QStringList {"No se pudo mover el negocio"}, 15000);
        QCOMPARE(dealIds(m_board->column("st-1")), (QStringList {"dl-1", "dl-2"}));
        QCOMPARE(dealIds(m_board->column("st-3")), (QStringList {"dl-4", "dl-5"}));
        // Once the refusal is handled, the move must also be gone from the pending list, or the
        // card would still count as being on its way.
        QVERIFY(m_board->pendingMoves().isEmpty());
        QCOMPARE(test::compactJson(m_fixture.bodiesTo("POST", "/api/v1/crm/deals/dl-1/move").first()),
            QStringLiteral(R"({"stage_id":"st-3"})"));
        // The count stays at the one load from opening: the card goes back from what the board
        // already knows, without asking the server again.
        QCOMPARE(m_fixture.countTo("GET", "/api/v1/crm/deals"), 1);
    }

    void acceptedMoveReloadsAndOwnColumnSendsNothing()
    {
        openSection();
        // dl-2 already sits in st-1, so this drop changes nothing and must send no request.
        dropDeal(m_board->column("st-1"), QStringLiteral("dl-2"));
        // Gives a request started by the drop a chance to run before its absence is checked.
        QTest::qWait(0);
        QCOMPARE(m_fixture.countTo("POST", "/api/v1/crm/deals/dl-2/move"), 0);
        dropDeal(m_board->column("st-2"), QStringLiteral("dl-2"));
        // The second load of the deals is the sign that the server accepted the move; a refused
        // move leaves the count at 1.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.countTo("GET", "/api/v1/crm/deals"), 2, 15000);
        QCOMPARE(m_fixture.countTo("POST", "/api/v1/crm/deals/dl-2/move"), 1);
        QTRY_VERIFY_WITH_TIMEOUT(m_board->showsBoard(), 15000);
        QVERIFY(m_fixture.snacks().isEmpty());
    }

    void permissionsGateDragOpenAndAdd()
    {
        // The braces pass an empty list, not the default argument, so this agent has neither
        // permission.
        openSection({});
        StageColumn *column = m_board->column("st-1");
        QVERIFY(!column->acceptDrops());
        QVERIFY(!column->addButton());
        QVERIFY(!column->model()->flags(column->model()->index(0)).testFlag(Qt::ItemIsDragEnabled));
        // Sends the drop straight to the column, past the disabled drag in the list, to show that
        // the target side refuses it too.
        dropDeal(m_board->column("st-2"), QStringLiteral("dl-1"));
        QTest::qWait(0);
        QCOMPARE(m_fixture.countTo("POST", "/api/v1/crm/deals/dl-1/move"), 0);

        // Opens the section a second time, which destroys the first host. The column pointer from
        // above is dangling from here on, so the columns are fetched from the new board. Updating
        // alone allows dragging and dropping, but the add button needs the create permission.
        openSection({"crm_deal:update"});
        QVERIFY(m_board->column("st-1")->acceptDrops());
        QVERIFY(!m_board->column("st-1")->addButton());
        QVERIFY(m_board->column("st-1")->model()->flags(m_board->column("st-1")->model()->index(0)).testFlag(Qt::ItemIsDragEnabled));
    }

    // Walks through both refusals before a save succeeds. An empty title shows the required mark,
    // and typing clears it. The value "1,500" shows an error and keeps the form open, and a new
    // text clears that as well. Only the third click on save sends a request.
    void newDealRefusesAnUnreadableValue()
    {
        openSection();
        m_board->column("st-2")->addButton()->click();
        DealForm *form = nullptr;
        QTRY_VERIFY((form = openForm()));
        form->saveButton()->click();
        QVERIFY(form->showsRequired());
        QTest::keyClicks(form->titleField(), QStringLiteral(" Troncales extra "));
        QVERIFY(!form->showsRequired());
        QTest::keyClicks(form->valueField(), QStringLiteral("1,500"));
        form->saveButton()->click();
        QVERIFY(form->showsValueError());
        QVERIFY(form->isVisible());
        form->valueField()->setText(QStringLiteral("1500.5"));
        QVERIFY(!form->showsValueError());
        form->saveButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.countTo("POST", "/api/v1/crm/deals"), 1, 15000);
        // QJsonObject keeps its keys sorted, so the text has a fixed order. The title arrives
        // without the blanks typed around it, and the stage is that of the column whose add button
        // was clicked.
        QCOMPARE(test::compactJson(m_fixture.bodiesTo("POST", "/api/v1/crm/deals").first()),
            QStringLiteral(R"({"currency":"MXN","pipeline_id":"pl-1","stage_id":"st-2","title":"Troncales extra","value":1500.5})"));
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.snacks(), QStringList {"Oportunidad guardada"}, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.countTo("GET", "/api/v1/crm/deals"), 2, 15000);
    }

    void editOpensWithTheDealAndSendsNoCurrency()
    {
        // The save is made to fail, so the test sees the error notice as well as the body that was
        // sent.
        m_fixture.standIn->on("PUT", "/api/v1/crm/deals/:id").status(500).json(QJsonObject {});
        openSection();
        StageColumn *column = m_board->column("st-1");
        // visualRect() is in viewport coordinates, so the click has to go to the viewport and not
        // to the list view. Row 1 is the second card, dl-2.
        const QRect card = column->listView()->visualRect(column->model()->index(1));
        QTest::mouseClick(column->listView()->viewport(), Qt::LeftButton, {}, card.center());
        DealForm *form = nullptr;
        QTRY_VERIFY((form = openForm()));
        QCOMPARE(form->titleField()->text(), QStringLiteral("Ampliación de troncales SIP"));
        QCOMPARE(form->valueField()->text(), QStringLiteral("42500.5"));
        form->saveButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.snacks(), QStringList {"No se pudo guardar la oportunidad"}, 15000);
        // An edit sends just the title and the value. Currency, pipeline and stage, which a new
        // deal includes, are left out.
        QCOMPARE(test::compactJson(m_fixture.bodiesTo("PUT", "/api/v1/crm/deals/dl-2").first()),
            QStringLiteral(R"({"title":"Ampliación de troncales SIP","value":42500.5})"));
    }

    // Only a plain number with a decimal point is read. Where reads is false the value column is a
    // filler that the test ignores.
    void dealValueParsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<double>("value");
        QTest::newRow("integer") << "1500" << true << 1500.0;
        QTest::newRow("decimal point, blanks around") << " 1500.50 " << true << 1500.5;
        // Empty text is a valid 0, which is different from text that can't be read: the latter
        // gives no value at all.
        QTest::newRow("empty is 0") << "" << true << 0.0;
        QTest::newRow("blanks are 0") << "   " << true << 0.0;
        QTest::newRow("negative") << "-250" << true << -250.0;
        // A comma is refused in either role, as thousands separator or as decimal sign, so "1,500"
        // can never be saved as 1.5.
        QTest::newRow("thousands separator") << "1,500" << false << 0.0;
        QTest::newRow("decimal comma") << "1500,5" << false << 0.0;
        QTest::newRow("currency sign") << "$1500" << false << 0.0;
        QTest::newRow("words") << "mil" << false << 0.0;
        // Qt's own number parsing accepts "inf", so infinity has to be turned away separately.
        QTest::newRow("infinity") << "inf" << false << 0.0;
    }

    void dealValueParsing()
    {
        QFETCH(QString, text);
        QFETCH(bool, reads);
        QFETCH(double, value);
        const std::optional<double> parsed = parseDealValue(text);
        QCOMPARE(parsed.has_value(), reads);
        if (reads) {
            QCOMPARE(*parsed, value);
        }
    }

    void dealValuePrefill_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero is empty") << 0.0 << "";
        QTest::newRow("negative is kept") << -250.0 << "-250";
        QTest::newRow("integer") << 1500.0 << "1500";
        QTest::newRow("real") << 1500.25 << "1500.25";
    }

    void dealValuePrefill()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(dealValueText(value), text);
        // The text put into the form must read back as the same number, or saving an untouched
        // deal would change its value. Zero makes the trip as an empty text: 0 gives "", and ""
        // reads as 0.
        QCOMPARE(*parseDealValue(dealValueText(value)), value);
    }

    void money_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("millions, decimals cut") << 1234567.9 << "$1,234,567";
        QTest::newRow("three digits") << 999.0 << "$999";
        QTest::newRow("zero") << 0.0 << "$0";
        QTest::newRow("thousand") << 1000.0 << "$1,000";
        // The decimals are cut toward zero, so -1234.5 becomes 1,234 and not 1,235, and the minus
        // sign stands before the currency sign.
        QTest::newRow("negative") << -1234.5 << "-$1,234";
    }

    void money()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(leadsMoney(amount), text);
    }

    void theShellMountsTheseSections()
    {
        m_fixture.makeContainer();
        // Builds both widgets of a section, takes ownership of them and returns their class names.
        // The names carry the namespace, as Qt's meta-object stores them, and both widgets are
        // destroyed when the lambda returns.
        const auto mounted = [](NavSection section) {
            std::unique_ptr<QWidget> center(sectionCenter(section));
            std::unique_ptr<QWidget> detail(sectionDetail(section));
            return QStringList {QString::fromLatin1(center->metaObject()->className()),
                QString::fromLatin1(detail->metaObject()->className())};
        };
        QCOMPARE(mounted(NavSection::leads), (QStringList {"tervanis::LeadsCenter", "tervanis::LeadsBoard"}));
        QCOMPARE(mounted(NavSection::gamification),
            (QStringList {"tervanis::GamificationOverview", "tervanis::GamificationLeaderboard"}));
        QCOMPARE(mounted(NavSection::campaign),
            (QStringList {"tervanis::OutboundCampaignCenter", "tervanis::OutboundCampaignBanner"}));
    }

    // A list in the answer is used only if it contains an object. The outer "pipelines" holds just
    // numbers, so the one inside "data" wins; the outer "stages" holds just a string, so the list
    // directly under "data" is taken.
    void envelopeListWinsOnlyWithAnObject()
    {
        m_fixture.makeContainer();
        m_fixture.standIn->on("GET", "/api/v1/crm/pipelines")
            .json(QJsonObject {{"pipelines", QJsonArray {1, 2}},
                {"data", QJsonObject {{"pipelines", QJsonArray {QJsonObject {{"id", "pl-9"}, {"name", "Real"}}}}}}});
        m_fixture.standIn->on("GET", "/api/v1/crm/pipelines/:id/stages")
            .json(QJsonObject {{"stages", QJsonArray {"x"}},
                {"data", QJsonArray {QJsonObject {{"id", "b"}, {"sort_order", 2}}, QJsonObject {{"id", "a"}, {"sort_order", 1}}}}});
        auto repository = m_fixture.container->read(pipelineRepositoryProvider);
        std::optional<QList<Pipeline>> pipelines;
        std::optional<QList<PipelineStage>> stages;
        // The coroutine may still be suspended when this statement ends and the lambda object is
        // gone. It therefore captures nothing and gets what it needs as parameters, which are
        // copied into its frame. The pointers lead to the optionals above, which must live until
        // it has finished.
        [](auto repo, auto *p, auto *s) -> QCoro::Task<> {
            *p = co_await repo->pipelines();
            *s = co_await repo->stages(QStringLiteral("pl-9"));
        }(repository, &pipelines, &stages);
        // The stages are assigned last, so once they are present the pipelines are too, and one
        // wait covers both.
        QTRY_VERIFY_WITH_TIMEOUT(stages.has_value(), 15000);
        QCOMPARE(pipelines->size(), 1);
        QCOMPARE(pipelines->first().id, QStringLiteral("pl-9"));
        QCOMPARE(stages->size(), 2);
        // The server sent "b" first with sort_order 2; "a" with sort_order 1 comes first after
        // sorting.
        QCOMPARE(stages->first().id, QStringLiteral("a"));
    }
};

// The test class with Q_OBJECT is defined in this .cpp and not in a header, so its moc output has
// to be included below the class.
QTEST_MAIN(TestLeadsBoard)
#include "tst_leads_board.moc"
