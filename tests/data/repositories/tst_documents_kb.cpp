/*
 * Tests the documents and knowledge-base repositories, and the providers built on them, against
 * canned HTTP replies. The fixture m_f is shared by the whole class, but init() starts it and
 * cleanup() stops it around every test function and data row, so replies and request counts start
 * afresh. Repository tests use m_f.client directly, while the last two go through m_f.container
 * and wait for its providers to settle. Requests are compared in raw form where the encoding
 * matters.
 */
#include "conv_repo_fixture.h"

#include "data/repositories/api_documents_repository.h"
#include "data/repositories/api_kb_repository.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace tervanis;
using namespace tervanis::testsupport;

Q_DECLARE_METATYPE(tervanis::FailureKind)

class TestDocumentsKb : public QObject
{
    Q_OBJECT

    ConvRepoFixture m_f;
    // Removed with its contents when the test object is destroyed, so uploaded files outlive a
    // single row; a later row with the same name overwrites the file.
    QTemporaryDir m_dir;

    // Creates a small file to upload and returns its path. An empty name is replaced by "blank",
    // because filePath("") would name the directory itself. The local QFile closes on return, so
    // the content is on disk before the upload reads it.
    QString file(const QString &name)
    {
        const QString path = m_dir.filePath(name.isEmpty() ? QStringLiteral("blank") : name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("%PDF-1.4");
        return path;
    }

private slots:
    // When this check fails, Qt Test skips the test function, so no test runs without a server.
    void init() { QVERIFY2(m_f.start(), qPrintable(m_f.standIn->errorString())); }
    void cleanup() { m_f.stop(); }

    // Shows which list wins: data when it has entries, otherwise documents. Entries that are not
    // objects are dropped, so two texts give a count of 0.
    void documentList_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("count");
        QTest::newRow("empty data, documents")
            << "{\"data\":[],\"documents\":[{\"name\":\"a\"},{\"name\":\"b\"}]}" << 2;
        QTest::newRow("texts only") << "{\"data\":[\"a\",\"b\"]}" << 0;
        QTest::newRow("data wins") << "{\"data\":[{\"name\":\"a\"}],\"documents\":[{\"name\":\"b\"},{\"name\":\"c\"}]}"
                                   << 1;
    }
    void documentList()
    {
        QFETCH(QString, body);
        QFETCH(int, count);
        m_f.standIn->on("GET", "/api/v1/documents").json(parseJson(body));
        // The temporary repository lives until the end of the full expression, so it is still
        // there while waitForTask waits.
        const auto outcome = waitForTask(ApiDocumentsRepository(m_f.client).list("+52 55 1234"));
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.value->size(), count);
        // The plus sign must travel as %2B, since many servers read a bare + in a query as a
        // blank. The blanks go out as %20.
        QCOMPARE(m_f.standIn->lastRequest().rawQuery, QByteArray("contact_key=%2B52%2055%201234&limit=100"));
    }

    // Each row gives the file name, the storage server's answer and the document record that
    // should follow from them. The size passed by the caller is 100 throughout.
    void documentUpload_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("record");
        // The type is the extension in lower case, PDF becoming pdf. The size reported by storage,
        // 2048, replaces the caller's 100.
        QTest::newRow("pdf with file_id and real size") << "Informe.PDF"
                                                        << "{\"file_id\":\"f7\",\"size\":2048.0}"
                                                        << "{\"name\":\"Informe.PDF\",\"type\":\"pdf\",\"contact_key\":"
                                                           "\"ana@x.test\",\"file_path\":\"f7\",\"file_size\":2048}";
        // A name without a dot gets the type "file". The size "big" is not a number, so 100 is
        // kept, and id serves where file_id is absent.
        QTest::newRow("no dot") << "LEEME"
                                << "{\"id\":\"9\",\"size\":\"big\"}"
                                << "{\"name\":\"LEEME\",\"type\":\"file\",\"contact_key\":\"ana@x.test\",\"file_path\":"
                                   "\"9\",\"file_size\":100}";
        // A trailing dot leaves an empty extension, and that is sent as it is instead of "file".
        // The record is still created although storage returned no id.
        QTest::newRow("trailing dot, no id")
            << "raro."
            << "{}"
            << "{\"name\":\"raro.\",\"type\":\"\",\"contact_key\":\"ana@x.test\",\"file_path\":\"\",\"file_size\":100}";
    }
    void documentUpload()
    {
        QFETCH(QString, name);
        QFETCH(QString, stored);
        QFETCH(QString, record);
        m_f.standIn->on("POST", "/api/v1/storage/upload").json(parseJson(stored));
        m_f.standIn->on("POST", "/api/v1/documents").status(201).json(QJsonObject {});
        const auto outcome
            = waitForTask(finished(ApiDocumentsRepository(m_f.client).upload("ana@x.test", name, 100, file(name))));
        QVERIFY(!outcome.error);
        // Two requests in a fixed order: the file goes to storage first, because the record needs
        // the id that storage returns.
        QCOMPARE(m_f.standIn->requestCount(), 2);
        QCOMPARE(m_f.standIn->requests().first().multipartParts().first().fileName, name);
        QCOMPARE(m_f.standIn->lastRequest().json(), parseJson(record));
    }

    // When storage refuses the file, the upload must end with an AppFailure and no document
    // record. The count of 1 proves that the second request was never sent.
    void failedStorageStopsTheUpload()
    {
        m_f.standIn->on("POST", "/api/v1/storage/upload").status(413).json(QJsonObject {});
        const auto outcome
            = waitForTask(finished(ApiDocumentsRepository(m_f.client).upload("k", "a.pdf", 1, file("a.pdf"))));
        QVERIFY(outcome.errorAs<AppFailure>());
        QCOMPARE(m_f.standIn->requestCount(), 1);
    }

    // url is preferred over presigned_url, and an answer with neither gives an empty string, not
    // an error.
    void signedUrl_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("url");
        QTest::newRow("url") << "{\"url\":\"U\",\"presigned_url\":\"P\"}"
                             << "U";
        QTest::newRow("presigned") << "{\"presigned_url\":\"P\"}"
                                   << "P";
        QTest::newRow("nothing") << "{}"
                                 << "";
    }
    void signedUrl()
    {
        QFETCH(QString, body);
        QFETCH(QString, url);
        m_f.standIn->on("GET", "/api/v1/storage/files/:id/presigned").json(parseJson(body));
        QCOMPARE(*waitForTask(ApiDocumentsRepository(m_f.client).signedUrl("docs/f7")).value, url);
        // Without the encoding, the slash in docs/f7 would add a path segment and miss the route.
        QCOMPARE(m_f.standIn->lastRequest().rawPath, QByteArray("/api/v1/storage/files/docs%2Ff7/presigned"));
    }

    // An empty articles list gives way to data, while a filled one wins even if data is longer. A
    // data object without articles counts as an empty list.
    void articleEnvelopes_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("count");
        QTest::newRow("empty articles, data list")
            << "{\"articles\":[],\"data\":[{\"id\":\"1\"},{\"id\":\"2\"},{\"id\":\"3\"}]}" << 3;
        QTest::newRow("data.articles") << "{\"data\":{\"articles\":[{\"id\":\"1\"}]}}" << 1;
        QTest::newRow("data object without articles") << "{\"data\":{\"x\":[{\"id\":\"1\"}]}}" << 0;
        QTest::newRow("articles first") << "{\"articles\":[{\"id\":\"1\"}],\"data\":[{\"id\":\"2\"},{\"id\":\"3\"}]}"
                                        << 1;
    }
    void articleEnvelopes()
    {
        QFETCH(QString, body);
        QFETCH(int, count);
        // The same body is served to listing and searching, so one table holds both calls to the
        // same envelope rules.
        m_f.standIn->on("GET", "/api/v1/crm/knowledge-base").json(parseJson(body));
        m_f.standIn->on("POST", "/api/v1/crm/knowledge-base/search").json(parseJson(body));
        ApiKbRepository repository(m_f.client);
        QCOMPARE(waitForTask(repository.list("")).value->size(), count);
        // With an empty category, the parameter is left out entirely.
        QCOMPARE(m_f.standIn->lastRequest().rawQuery, QByteArray("limit=50"));
        QCOMPARE(waitForTask(repository.search("reembolso")).value->size(), count);
        QCOMPARE(m_f.standIn->lastRequest().json(), parseJson("{\"query\":\"reembolso\"}"));
    }

    void feedback()
    {
        m_f.standIn->on("POST", "/api/v1/crm/knowledge-base/:id/feedback").json(QJsonObject {});
        QVERIFY(!waitForTask(finished(ApiKbRepository(m_f.client).feedback("kb 1", false))).error);
        QCOMPARE(m_f.standIn->lastRequest().rawPath, QByteArray("/api/v1/crm/knowledge-base/kb%201/feedback"));
        // A negative answer must be sent as false; leaving the key out would lose it.
        QCOMPARE(m_f.standIn->lastRequest().json(), parseJson("{\"helpful\":false}"));
    }

    // A query of blanks lists by category; text searches with the trimmed query.
    void articlesFollowQueryAndCategory()
    {
        m_f.standIn->on("GET", "/api/v1/crm/knowledge-base").fixture("conversations/kb_articles.json");
        m_f.standIn->on("POST", "/api/v1/crm/knowledge-base/search").fixture("conversations/kb_articles.json");
        auto sub = m_f.container->listen(kbArticlesProvider,
            [](const kit::AsyncValue<QList<KbArticle>> &, const kit::AsyncValue<QList<KbArticle>> &) {});
        // Three blanks are not a search: the provider must still list, now narrowed by the
        // category set next.
        m_f.container->set(kbQueryProvider, QStringLiteral("   "));
        m_f.container->set(kbCategoryProvider, QStringLiteral("facturación"));
        // Compares just the ASCII start of the word, because the ó further on is percent-encoded
        // in the raw query.
        QTRY_VERIFY(m_f.standIn->lastRequest().rawQuery.contains("category=fact"));
        // valueOr({}) yields an empty list until a value is there, so the macro keeps retrying
        // until both articles have arrived.
        QTRY_COMPARE(m_f.container->read(kbArticlesProvider).valueOr({}).size(), 2);

        m_f.container->set(kbQueryProvider, QStringLiteral("  reembolso "));
        // The earlier listing was a GET, so waiting for a POST proves that the changed query
        // caused a new request.
        QTRY_COMPARE(m_f.standIn->lastRequest().method, QByteArray("POST"));
        QCOMPARE(m_f.standIn->lastRequest().json(), parseJson("{\"query\":\"reembolso\"}"));
    }

    // Loads a customer's documents through the provider for one contact key; the reads use the
    // same key as the subscription.
    void documentsLoaderByContactKey()
    {
        m_f.standIn->on("GET", "/api/v1/documents").fixture("conversations/documents.json");
        auto sub = m_f.container->listen(customerDocumentsProvider("ana@x.test"),
            [](const kit::AsyncValue<QList<CustomerDocument>> &, const kit::AsyncValue<QList<CustomerDocument>> &) {});
        QTRY_VERIFY(m_f.container->read(customerDocumentsProvider("ana@x.test")).hasValue());
        const auto docs = m_f.container->read(customerDocumentsProvider("ana@x.test")).value();
        QCOMPARE(docs.size(), 2);
        QCOMPARE(docs.first().sizeLabel(), QString("2 KB"));
    }
};

// No GUI application is created, so the tests can run without a display.
QTEST_GUILESS_MAIN(TestDocumentsKb)
#include "tst_documents_kb.moc"
