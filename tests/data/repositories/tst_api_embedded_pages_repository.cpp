#include <QTest>
#include <QJsonArray>
#include <QJsonObject>

#include "data/providers/per_user_selections.h"
#include "data/repositories/api_embedded_pages_repository.h"
#include "data/repositories/outbound_agent_repository.h"
#include "workspace_test_env.h"

using namespace tervanis;
using namespace tervanis::testsupport;

class TestApiEmbeddedPagesRepository : public QObject
{
    Q_OBJECT
private slots:
    void pages_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("ids");
        // A sort order sent as text is not converted, so "1" counts as 0 and the order is a (0), c
        // (1), b (2).
        QTest::newRow("data sorted, text order counts 0")
            << R"({"data":[{"id":"b","sort_order":2},{"id":"a","sort_order":"1"},{"id":"c","sort_order":1}]})"
            << QStringList {"a", "c", "b"};
        QTest::newRow("empty data falls to pages") << R"({"data":[],"pages":[{"id":"p"}]})" << QStringList {"p"};
        QTest::newRow("both empty") << R"({"data":[],"pages":[]})" << QStringList {};
        // The entry 3 is no object and is dropped without failing the list.
        QTest::newRow("top-level list") << R"([{"id":"x"},3])" << QStringList {"x"};
    }
    void pages()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, ids);
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        env.standIn.on("GET", "/api/v1/embedded-pages/my").json(parseJson(body));
        ApiEmbeddedPagesRepository repository(env.client);
        const auto outcome = waitForTask(repository.myPages());
        QVERIFY(!outcome.error);
        QStringList got;
        for (const EmbeddedPage &page : *outcome.value) {
            got << page.id;
        }
        QCOMPARE(got, ids);
    }

    void pageRecord()
    {
        const EmbeddedPage plain = EmbeddedPage::fromJson(QJsonObject {{"id", 5}});
        QCOMPARE(plain.id, QString("5"));
        QCOMPARE(plain.icon, QString("globe"));
        QCOMPARE(plain.openMode, QString("embed"));
        QCOMPARE(plain.iconData(), EmbeddedPageIcon::globe);
        QCOMPARE(EmbeddedPage::fromJson(QJsonObject {{"icon", "Analytics"}}).iconData(), EmbeddedPageIcon::chart);
        // An unknown icon name ends as webPage, while a missing one ends as globe.
        QCOMPARE(EmbeddedPage::fromJson(QJsonObject {{"icon", "rocket"}}).iconData(), EmbeddedPageIcon::webPage);
    }

    // Nothing chosen by one user may show for the next one.
    void changeOfUserResetsSelections()
    {
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        int served = 0;
        env.standIn.on("GET", "/api/v1/embedded-pages/my").handler([&](const StandInRequest &) {
            // The count goes into the id, so user1 and user2 tell the first load from the one
            // after the reset.
            ++served;
            return StandInResponse::json(
                QJsonObject {{"data", QJsonArray {QJsonObject {{"id", QStringLiteral("user%1").arg(served)}}}}});
        });
        kit::ProviderContainer container({httpClientProvider.overrideWithValue(env.client)});
        auto subscription = container.listen(myEmbeddedPagesProvider, [](const auto &, const auto &) {});
        QTRY_VERIFY(container.read(myEmbeddedPagesProvider).hasValue());
        container.set(activeCampaignProvider, std::optional<QString>("c1"));
        container.set(selectedEmbeddedPageProvider, std::optional(container.read(myEmbeddedPagesProvider).value()[0]));

        resetPerUserSelections(container);

        QVERIFY(!container.read(activeCampaignProvider));
        QVERIFY(!container.read(selectedEmbeddedPageProvider));
        QTRY_COMPARE(served, 2);
        // The handler raises the count before its answer exists, so two requests served do not yet
        // mean that the provider holds the new page.
        QTRY_VERIFY(
            container.read(myEmbeddedPagesProvider).hasValue() && !container.read(myEmbeddedPagesProvider).isLoading());
        QCOMPARE(container.read(myEmbeddedPagesProvider).value()[0].id, QString("user2"));
    }
};

QTEST_GUILESS_MAIN(TestApiEmbeddedPagesRepository)
#include "tst_api_embedded_pages_repository.moc"
