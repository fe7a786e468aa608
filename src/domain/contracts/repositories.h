/*
 * Declares abstract interfaces through which callers read backend data and request changes;
 * nothing here holds a connection or does any work itself. Every operation returns a QCoro task to
 * be awaited and takes its arguments by value, so an implementation written as a coroutine owns
 * its copies across suspensions. Reads deliver entities, lists or an optional, while many actions
 * deliver nothing, so their effect shows only in a later read. Ids tie the calls together: what
 * one call returns is often the key another one needs.
 */
#pragma once

#include "domain/entities/call_queue.h"
#include "domain/entities/contact.h"
#include "domain/entities/crm_brief.h"
#include "domain/entities/crm_card.h"
#include "domain/entities/follow_me.h"
#include "domain/entities/phone_callback.h"
#include "domain/entities/recent_call.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QList>
#include <QStringList>

#include <optional>
#include <utility>

// The contracts of the core backend areas. Screens and providers see only these; each has one REST
// implementation named like it with the prefix Api. Records of the messaging areas are declared with their own
// entities and only named here.
namespace tervanis {

// Naming these types is enough to declare tasks and lists of them. Code that implements or awaits
// such a method needs the full definition, so it must include the entity's own header as well. The
// declarations have to stay inside this namespace, or they would name different types.
struct AgentConversation;
struct ConvMessage;
struct ConvTag;
struct CannedResponse;
struct TransferTeam;
struct TransferAgent;
struct CustomerCard;
struct CustomerInteraction;
struct AiSuggestion;
struct AiSentiment;
struct AiKbArticle;
struct AiTransferSummary;
struct ChatRoom;
struct ChatUser;
struct EmailMessage;
struct EmailServer;
struct EmailAttachmentUpload;
struct EmailContactList;
struct SmsMessage;
struct SmsTemplate;
struct SmsStats;
struct WhatsappSession;
struct AppNotification;
struct VideoRoom;
struct VideoJoinInfo;
struct LobbyStatus;
struct VideoParticipant;
struct VideoPending;
struct VideoInvitation;
struct VideoChatMessage;
struct VideoRecording;
struct RecordingsStats;
struct VideoSession;
struct SessionStats;

class FollowMeRepository
{
public:
    // Virtual, here and in the interfaces below, so that deleting an implementation through a
    // pointer to its interface runs the implementation's destructor.
    virtual ~FollowMeRepository() = default;

    // None when the extension has no follow-me.
    virtual QCoro::Task<std::optional<FollowMeConfig>> forExtension(QString extensionId) = 0;
    // Takes the wanted state instead of toggling, so a repeated call with the same value asks for
    // the same result.
    virtual QCoro::Task<> setEnabled(QString id, bool enabled) = 0;
};

// create() hands back no id, so a caller that wants to cancel the new callback has to find it
// through list() first.
class CallbackRepository
{
public:
    virtual ~CallbackRepository() = default;

    virtual QCoro::Task<QList<PhoneCallback>> list() = 0;
    // scheduledAt: UTC ISO-8601 text, or none for "as soon as possible".
    virtual QCoro::Task<> create(QString callerIdName, QString destinationNumber, QString name, QString number,
        std::optional<QString> scheduledAt)
        = 0;
    virtual QCoro::Task<> cancel(QString id) = 0;
};

class QueueRepository
{
public:
    virtual ~QueueRepository() = default;

    virtual QCoro::Task<QList<CallQueue>> listQueues() = 0;
    // One summary without a queue argument, fetched separately from listQueues(), so the two
    // results can describe slightly different moments.
    virtual QCoro::Task<QueueSlaSummary> slaSummary() = 0;
};

class DirectoryRepository
{
public:
    virtual ~DirectoryRepository() = default;

    // There is no filter or page argument, so any searching is done by the caller on the returned
    // list.
    virtual QCoro::Task<QList<Contact>> listContacts() = 0;
};

class RecentsRepository
{
public:
    virtual ~RecentsRepository() = default;

    // extensionId: the record id of the user's own extension, not its number.
    virtual QCoro::Task<QList<RecentCall>> listRecents(QString extensionId) = 0;
};

// The id from createContact() is what createNote() takes. In createContact() the phone stands
// between the two names, because the last name is optional; all three are strings, so the compiler
// does not notice a wrong order.
class CrmRepository
{
public:
    virtual ~CrmRepository() = default;

    // None is a regular answer here and in briefByPhone(), separate from an exception, so callers
    // must test the optional before they read it.
    virtual QCoro::Task<std::optional<CrmCard>> lookupByPhone(QString phone) = 0;
    virtual QCoro::Task<std::optional<CrmContactBrief>> briefByPhone(QString phone) = 0;
    // The new contact's id.
    virtual QCoro::Task<QString> createContact(QString firstName, QString phone, QString lastName = {}) = 0;
    virtual QCoro::Task<> createNote(QString contactId, QString content) = 0;
};

// Most operations are keyed by a conversation id. Tag definitions, canned responses, teams and
// agents are shared lists that need no conversation.
class ConversationRepository
{
public:
    virtual ~ConversationRepository() = default;

    // Has the same result type as list(), so exchanging the two compiles without complaint.
    virtual QCoro::Task<QList<AgentConversation>> queue() = 0;
    virtual QCoro::Task<QList<AgentConversation>> list() = 0;
    virtual QCoro::Task<QList<ConvMessage>> messages(QString conversationId) = 0;
    virtual QCoro::Task<> reply(QString conversationId, QString content) = 0;
    // Same signature as reply(): only the method name separates a note from an answer.
    virtual QCoro::Task<> addNote(QString conversationId, QString content) = 0;
    // Takes a URL, not a local path, so a local file goes through uploadFile() first. That call
    // can yield "", which has to be checked before the URL is passed on here.
    virtual QCoro::Task<> sendAttachment(
        QString conversationId, QString url, QString type, QString name, qint64 size, QString content)
        = 0;
    // The uploaded file's URL, or "" when none came back.
    virtual QCoro::Task<QString> uploadFile(QString path, QString name) = 0;
    virtual QCoro::Task<> accept(QString conversationId) = 0;
    virtual QCoro::Task<> reject(QString conversationId) = 0;
    virtual QCoro::Task<> close(QString conversationId, QString disposition, QString notes) = 0;
    // targetKind "agent" sends to an agent, anything else to a team.
    virtual QCoro::Task<> transfer(QString conversationId, QString reason, QString targetId, QString targetKind) = 0;
    virtual QCoro::Task<> setPriority(QString conversationId, qint64 priority) = 0;
    virtual QCoro::Task<> markConversationRead(QString conversationId) = 0;
    // Every tag that is defined, whereas conversationTags() gives those of one conversation, in
    // the same type.
    virtual QCoro::Task<QList<ConvTag>> tagDefinitions() = 0;
    virtual QCoro::Task<QList<ConvTag>> conversationTags(QString conversationId) = 0;
    virtual QCoro::Task<> addTags(QString conversationId, QStringList tagIds) = 0;
    // Takes a single tag although addTags() takes a list, so removing three tags needs three
    // calls.
    virtual QCoro::Task<> removeTag(QString conversationId, QString tagId) = 0;
    virtual QCoro::Task<QList<CannedResponse>> cannedResponses() = 0;
    virtual QCoro::Task<> createCanned(QString title, QString content, QString category) = 0;
    // All three texts are plain strings with no way to say "unchanged", so a caller that edits one
    // of them passes the current values of the other two.
    virtual QCoro::Task<> updateCanned(QString cannedId, QString title, QString content, QString category) = 0;
    virtual QCoro::Task<> deleteCanned(QString cannedId) = 0;
    virtual QCoro::Task<QList<TransferTeam>> teams() = 0;
    // An id from this list goes to transfer() with targetKind "agent"; an id from teams() goes
    // with any other kind.
    virtual QCoro::Task<QList<TransferAgent>> agents() = 0;
    // Either key can be left out with std::nullopt. The result is not optional, unlike the CRM
    // lookup by phone.
    virtual QCoro::Task<CustomerCard> lookupCustomer(std::optional<QString> email, std::optional<QString> phone) = 0;
    virtual QCoro::Task<QList<CustomerInteraction>> customerInteractions(QString customerId) = 0;
    // The survey path, or "".
    virtual QCoro::Task<QString> createSurvey(QString conversationId, QString channel, QString customerId) = 0;
    // history: objects with "role", "message" and "timestamp", sent unchanged.
    virtual QCoro::Task<QList<AiSuggestion>> aiSuggestions(
        QString channel, QString conversationId, QString customerMessage, QJsonArray history)
        = 0;
    virtual QCoro::Task<QList<AiKbArticle>> aiKbSuggestions(QString conversationId, QString query) = 0;
    // The messages are bare texts here, not the role and timestamp objects that aiSuggestions()
    // takes. None means there is no sentiment to show.
    virtual QCoro::Task<std::optional<AiSentiment>> aiSentiment(
        QString channel, QString conversationId, QStringList messages)
        = 0;
    virtual QCoro::Task<std::optional<AiTransferSummary>> aiTransferSummary(QString conversationId) = 0;
};

class InternalChatRepository
{
public:
    virtual ~InternalChatRepository() = default;

    virtual QCoro::Task<QList<ChatRoom>> rooms() = 0;
    // Needs the user's own id beside the room's, and returns the same message type as customer
    // conversations do.
    virtual QCoro::Task<QList<ConvMessage>> messages(QString roomId, QString myUserId) = 0;
    virtual QCoro::Task<> send(QString roomId, QString content) = 0;
    // As with conversation attachments, the media is given by URL, so a local file is uploaded
    // before it is sent.
    virtual QCoro::Task<> sendMedia(QString roomId, QString mediaUrl, QString type, QString content) = 0;
    virtual QCoro::Task<QString> uploadFile(QString path, QString name) = 0;
    virtual QCoro::Task<> markRead(QString roomId) = 0;
    // The room id, or "".
    virtual QCoro::Task<QString> createDm(QString targetUserId) = 0;
    virtual QCoro::Task<QString> createGroup(QString name, QStringList memberIds) = 0;
    virtual QCoro::Task<QList<ChatUser>> users() = 0;
    virtual QCoro::Task<std::optional<ChatUser>> userById(QString userId) = 0;
};

// A downloaded e-mail attachment: its bytes and file name.
using EmailAttachmentDownload = std::pair<QByteArray, QString>;

// A message id alone does not say which mailbox it belongs to, which is why message() also takes
// the folder and attachments have two separate download calls.
class EmailRepository
{
public:
    virtual ~EmailRepository() = default;

    virtual QCoro::Task<QList<EmailMessage>> inbox() = 0;
    virtual QCoro::Task<QList<EmailMessage>> sent() = 0;
    // folder "sent" reads the sent mailbox, any other the inbox.
    virtual QCoro::Task<EmailMessage> message(QString id, QString folder = QStringLiteral("inbox")) = 0;
    virtual QCoro::Task<> markRead(QString id) = 0;
    virtual QCoro::Task<> markUnread(QString id) = 0;
    virtual QCoro::Task<> deleteInbox(QString id) = 0;
    virtual QCoro::Task<> sync() = 0;
    // The parameters are in alphabetical order, not the usual order of a mail: bcc comes before cc
    // and the recipients come last. Neighbours share a type, so swapping bcc and cc, or html and
    // subject, still compiles and would send the wrong thing.
    virtual QCoro::Task<> send(QList<EmailAttachmentUpload> attachments, QStringList bcc, QStringList cc, QString from,
        QString html, QString subject, QString text, QStringList to)
        = 0;
    virtual QCoro::Task<QList<EmailServer>> servers() = 0;
    virtual QCoro::Task<EmailAttachmentDownload> downloadAttachment(QString messageId, QString attachmentId) = 0;
    // Addresses the attachment by its position in the message, whereas downloadAttachment() uses
    // an attachment id.
    virtual QCoro::Task<EmailAttachmentDownload> downloadInboxAttachment(QString messageId, qint64 index) = 0;
    // The description comes before the name, and both are strings. The returned list is the source
    // of the id that importContacts() expects.
    virtual QCoro::Task<EmailContactList> createContactList(QString description, QString name) = 0;
    // The number of addresses imported.
    virtual QCoro::Task<qint64> importContacts(QString listId, QStringList emails) = 0;
};

class SmsRepository
{
public:
    virtual ~SmsRepository() = default;

    // The first page of the user's messages and the total count.
    virtual QCoro::Task<std::pair<QList<SmsMessage>, qint64>> myMessages(qint64 limit) = 0;
    virtual QCoro::Task<SmsStats> myStats() = 0;
    // Each filter is left out with std::nullopt. To count by status alone, the date must be passed
    // explicitly as std::nullopt, since it comes first.
    virtual QCoro::Task<qint64> count(
        std::optional<QString> dateFrom = std::nullopt, std::optional<QString> status = std::nullopt)
        = 0;
    // The text comes before the number, here and in sendBulk(); both are strings in this call, so
    // a swap goes unnoticed.
    virtual QCoro::Task<> send(QString message, QString phone) = 0;
    virtual QCoro::Task<> sendBulk(QString message, QStringList phones) = 0;
    virtual QCoro::Task<QList<SmsTemplate>> templates() = 0;
};

// The session id is the second argument of sendText() but the last one of createGroup().
class WhatsappRepository
{
public:
    virtual ~WhatsappRepository() = default;

    virtual QCoro::Task<QList<WhatsappSession>> sessions() = 0;
    virtual QCoro::Task<> sendText(QString phone, QString sessionId, QString text) = 0;
    virtual QCoro::Task<> createGroup(QString name, QStringList participants, QString sessionId) = 0;
};

// The changing calls return nothing, so the new read state is learned by calling list() again or
// by updating the caller's own copy.
class NotificationsRepository
{
public:
    virtual ~NotificationsRepository() = default;

    virtual QCoro::Task<QList<AppNotification>> list() = 0;
    virtual QCoro::Task<> markRead(QString id) = 0;
    virtual QCoro::Task<> markAllRead() = 0;
    virtual QCoro::Task<> remove(QString id) = 0;
};

// The settings of a meeting room as the create and edit dialogs give them.
struct VideoRoomOptions
{
    QString name;
    QString roomType; // sent on creation only
    // The flags are plain booleans, so "not given" can't be told from false. For updateRoom() they
    // should be filled from the current room, or a setting that was on is passed as off.
    bool allowRecording = false;
    bool audioOnly = false;
    bool lobbyEnabled = false;
    bool waitForModerator = false;
    bool startWithAudioMuted = false;
    bool startWithVideoMuted = false;
    QString videoQuality;
    // None means no limit was given, which differs from a limit of 0.
    std::optional<qint64> maxParticipants;
    std::optional<QString> scheduledStart;
    std::optional<QString> scheduledEnd;
    std::optional<QString> recurrenceRule;
    // On creation an empty password means none; on edit, none leaves the password as it is.
    std::optional<QString> password;
};

// An invitee of a bulk invitation.
struct VideoInvitee
{
    QString email;
    QString name;
};

// Room operations take the room's id, not the code that byCode() looks up. Operations on one
// person add a participant id, and two strings in the wrong order still compile.
class VideoRepository
{
public:
    virtual ~VideoRepository() = default;

    virtual QCoro::Task<QList<VideoRoom>> list() = 0;
    virtual QCoro::Task<VideoRoom> create(VideoRoomOptions options) = 0;
    virtual QCoro::Task<VideoRoom> updateRoom(QString roomId, VideoRoomOptions options) = 0;
    virtual QCoro::Task<> deleteRoom(QString roomId) = 0;
    virtual QCoro::Task<std::optional<VideoRoom>> byCode(QString code) = 0;
    // Both devices are on by default. Joining with the camera but without the microphone means
    // passing true, then false.
    virtual QCoro::Task<VideoJoinInfo> join(QString roomId, bool camera = true, bool microphone = true) = 0;
    virtual QCoro::Task<QList<VideoParticipant>> participants(QString roomId) = 0;
    virtual QCoro::Task<> kick(QString roomId, QString participantId) = 0;
    virtual QCoro::Task<> mute(QString roomId, QString participantId) = 0;
    // Keyed by the participant alone, unlike approve() and reject(), which need the room as well.
    virtual QCoro::Task<LobbyStatus> lobbyStatus(QString participantId) = 0;
    virtual QCoro::Task<QList<VideoPending>> pending(QString roomId) = 0;
    virtual QCoro::Task<> approve(QString roomId, QString participantId) = 0;
    virtual QCoro::Task<> approveAll(QString roomId) = 0;
    virtual QCoro::Task<> reject(QString roomId, QString participantId) = 0;
    virtual QCoro::Task<QList<VideoInvitation>> invitations(QString roomId) = 0;
    virtual QCoro::Task<VideoInvitation> invite(QString roomId, QString email, QString name) = 0;
    // The number of invitations the server reports, else the number sent.
    virtual QCoro::Task<qint64> inviteBulk(QString roomId, QList<VideoInvitee> invitees) = 0;
    // An invitation id is enough for this call and for deleteInvitation(); the room is not passed.
    virtual QCoro::Task<> resendInvitation(QString invitationId) = 0;
    virtual QCoro::Task<> deleteInvitation(QString invitationId) = 0;
    virtual QCoro::Task<QList<VideoChatMessage>> chatHistory(QString roomId) = 0;
    virtual QCoro::Task<> postChat(QString roomId, QString sender, QString text) = 0;
    virtual QCoro::Task<> raiseHand(QString roomId, QString participantId, bool raised) = 0;
    virtual QCoro::Task<QString> notes(QString roomId) = 0;
    virtual QCoro::Task<> saveNotes(QString roomId, QString text) = 0;
    virtual QCoro::Task<VideoRecording> startRecording(QString roomId) = 0;
    // Needs the id of the recording as well as the room, so the result of startRecording() has to
    // be kept until the recording is stopped.
    virtual QCoro::Task<> stopRecording(QString roomId, QString recordingId) = 0;
    virtual QCoro::Task<QList<VideoRecording>> roomRecordings(QString roomId) = 0;
    virtual QCoro::Task<QList<VideoRecording>> allRecordings() = 0;
    virtual QCoro::Task<RecordingsStats> recordingsStats() = 0;
    // Delivers the whole recording as one byte array in memory, which matters for long meetings;
    // the variant below takes a path instead.
    virtual QCoro::Task<QByteArray> downloadRecording(QString recordingId) = 0;
    // The progress callback is empty by default, and calling an empty std::function throws, so an
    // implementation must test it before each use.
    virtual QCoro::Task<> downloadRecordingToFile(
        QString recordingId, QString path, std::function<void(qint64 done, qint64 total)> onProgress = {}) = 0;
    virtual QCoro::Task<QString> summarizeRecording(QString recordingId) = 0;
    virtual QCoro::Task<QList<VideoSession>> sessions() = 0;
    virtual QCoro::Task<SessionStats> sessionStats() = 0;
};

} // namespace tervanis
