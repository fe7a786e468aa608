/*
 * Sends and changes things through the product's repositories against a demo platform, then reads
 * them back to see that they were kept and landed only where they belong. Each test function gets
 * a platform and a client of its own, so it starts from the same seeded data and may change it
 * freely. The usual course is to note the state, act through succeeds, and compare with fresh
 * reads through valueOf. The helpers contents and ids reduce the records to lists of texts that
 * are easy to compare.
 */
#include <QTest>

#include "core/env/app_env.h"
#include "core/network/api_client.h"
#include "data/repositories/agent_repository.h"
#include "data/repositories/api_call_recordings_repository.h"
#include "data/repositories/api_conversation_history_repository.h"
#include "data/repositories/api_conversation_repository.h"
#include "data/repositories/api_email_repository.h"
#include "data/repositories/api_internal_chat_repository.h"
#include "data/repositories/api_recents_repository.h"
#include "data/repositories/api_sms_repository.h"
#include "data/repositories/api_voicemail_repository.h"
#include "domain/entities/chat_room.h"
#include "kit/http/http_client.h"
#include "support/demo_client.h"
#include "support/platform_demo.h"
#include "support/platform_standin.h"
#include "support/standin_wait.h"
#include "support/wav_bytes.h"

#include <QDate>
#include <QSet>

#include <memory>

using namespace tervanis;
using tervanis::testsupport::completes;
using tervanis::testsupport::PlatformDemo;
using tervanis::testsupport::PlatformStandIn;
using tervanis::testsupport::waitForTask;

namespace {

// Waits for the read and unwraps its value. A failure gives a default value and a warning, so a
// test goes on and its own checks then meet an empty list or text; T must be default constructible
// for this.
template<typename T>
T valueOf(QCoro::Task<T> task)
{
    auto outcome = waitForTask(std::move(task));
    if (!outcome.value) {
        qWarning("the request failed");
        return T {};
    }
    return *outcome.value;
}

// For actions that return nothing: success is judged by the absence of an error in the outcome.
bool succeeds(QCoro::Task<> task)
{
    return !waitForTask(completes(std::move(task))).error;
}

// Keeps the order of the list, since the tests also check where a new message appears.
QStringList contents(const QList<ConvMessage> &messages)
{
    QStringList texts;
    for (const ConvMessage &message : messages) {
        texts.append(message.content);
    }
    return texts;
}

QStringList ids(const QList<AgentConversation> &conversations)
{
    QStringList out;
    for (const AgentConversation &conversation : conversations) {
        out.append(conversation.id);
    }
    // Sorted, so the comparison is about which conversations are listed and not about their order.
    // Expected lists must be written in sorted order too.
    out.sort();
    return out;
}

} // namespace

// The demo platform keeps what the user sends and changes, as the platform would: each is read back through the
// product's own repositories, after the send and again on a later read (what a refresh does).
class TestDemoKept : public QObject
{
    Q_OBJECT

    std::unique_ptr<PlatformStandIn> m_standIn;
    // Shared with the repositories, which the tests create as locals so that they are gone before
    // cleanup releases it.
    std::shared_ptr<kit::HttpClient> m_client;

private slots:
    void init()
    {
        m_standIn = std::make_unique<PlatformStandIn>();
        QVERIFY(m_standIn->start());
        PlatformDemo::install(*m_standIn);
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = m_standIn->apiBaseUrl().toString();
        settings.extraCaFile = m_standIn->caFile();
        AppEnv::overrideSettings(settings);
        m_client = std::make_shared<kit::HttpClient>(apiClientOptions());
    }

    void cleanup()
    {
        // Qt Test runs this after each function, also a failed one. The client goes first, while
        // its server still exists.
        m_client.reset();
        m_standIn.reset();
        AppEnv::resetSettings();
    }

    void conversationReplyStaysInItsOwnThread()
    {
        ApiConversationRepository repository(m_client);
        // The seeded thread is kept to show that later messages are added in front of it and
        // replace nothing.
        const QStringList before = contents(valueOf(repository.messages("conv-1")));
        QVERIFY(!before.isEmpty());
        // If both threads held the same messages from the start, a reply that went to the wrong
        // one would be harder to notice.
        QVERIFY2(before != contents(valueOf(repository.messages("conv-2"))), "two conversations share one thread");
        QVERIFY(succeeds(repository.reply("conv-1", "Su pedido sale hoy")));
        QVERIFY(succeeds(repository.addNote("conv-1", "Cliente frecuente")));
        // The second pass stands for a refresh: a message that showed up just once after sending
        // would fail here.
        for (int read = 0; read < 2; ++read) {
            const QList<ConvMessage> thread = valueOf(repository.messages("conv-1"));
            // Newest first.
            QCOMPARE(contents(thread), (QStringList {"Cliente frecuente", "Su pedido sale hoy"} + before));
            // The note was added after the reply, so the note is at index 0 and the reply at index
            // 1. The comparison above has already shown that both exist.
            QVERIFY(thread.at(1).mine());
            QVERIFY(thread.first().isInternal);
            QVERIFY(!contents(valueOf(repository.messages("conv-2"))).contains("Su pedido sale hoy"));
        }
    }

    void internalChatMessageStaysInItsRoom()
    {
        ApiInternalChatRepository chat(m_client);
        const QString me = QStringLiteral("usr-demo-agent");
        // The rooms must differ beforehand, for the same reason as the conversation threads.
        QVERIFY(contents(valueOf(chat.messages("r1", me))) != contents(valueOf(chat.messages("r2", me))));
        QVERIFY(succeeds(chat.send("r2", "Te lo paso en un minuto")));
        const QList<ConvMessage> room = valueOf(chat.messages("r2", me));
        // A room lists its newest message last, unlike a conversation thread, which lists it
        // first.
        QCOMPARE(room.last().content, QStringLiteral("Te lo paso en un minuto"));
        QCOMPARE(room.last().senderType, QStringLiteral("agent"));
        QVERIFY(!contents(valueOf(chat.messages("r1", me))).contains("Te lo paso en un minuto"));
        bool previewed = false;
        for (const ChatRoom &listed : valueOf(chat.rooms())) {
            // Both the room and the text must match in one entry, so the message shown as the
            // preview of another room does not count.
            previewed |= listed.id == u"r2" && listed.lastMessagePreview == u"Te lo paso en un minuto";
        }
        QVERIFY2(previewed, "the room list does not show the last message");
    }

    void smsAndMailAreListedAfterSending()
    {
        ApiSmsRepository sms(m_client);
        // The counters are read before sending, so the checks need no knowledge of how many
        // messages the demo holds.
        const qint64 sentToday = valueOf(sms.myStats()).today;
        const qint64 totalBefore = valueOf(sms.myMessages(50)).second;
        QVERIFY(succeeds(sms.send("Su cita quedó confirmada", "+525500001111")));
        // The list is limited to 50 entries while the second value is the total, so the growth by
        // one is checked on the total.
        const auto [after, totalAfter] = valueOf(sms.myMessages(50));
        QCOMPARE(totalAfter, totalBefore + 1);
        QCOMPARE(after.first().phoneNumber, QStringLiteral("+525500001111"));
        QCOMPARE(after.first().message, QStringLiteral("Su cita quedó confirmada"));
        QVERIFY(after.first().sentAt.has_value());
        QCOMPARE(valueOf(sms.myStats()).today, sentToday + 1);

        ApiEmailRepository mail(m_client);
        const qsizetype sentBefore = valueOf(mail.sent()).size();
        // The sixth argument comes back as the subject, the seventh as the text body and the
        // eighth as the recipients.
        QVERIFY(succeeds(mail.send(
            {}, {}, {}, "soporte@demo.mx", {}, "Seguimiento", "Le escribo por su caso.", {"cliente@ejemplo.mx"})));
        const QList<EmailMessage> sent = valueOf(mail.sent());
        QCOMPARE(sent.size(), sentBefore + 1);
        const EmailMessage mine = sent.first();
        QCOMPARE(mine.subject, QStringLiteral("Seguimiento"));
        QCOMPARE(mine.toEmails, QStringList {"cliente@ejemplo.mx"});
        QCOMPARE(mine.bodyText, QStringLiteral("Le escribo por su caso."));
        QVERIFY(!mine.whenShort().isEmpty());
        // The mailbox is named as well, so that the message is opened from the sent mail; its body
        // must match the one in the list.
        QCOMPARE(valueOf(mail.message(mine.id, "sent")).bodyText, mine.bodyText);
    }

    // The demo's own SMS were sent at fixed times: a later load lists the same times, not times moved with the clock.
    void seededSmsKeepTheirTimes()
    {
        ApiSmsRepository sms(m_client);
        // Pairs the identifier with the time, so a swap of times between two messages is noticed
        // too.
        const auto times = [&sms] {
            QStringList out;
            for (const SmsMessage &message : valueOf(sms.myMessages(50)).first) {
                out.append(message.id + QLatin1Char(' ')
                    + (message.sentAt ? message.sentAt->toString(Qt::ISODateWithMs) : QStringLiteral("none")));
            }
            return out;
        };
        const QStringList first = times();
        QCOMPARE(first.size(), 5);
        const qint64 second = QDateTime::currentSecsSinceEpoch();
        // Waits until the clock shows another second. Times worked out from the moment of loading
        // would then differ even if they were rounded to whole seconds, so equal lists mean fixed
        // times.
        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentSecsSinceEpoch() > second, 5000);
        QCOMPARE(times(), first);
    }

    // Mail reads as mail: sender, recipients, body and time, in the list and opened.
    void inboxMailHasBodyDateAndRecipients()
    {
        ApiEmailRepository mail(m_client);
        const QList<EmailMessage> inbox = valueOf(mail.inbox());
        QVERIFY(!inbox.isEmpty());
        for (const EmailMessage &message : inbox) {
            QVERIFY(!message.fromEmail.isEmpty());
            QVERIFY(!message.toEmails.isEmpty());
            QVERIFY(!message.bodyText.isEmpty());
            QVERIFY(message.whenShort().contains(u':'));
            // The list and the opened message come from separate requests, which must agree on the
            // body.
            QCOMPARE(valueOf(mail.message(message.id)).bodyText, message.bodyText);
        }
        QVERIFY(succeeds(mail.markRead(inbox.first().id)));
        // Looks at the first place again, which relies on the inbox keeping its order after the
        // change.
        QVERIFY(valueOf(mail.inbox()).first().isRead);
    }

    void agentChangesStay()
    {
        ApiAgentRepository agent(m_client);
        QVERIFY(succeeds(agent.setStatus("on_break")));
        QCOMPARE(valueOf(agent.currentStatus()), QStringLiteral("on_break"));
        QVERIFY(succeeds(agent.queueLogin({"q-soporte"})));
        // The agent is in q-ventas from the start. Logging in to a queue adds it at the end and
        // leaves the others alone; the comparison includes the order.
        QCOMPARE(valueOf(agent.activeQueueIds()), (QStringList {"q-ventas", "q-soporte"}));
        QVERIFY(succeeds(agent.queueLogout({"q-ventas"})));
        QCOMPARE(valueOf(agent.activeQueueIds()), QStringList {"q-soporte"});
        // An empty list means all queues: q-soporte, still active here, is left as well.
        QVERIFY(succeeds(agent.queueLogout({})));
        QVERIFY(valueOf(agent.activeQueueIds()).isEmpty());
    }

    void voicemailHeardStaysHeardAndPlaysItsLength()
    {
        ApiVoicemailRepository voicemail(m_client);
        // Asks the platform anew on each call, so the count reflects what is stored at that
        // moment.
        const auto unheard = [&] {
            int count = 0;
            for (const VoicemailMessage &message : valueOf(voicemail.listMessages("ext-demo-1001"))) {
                count += message.unheard ? 1 : 0;
            }
            return count;
        };
        const QList<VoicemailMessage> messages = valueOf(voicemail.listMessages("ext-demo-1001"));
        const int before = unheard();
        // Also guarantees that the loop below finds a message to mark.
        QVERIFY(before > 0);
        QString first;
        for (const VoicemailMessage &message : messages) {
            if (message.unheard && first.isEmpty()) {
                first = message.id;
            }
            // 8 kHz, 16-bit mono after a 44-byte header.
            QCOMPARE(valueOf(voicemail.fetchAudio(message.id)).size(), 44 + message.duration * 16000);
        }
        QVERIFY(succeeds(voicemail.markRead(first)));
        // The earlier count was taken before any audio was fetched, so this also requires that
        // fetching audio does not mark other messages as heard.
        QCOMPARE(unheard(), before - 1);
    }

    // Only the agent's own conversations are "mine": accepting one from the queue makes it so, transferring or
    // closing one takes it away.
    void assignmentDecidesTheAgentsList()
    {
        // The agent's list goes from conv-1 and conv-2 to all three once conv-9 is accepted, then
        // down to conv-9 alone after the transfer and the closing. The queue empties at the
        // accept, so a conversation is not in both lists.
        ApiConversationRepository repository(m_client);
        QCOMPARE(ids(valueOf(repository.list())), (QStringList {"conv-1", "conv-2"}));
        QCOMPARE(ids(valueOf(repository.queue())), QStringList {"conv-9"});
        QVERIFY(succeeds(repository.accept("conv-9")));
        QCOMPARE(ids(valueOf(repository.list())), (QStringList {"conv-1", "conv-2", "conv-9"}));
        QVERIFY(valueOf(repository.queue()).isEmpty());
        QVERIFY(succeeds(repository.transfer("conv-1", "", "usr-2", "agent")));
        QVERIFY(succeeds(repository.close("conv-2", "resolved", "")));
        QCOMPARE(ids(valueOf(repository.list())), QStringList {"conv-9"});
    }

    void historyFiltersSelectByChannelAndDate()
    {
        ApiConversationHistoryRepository history(m_client);
        // The unfiltered page is the yardstick for the two filters below.
        const HistoryPage all = valueOf(history.history("usr-demo-agent", "all", 1, {}, std::nullopt));
        QSet<QString> channels;
        for (const AgentConversation &conversation : all.items) {
            channels.insert(conversation.channel);
        }
        QVERIFY2(channels.size() >= 5, "the history holds too few channels to filter");
        const HistoryPage mail = valueOf(history.history("usr-demo-agent", "email", 1, {}, std::nullopt));
        // A filter has to keep something and drop something. Without the second half, a platform
        // that ignored the channel would pass whenever the first page held mail only.
        QVERIFY(!mail.items.isEmpty() && mail.total < all.total);
        for (const AgentConversation &conversation : mail.items) {
            QCOMPARE(conversation.channel, QStringLiteral("email"));
        }
        // The start of a 7-day range, counted from now, goes in where the unfiltered call passes
        // nullopt. The demo history must therefore reach back further than that.
        const auto week = ApiConversationHistoryRepository::rangeStart(7, QDateTime::currentDateTime());
        const HistoryPage recent = valueOf(history.history("usr-demo-agent", "all", 1, {}, week));
        QVERIFY(!recent.items.isEmpty() && recent.total < all.total);
        const QStringList threadA = [&] {
            QStringList texts;
            // Index 0 is valid here, since five distinct channels need at least five items.
            for (const ChannelMsg &message : valueOf(history.messages(all.items.at(0).id))) {
                texts.append(message.text);
            }
            return texts;
        }();
        QVERIFY(!threadA.isEmpty());
    }

    // Every call has its own recordings, if any, and a recording's audio lasts as long as the list says.
    void recordingsBelongToTheirCall()
    {
        ApiRecentsRepository recents(m_client);
        ApiCallRecordingsRepository recordings(m_client);
        const QList<RecentCall> calls = valueOf(recents.listRecents("ext-demo-1001"));
        QSet<int> directions;
        int recorded = 0;
        for (const RecentCall &call : calls) {
            directions.insert(int(call.direction));
            const QList<CallRecording> found = valueOf(recordings.forCall(call.uniqueId));
            // Counts calls that have a recording, not the recordings: a call with two of them adds
            // 1.
            recorded += found.isEmpty() ? 0 : 1;
            for (const CallRecording &recording : found) {
                // Recordings refer to a call by its uniqueId, not by the id of its list entry.
                QCOMPARE(recording.callId, call.uniqueId);
                // The same WAV layout as for voicemail: 8000 samples of 2 bytes make 16000 bytes a
                // second, so a recording of 10 seconds has 44 + 160000 = 160044 bytes.
                QCOMPARE(valueOf(recordings.fetchAudio(recording.id)).size(), 44 + recording.duration * 16000);
            }
        }
        QCOMPARE(directions.size(), 3);
        // Calls with and without recordings must both occur, otherwise one of the two cases would
        // go untested.
        QVERIFY(recorded > 0 && recorded < calls.size());
    }
};

QTEST_MAIN(TestDemoKept)
#include "tst_demo_kept.moc"
