/*
 * Feeds malformed and unusual JSON to the record readers and checks that they neither crash nor
 * throw anything unplanned. A table pairs a reader's name with a function that reads one object
 * and then uses the result, and runAll passes an object through the whole table. Two slots supply
 * the objects, one from whole documents and one by placing odd values under each known key; a
 * third works on message templates alone. Apart from one size check on a rendered template,
 * results are not compared: what counts is that nothing but a permitted refusal is thrown.
 */
#include <QTest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include "domain/entities/ai_assistant.h"
#include "domain/entities/canned_response.h"
#include "domain/entities/chat_room.h"
#include "domain/entities/conversation.h"
#include "domain/entities/conversation_form.h"
#include "domain/entities/conversation_tag.h"
#include "domain/entities/customer.h"
#include "domain/entities/customer_document.h"
#include "domain/entities/email.h"
#include "domain/entities/gamification.h"
#include "domain/entities/json_read.h"
#include "domain/entities/kb_article.h"
#include "domain/entities/meta_channel_message.h"
#include "domain/entities/outbound.h"
#include "domain/entities/sms.h"
#include "domain/entities/supervisor.h"
#include "domain/entities/telegram_channel_message.h"
#include "domain/entities/video.h"
#include "domain/entities/wacloud_channel.h"
#include "domain/entities/whatsapp_channel_message.h"
#include "domain/entities/whatsapp_template.h"
#include "support/hostile_json.h"

#include <functional>

using namespace tervanis;

namespace {

// One row of the sweep table. read returns nothing, so runAll sees just two outcomes, a normal
// return or an exception. A new record type needs a row in readers() and its JSON keys in
// allKeys(), or the sweep by key does not reach its fields.
struct Reader
{
    const char *name;
    std::function<void(const QJsonObject &)> read; // reads and exercises every derived value
    // When false, a JsonFormatError fails the test; when true, it only raises m_refusals. Other
    // exceptions fail the test either way.
    bool mayRefuse; // its rules fail the read on a wrong kind
};

// Every reader of these records, each followed by the derived values a screen would ask for.
QList<Reader> readers()
{
    // Taken once, so that the window checks of a sweep share one instant. The lambda below
    // captures it by value because it is called after this function has returned.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return {
        {"AgentConversation",
            [now](const QJsonObject &o) {
                const auto c = AgentConversation::fromJson(o);
                (void)c.displayName(), (void)c.realId(), (void)c.channelData(), (void)c.tgBotId(), (void)c.tgChatId();
                (void)c.tgUsername(), (void)c.waCloudAccountId(), (void)c.waSessionId(), (void)c.handoffReason();
                (void)c.handoffRequestedAt(), (void)c.waCloudPhone(), (void)c.waChatJid(), (void)c.metaPlatform();
                (void)c.windowClosedAt(now), (void)c.botCapturedData(), (void)qHash(c);
                // A second conversation is filled by hand with the raw object as its metadata, so
                // the getters also meet values that fromJson might have changed or left out.
                const AgentConversation fromChannel {
                    .channelId = json::textShortest(o.value(u"channel_id"_qs)), .metadata = o};
                (void)fromChannel.windowClosedAt(now), (void)fromChannel.metaPlatform();
            },
            false},
        {"ConvMessage",
            [](const QJsonObject &o) {
                // This row does not call a fromJson: the message is built field by field, with
                // json::textShortest turning whatever kind of value is found into text. The status
                // also passes through normalizedStatus before the getters run.
                const ConvMessage m {.content = json::textShortest(o.value(u"content"_qs)),
                    .type = json::textShortest(o.value(u"type"_qs)),
                    .mediaUrl = json::textShortest(o.value(u"media_url"_qs)),
                    .status = ConvMessage::normalizedStatus(json::textShortest(o.value(u"status"_qs)))};
                (void)m.display(), (void)m.isImage(), (void)m.mine(), (void)m.copyWith(u"read"_qs);
            },
            false},
        {"TransferTeam", [](const QJsonObject &o) { (void)TransferTeam::fromJson(o); }, false},
        {"TransferAgent", [](const QJsonObject &o) { (void)TransferAgent::fromJson(o).handlesChat(); }, false},
        {"ConvTag", [](const QJsonObject &o) { (void)ConvTag::fromJson(o).colorValue(); }, true},
        {"CannedResponse", [](const QJsonObject &o) { (void)CannedResponse::fromJson(o).appliesTo(u"web_chat"_qs); },
            false},
        {"CustomerCard", [](const QJsonObject &o) { (void)CustomerCard::fromJson(o); }, false},
        {"CustomerInteraction", [](const QJsonObject &o) { (void)CustomerInteraction::fromJson(o); }, false},
        {"CustomerDocument",
            [](const QJsonObject &o) {
                const auto d = CustomerDocument::fromJson(o);
                (void)d.sizeLabel(), (void)d.icon();
            },
            false},
        {"KbArticle", [](const QJsonObject &o) { (void)KbArticle::fromJson(o).snippet(); }, false},
        {"ConversationForm", [](const QJsonObject &o) { (void)ConversationForm::fromJson(o); }, false},
        {"FormField", [](const QJsonObject &o) { (void)FormField::fromJson(o); }, false},
        {"ConversationFormResponse", [](const QJsonObject &o) { (void)ConversationFormResponse::fromJson(o); }, false},
        {"AiSuggestion", [](const QJsonObject &o) { (void)AiSuggestion::fromJson(o); }, false},
        {"AiSentiment", [](const QJsonObject &o) { (void)AiSentiment::fromJson(o); }, true},
        {"AiKbArticle", [](const QJsonObject &o) { (void)AiKbArticle::fromJson(o); }, false},
        {"AiTransferSummary", [](const QJsonObject &o) { (void)AiTransferSummary::fromJson(o); }, false},
        {"ChatRoom", [](const QJsonObject &o) { (void)ChatRoom::fromJson(o).displayName(); }, true},
        {"ChatUser", [](const QJsonObject &o) { (void)ChatUser::fromJson(o); }, false},
        {"EmailMessage",
            [](const QJsonObject &o) {
                const auto m = EmailMessage::fromJson(o);
                (void)m.senderLabel(), (void)m.whenShort();
                // The attachments come from the same odd input, so their getters run once for each
                // entry that the read produced.
                for (const auto &a : m.attachments) {
                    (void)a.isImage(), (void)a.isDownloadable();
                }
            },
            false},
        {"EmailInboxAttachment", [](const QJsonObject &o) { (void)EmailInboxAttachment::fromJson(o, 0); }, false},
        {"EmailServer", [](const QJsonObject &o) { (void)EmailServer::fromJson(o).label(); }, false},
        {"EmailContactList", [](const QJsonObject &o) { (void)EmailContactList::fromJson(o); }, false},
        {"SmsMessage", [](const QJsonObject &o) { (void)SmsMessage::fromJson(o); }, false},
        {"SmsTemplate", [](const QJsonObject &o) { (void)SmsTemplate::fromJson(o); }, false},
        {"WaChannelMessage", [](const QJsonObject &o) { (void)WaChannelMessage::fromJson(o).toChannelMsg().isImage(); },
            false},
        {"WaCloudMessage",
            [](const QJsonObject &o) {
                (void)WaCloudMessage::fromJson(o).toChannelMsg(json::textShortest(o.value(u"from"_qs)));
            },
            false},
        {"WaCloudTemplate", [](const QJsonObject &o) { (void)WaCloudTemplate::fromJson(o).isApproved(); }, false},
        {"MetaChannelMessage", [](const QJsonObject &o) { (void)MetaChannelMessage::fromJson(o).toChannelMsg(); },
            false},
        {"TelegramChannelMessage",
            [](const QJsonObject &o) { (void)TelegramChannelMessage::fromJson(o).toChannelMsg(); }, false},
        {"WhatsappTemplate",
            [](const QJsonObject &o) {
                const auto t = WhatsappTemplate::fromJson(o);
                // Placeholder 1 has a value, 2 has a null string and 3 is not in the map, so a
                // text using all three makes rendering meet a filled, an empty and a missing
                // entry.
                const TemplateValues values {{1, u"A"_qs}, {2, QString()}};
                (void)t.variableCount(), (void)t.isApproved(), (void)t.renderHeader(values), (void)t.renderBody(values);
                (void)WhatsappTemplate::render(json::textShortest(o.value(u"text"_qs)), values);
            },
            false},
        {"SupActiveCall", [](const QJsonObject &o) { (void)SupActiveCall::fromJson(o); }, false},
        {"SupAgent",
            [](const QJsonObject &o) {
                const auto a = SupAgent::fromJson(o);
                (void)a.displayName(), (void)fmtDuration(a.statusSeconds);
            },
            false},
        {"SupDashboard", [](const QJsonObject &o) { (void)SupDashboard::fromJson(o); }, false},
        {"AbandonmentHour", [](const QJsonObject &o) { (void)AbandonmentHour::fromJson(o); }, false},
        {"SlaReport",
            [](const QJsonObject &o) { (void)fmtDuration(json::truncateToInt(SlaReport::fromJson(o).avgWaitSeconds)); },
            false},
        {"OutboundCampaign", [](const QJsonObject &o) { (void)OutboundCampaign::fromJson(o); }, false},
        {"OutboundSession", [](const QJsonObject &o) { (void)OutboundSession::fromJson(o); }, false},
        {"CampaignContact", [](const QJsonObject &o) { (void)CampaignContact::fromJson(o).displayName(); }, false},
        {"CampaignScript", [](const QJsonObject &o) { (void)CampaignScript::fromJson(o); }, false},
        {"outbound::Disposition", [](const QJsonObject &o) { (void)outbound::Disposition::fromJson(o).label(); },
            false},
        {"GamStats", [](const QJsonObject &o) { (void)GamStats::fromJson(o); }, false},
        {"GamBadge",
            [](const QJsonObject &o) {
                const auto b = GamBadge::fromJson(o);
                (void)b.icon(), (void)b.rarityColor();
            },
            false},
        {"GamLeaderRow", [](const QJsonObject &o) { (void)GamLeaderRow::fromJson(o); }, false},
        {"VideoRoom",
            [](const QJsonObject &o) {
                const auto r = VideoRoom::fromJson(o);
                (void)r.isLive(), (void)r.scheduledStartAt(), (void)r.scheduledEndAt();
            },
            true},
        {"VideoJoinInfo", [](const QJsonObject &o) { (void)VideoJoinInfo::fromJson(o).canConnect(); }, true},
        {"LobbyStatus",
            [](const QJsonObject &o) {
                const auto l = LobbyStatus::fromJson(o);
                (void)l.isApproved(), (void)l.isRejected();
            },
            true},
        {"VideoParticipant", [](const QJsonObject &o) { (void)VideoParticipant::fromJson(o); }, false},
        {"VideoPending", [](const QJsonObject &o) { (void)VideoPending::fromJson(o); }, false},
        {"VideoChatMessage",
            [](const QJsonObject &o) {
                // The packet written from the message is parsed again, so the output of toPacket
                // is tried on its own reader. The two messages are not compared.
                const auto m = VideoChatMessage::fromJson(o);
                (void)VideoChatMessage::fromPacket(m.toPacket());
            },
            false},
        {"VideoRecording",
            [](const QJsonObject &o) {
                const auto r = VideoRecording::fromJson(o);
                (void)r.isRecording(), (void)r.isProcessing(), (void)r.isFailed();
            },
            false},
        {"VideoInvitation", [](const QJsonObject &o) { (void)VideoInvitation::fromJson(o).isPending(); }, false},
        {"VideoSession", [](const QJsonObject &o) { (void)VideoSession::fromJson(o); }, false},
        {"SessionStats", [](const QJsonObject &o) { (void)SessionStats::fromJson(o); }, false},
        {"RecordingsStats", [](const QJsonObject &o) { (void)RecordingsStats::fromJson(o); }, false},
    };
}

// Every key any of the readers looks at, nested objects included.
const QStringList &allKeys()
{
    // Built on the first call and then kept, as the sweep walks it repeatedly for each value. The
    // adjacent literals join into one string, so each piece but the last must end in a space:
    // without it chat_id and chat_jid would fuse into one useless key. Two spaces in a row would
    // add an empty key.
    static const QStringList keys = QStringLiteral(
        "id channel status customer_id customer_name customer_identifier assigned_agent_name priority sla_breached "
        "started_at origin_id channel_id metadata assigned_team_id bot_captured_data window_expires_at chat_id "
        "chat_jid platform contact_phone content type media_url team_id name team_name user_id user_name user_email "
        "channels_enabled definition tag tag_id color title category channels full_name first_name last_name email "
        "phone phone_number mobile company company_name organization position job_title is_vip vip "
        "interaction_type summary subject description created_at occurred_at mime_type file_size file_path "
        "fields is_required label required options placeholder default_value sort_order form response_data text "
        "confidence score emotions trend excerpt relevance_score topics sentiment key_facts_extracted room_id "
        "members_count unread_count last_message_preview last_message_at peer_id role_name role_code from_email "
        "from from_name to_emails to_email body_html body_text has_attachments attachments is_read received_at "
        "sent_at filename size content_type smtp_from_email is_default message segment_count cost is_active "
        "message_id msg_id direction from_me body message_type caption sender_name push_name timestamp from_phone "
        "url from_username media_caption template_name account_id language components format buttons "
        "wait_time_seconds duration_seconds agent_state status_duration_seconds current_conversations "
        "max_concurrent_chats session_calls is_online total_conversations_today resolved_today abandoned_today "
        "currently_waiting currently_active avg_wait_time_seconds avg_handle_time_seconds sla_percentage waiting "
        "available_agents longest_wait_seconds agents_by_status queues_by_channel hour total abandoned "
        "abandonment_rate sla_response_percentage sla_resolution_percentage total_conversations resolution_rate "
        "avg_wait_time agent_status current_contact_id current_attempt_id custom_fields attempts disposition_code "
        "display_order is_success add_to_dnc total_points month_points badge_count rank avg_csat badge_definition "
        "icon_name rarity read room_code code room_type current_participants participant_count max_participants "
        "audio_only start_with_video_muted start_with_audio_muted lobby_enabled is_recording wait_for_moderator "
        "allow_recording video_quality scheduled_start scheduled_end recurrence_rule livekit_config settings "
        "user_info server_url token display_name is_moderator in_lobby participant_id identity role audio_muted "
        "is_muted sender ts recording_id egress_id EgressID size_bytes file_name room room_title room_name "
        "invitee_name session_code ended_at duration_minutes total_participants was_recorded total_sessions "
        "total_duration unique_users avg_duration count total_recordings total_duration_seconds total_size_bytes "
        "total_size duration")
                                        .split(u' ');
    return keys;
}

} // namespace

// The shared hostile-input sweep over every reader of the conversation, channel, mail, SMS, supervisor, outbound,
// gamification and video records.
class TestReadersBHostile : public QObject
{
    Q_OBJECT
private:
    // Refusals by readers that have mayRefuse set. It is not reset between slots, so it adds up
    // over all the slots run on this object.
    int m_refusals = 0;
    const QList<Reader> m_readers = readers();

    // Runs one object through the whole table; what describes the input in failure messages. QFAIL
    // marks the test as failed and returns from this function only, so the readers after the
    // failing one miss this object while the caller goes on to its next input.
    void runAll(const QJsonObject &object, const QByteArray &what)
    {
        for (const Reader &reader : m_readers) {
            // The try sits inside the loop, so a permitted refusal ends only that reader's turn
            // and the next reader still gets the object.
            try {
                reader.read(object);
            } catch (const json::JsonFormatError &) {
                // This handler stands before the general one, so a refusal is judged by mayRefuse
                // and not reported as an unexpected throw.
                if (!reader.mayRefuse) {
                    // A whole document may be passed as what, so the message shows no more than
                    // its first 120 bytes.
                    QFAIL(qPrintable(QStringLiteral("%1 refused %2")
                                         .arg(QLatin1String(reader.name), QString::fromUtf8(what.left(120)))));
                }
                ++m_refusals;
            } catch (const std::exception &error) {
                QFAIL(qPrintable(QStringLiteral("%1 threw %2 on %3")
                                     .arg(QLatin1String(reader.name), QString::fromUtf8(error.what()),
                                         QString::fromUtf8(what.left(120)))));
            }
        }
    }

private slots:
    // Each document is first tried as JSON for the table. The four calls that end the loop body
    // then get it as raw bytes or text, whether or not it parsed.
    void hostileDocuments()
    {
        for (const QByteArray &document : test::hostileJsonDocuments()) {
            // Unparsable input gives a null document, which is neither object nor array, so the
            // table is skipped and only the last four calls run. Those stand outside runAll, so an
            // exception from them leaves the slot.
            const QJsonDocument parsed = QJsonDocument::fromJson(document);
            if (parsed.isObject()) {
                runAll(parsed.object(), document);
            } else if (parsed.isArray()) {
                const QJsonArray list = parsed.array();
                for (const QJsonValue &element : list) {
                    runAll(element.toObject(), document); // a non-object element reads as the empty object
                }
            }
            (void)VideoChatMessage::fromPacket(document);
            (void)WhatsappTemplate::parseComponents(QString::fromUtf8(document));
            (void)CampaignContact::fromJson({{u"custom_fields"_qs, QString::fromUtf8(document)}});
            (void)AgentConversation {.channelId = QString::fromUtf8(document)}.tgChatId();
        }
    }

    // Gives each value to the readers in three shapes: alone under one key, under all the keys at
    // once, and one level deeper. With k keys that makes k + 2 passes through the table for a
    // value, or k + 1 when the nested shape is left out.
    void hostileValuesUnderEveryKey()
    {
        const QList<QJsonValue> values = test::hostileJsonValues();
        // The index goes into the label, as in "value #3 under title", which leads from a failure
        // back to the entry in hostileJsonValues().
        for (qsizetype v = 0; v < values.size(); ++v) {
            const QByteArray what = "value #" + QByteArray::number(v);
            QJsonObject everyKey;
            // One pass does two jobs: it fills everyKey and runs the value under this key alone.
            // everyKey is complete only when the loop ends, so its own run comes afterwards.
            for (const QString &key : allKeys()) {
                everyKey.insert(key, values.at(v));
                runAll(QJsonObject {{key, values.at(v)}}, what + " under " + key.toUtf8());
            }
            runAll(everyKey, what + " under every key");
            // Nesting a megabyte under every key of every key only multiplies the text forms; small values suffice.
            if (json::textShortest(values.at(v)).size() > 256) {
                // Only the nested shape is dropped; the runs above have already used the large
                // value.
                continue;
            }
            // Each key holds the same everyKey object, so a reader that steps into a nested object
            // finds the known keys there again. With k keys the value appears k * k times.
            QJsonObject nested;
            for (const QString &key : allKeys()) {
                nested.insert(key, everyKey);
            }
            runAll(nested, what + " nested under every key");
        }
        // The strict readers must actually refuse some of these, or the sweep tests nothing of them.
        QVERIFY(m_refusals > 0);
    }

    // Uses the same odd values as the key sweep, but as template text, and then checks rendering
    // on a very large body.
    void hostileTemplateTexts()
    {
        const QList<QJsonValue> values = test::hostileJsonValues();
        TemplateValues fill;
        for (qint64 n = 0; n < 50; ++n) {
            // Each replacement is itself a placeholder for the next number: 0 gives {{1}}, 1 gives
            // {{2}}, and 49 gives {{50}}, which has no entry. A renderer that scanned its own
            // output would run along this chain.
            fill.insert(n, QStringLiteral("{{%1}}").arg(n + 1));
        }
        for (const QJsonValue &value : values) {
            const QString text = json::textShortest(value);
            // The rendered text can still hold placeholders that came from fill, so varIndices is
            // tried on such output and not on the raw value.
            const QString rendered = WhatsappTemplate::render(text, fill);
            (void)WhatsappTemplate::varIndices(rendered);
        }
        // A huge body with many placeholders renders in one pass (no rescanning of inserted values).
        const QString big = QStringLiteral("{{1}}").repeated(200000);
        // The 5 characters of {{1}} times 200000 make 1,000,000. Each placeholder is replaced by
        // an identical one, so the size must not change, and a renderer that kept replacing
        // inserted text would not come to an end.
        QCOMPARE(WhatsappTemplate::render(big, {{1, u"{{1}}"_qs}}).size(), big.size());
    }
};

QTEST_GUILESS_MAIN(TestReadersBHostile)
#include "tst_readers_b_hostile.moc"
