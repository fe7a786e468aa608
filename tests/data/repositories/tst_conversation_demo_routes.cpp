#include "conv_repo_fixture.h"

#include "data/repositories/api_conversation_form_repository.h"
#include "data/repositories/api_conversation_history_repository.h"
#include "data/repositories/api_conversation_repository.h"
#include "data/repositories/api_documents_repository.h"
#include "data/repositories/api_internal_chat_repository.h"
#include "data/repositories/api_kb_repository.h"
#include "data/repositories/api_meta_repository.h"
#include "data/repositories/api_telegram_repository.h"
#include "data/repositories/api_wacloud_repository.h"
#include "data/repositories/api_whatsapp_channel_repository.h"
#include "data/repositories/api_whatsapp_repository.h"
#include "data/repositories/api_whatsapp_template_repository.h"
#include "domain/entities/ai_assistant.h"
#include "domain/entities/canned_response.h"
#include "domain/entities/chat_room.h"
#include "domain/entities/conversation_form.h"
#include "domain/entities/conversation_tag.h"
#include "domain/entities/customer.h"
#include "support/platform_demo.h"

#include <QTemporaryDir>

using namespace tervanis;
using namespace tervanis::testsupport;

// The demo answers of the hand-started stand-in are read by the repositories as real answers would be.
class TestConversationDemoRoutes : public QObject
{
    Q_OBJECT

    ConvRepoFixture m_f;

    // Waits for the task and unwraps its result. T must be default constructible, because a failed
    // call comes back as T {}: a list read that throws gives size 0, and the comparison against 2
    // then fails at the caller's own line.
    template<typename T>
    T value(QCoro::Task<T> task)
    {
        // QCoro tasks can be moved but not copied, hence the move.
        auto outcome = waitForTask(std::move(task));
        if (outcome.error) {
            try {
                // An exception_ptr can't be inspected directly, so it is thrown again to get at
                // what(). The message is logged because the caller only sees the default value.
                std::rethrow_exception(outcome.error);
            } catch (const std::exception &e) {
                qWarning() << "failed:" << e.what();
            }
        }
        return outcome.value.value_or(T {});
    }

private slots:
    void init()
    {
        // The server has to be up before the demo is installed on it; when the start fails,
        // QVERIFY2 returns from init and the install is skipped.
        QVERIFY2(m_f.start(), qPrintable(m_f.standIn->errorString()));
        installConversationsDemo(*m_f.standIn);
    }
    void cleanup() { m_f.stop(); }

    // The expected counts are those of the demo data, so adding or removing a demo entry means
    // changing the matching number here.
    void everyReaderFindsItsData()
    {
        ApiConversationRepository conversations(m_f.client);
        QCOMPARE(value(conversations.queue()).size(), 1);
        QCOMPARE(value(conversations.list()).size(), 2);
        QCOMPARE(value(conversations.messages("conv-1")).size(), 2);
        QCOMPARE(value(conversations.tagDefinitions()).size(), 3);
        QCOMPARE(value(conversations.conversationTags("conv-1")).size(), 3);
        QCOMPARE(value(conversations.cannedResponses()).size(), 2);
        QCOMPARE(value(conversations.teams()).size(), 2);
        QCOMPARE(value(conversations.agents()).size(), 2);
        QVERIFY(value(conversations.lookupCustomer(std::nullopt, QString("+5215512345678"))).vip);
        QCOMPARE(value(conversations.customerInteractions("cus-1")).size(), 2);
        QCOMPARE(value(conversations.aiSuggestions("whatsapp", "conv-1", "hola", {})).size(), 2);
        QCOMPARE(value(conversations.aiKbSuggestions("conv-1", "reembolso")).size(), 1);
        // The result is itself an optional, so this fails both when the call throws and when the
        // answer holds no sentiment.
        QVERIFY(value(conversations.aiSentiment("whatsapp", "conv-1", {"hola"})).has_value());
        QVERIFY(value(conversations.aiTransferSummary("conv-1")).has_value());
        QCOMPARE(value(conversations.createSurvey("conv-1", "whatsapp", "cus-1")), QString("/survey/demo-token"));
        QTemporaryDir dir;
        QFile file(dir.filePath("nota.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The upload takes a path, so a real file is needed. Closing it flushes the buffered text
        // to disk before the repository reads it, and the directory is removed when dir goes out
        // of scope.
        file.write("hola");
        file.close();
        QVERIFY(value(conversations.uploadFile(file.fileName(), "nota.txt")).contains("signature"));

        ApiInternalChatRepository chat(m_f.client);
        QCOMPARE(value(chat.rooms()).size(), 3);
        QCOMPARE(value(chat.messages("r1", "u5")).size(), 2);
        QCOMPARE(value(chat.users()).size(), 3);
        QCOMPARE(value(chat.createDm("u-2")), QString("room-dm-demo"));
        QCOMPARE(value(chat.createGroup("Equipo", {"u-2"})), QString("room-group-demo"));

        // Compares the total reported with the page, not the number of items in it. The temporary
        // repository lives until the end of the full expression, which outlasts the wait inside
        // value().
        QCOMPARE(value(ApiConversationHistoryRepository(m_f.client).history("", "", 1, "", {})).total, qint64(10));
        ApiConversationFormRepository forms(m_f.client);
        QCOMPARE(value(forms.byTrigger("team-1")).size(), 1);
        QCOMPARE(value(forms.responses("conv-1")).size(), 1);

        QCOMPARE(value(ApiWhatsappRepository(m_f.client).sessions()).size(), 3);
        QCOMPARE(value(ApiWhatsappTemplateRepository(m_f.client).templates()).size(), 3);
        QCOMPARE(value(ApiWaCloudRepository(m_f.client).templates("acc-1")).size(), 4);
        // These two channel readers take a whole conversation instead of an id, so a minimal one
        // is built from JSON with nothing but its id set.
        const AgentConversation conv = AgentConversation::fromJson(QJsonObject {{"id", "conv-1"}});
        QCOMPARE(value(ApiWaCloudRepository(m_f.client).messages(conv)).size(), 2);
        QCOMPARE(value(ApiWhatsappChannelRepository(m_f.client).messages(conv)).size(), 2);
        QCOMPARE(value(ApiMetaRepository(m_f.client).messages("conv-1")).size(), 2);
        QCOMPARE(value(ApiTelegramRepository(m_f.client).messages("conv-1")).size(), 2);

        QCOMPARE(value(ApiDocumentsRepository(m_f.client).list("ana@x.test")).size(), 2);
        QVERIFY(!value(ApiDocumentsRepository(m_f.client).signedUrl("file-123")).isEmpty());
        QCOMPARE(value(ApiKbRepository(m_f.client).list("")).size(), 2);
        QCOMPARE(value(ApiKbRepository(m_f.client).search("reembolso")).size(), 2);

        // Writes are accepted.
        QVERIFY(!waitForTask(finished(conversations.reply("conv-1", "hola"))).error);
        // waitForTask is used directly here because value() would swallow the error, and the error
        // is the only thing being checked.
        QVERIFY(!waitForTask(finished(conversations.close("conv-1", "resuelto", ""))).error);
        QVERIFY(!waitForTask(finished(chat.send("r1", "hola"))).error);
        QVERIFY(!waitForTask(finished(ApiMetaRepository(m_f.client).sendText("conv-1", "hola"))).error);
    }
};

QTEST_GUILESS_MAIN(TestConversationDemoRoutes)
#include "tst_conversation_demo_routes.moc"
