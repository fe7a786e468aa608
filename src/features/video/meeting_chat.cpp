/*
 * Keeps one meeting's chat and raised hands and draws the side panel that shows them. MeetingChat
 * owns the state: packets from the room arrive in receive(), while send() and toggleHand() update
 * the state first, then publish to the room and start a REST copy. Its messageAdded and changed
 * signals drive MeetingChatPanel, which copies the message list into a list model and shows or
 * hides itself by the chat's open flag. A delegate measures and paints the bubbles. The panel
 * holds the chat by reference, so the chat must outlive it.
 */
#include "features/video/meeting_chat.h"

#include "core/i18n/app_localizations.h"
#include "data/providers/repository_providers.h"
#include "domain/contracts/repositories.h"
#include "domain/entities/json_read.h"
#include "features/video/meeting_panel_frame.h"
#include "features/video/video_widgets.h"
#include "kit/async/fire_and_forget.h"
#include "kit/sfu/room.h"
#include "shared/plain_label.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace tervanis {

namespace {

// Gives null when the container is gone, so callers must test the result before they use it.
std::shared_ptr<VideoRepository> meetingChatRepository(const kit::WeakContainer &container)
{
    kit::ProviderContainer *live = container.get();
    return live ? live->read(videoRepositoryProvider) : nullptr;
}

// The REST mirrors are best effort: the message or hand is already shown and sent to the room.
QCoro::Task<> mirrorChatMessage(kit::WeakContainer container, QString roomId, QString sender, QString text)
{
    // The parameters are taken by value because this coroutine is started with fireAndForget and
    // can outlive the caller's variables. A failure ends here and nothing is retried.
    try {
        if (const auto repository = meetingChatRepository(container)) {
            co_await repository->postChat(roomId, sender, text);
        }
    } catch (...) { }
}

// Takes the participant id that the REST API works with, not the room identity that keys m_hands.
QCoro::Task<> mirrorRaisedHand(kit::WeakContainer container, QString roomId, QString participantId, bool raised)
{
    try {
        if (const auto repository = meetingChatRepository(container)) {
            co_await repository->raiseHand(roomId, participantId, raised);
        }
    } catch (...) { }
}

} // namespace

// Only stores its arguments: no history is loaded and no packet is received before start() runs. A
// null room is accepted; start() then loads only the history, toggleHand() does nothing, and
// send() still shows the message and mirrors it.
MeetingChat::MeetingChat(kit::WeakContainer container, std::shared_ptr<kit::sfu::Room> room, VideoRoom videoRoom,
    VideoJoinInfo join, QObject *parent)
    : QObject(parent)
    , m_container(container)
    , m_room(std::move(room))
    , m_videoRoom(std::move(videoRoom))
    , m_join(std::move(join))
{ }

MeetingChat::~MeetingChat() = default;

QCoro::Task<> MeetingChat::start()
{
    // The chat may be destroyed while the history request is suspended, so members are touched
    // after the await only if this pointer is still set.
    QPointer<MeetingChat> self(this);
    try {
        if (const auto repository = meetingChatRepository(m_container)) {
            const QList<VideoChatMessage> history = co_await repository->chatHistory(m_videoRoom.id);
            if (self && !history.isEmpty()) {
                // History is added without raising the unread count, so old messages do not show
                // up as new. One messageAdded covers the whole batch.
                m_messages.append(history);
                Q_EMIT messageAdded();
                Q_EMIT changed();
            }
        }
    } catch (...) { }
    // Reached after a failed history request too, so live chat does not depend on the REST API.
    // The m_listening flag keeps a second connection from being made, which would deliver each
    // packet twice.
    if (!self || m_listening || !m_room) {
        co_return;
    }
    m_listening = true;
    // With this object as the context, the connection ends when the chat is destroyed, so the
    // lambda's captured pointer is not used after that.
    connect(m_room.get(), &kit::sfu::Room::dataReceived, this,
        [this](const QByteArray &payload, const QString &senderIdentity, const QString &) {
            receive(payload, senderIdentity);
        });
}

// Sorts a packet by its "type": "hand" changes the set of raised hands, and other objects are
// tried as chat messages. Payloads that are not a JSON object, or that fromPacket() rejects, are
// dropped without a signal.
void MeetingChat::receive(const QByteArray &payload, const QString &senderIdentity)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return;
    }
    const QJsonObject object = document.object();
    if (json::text(object.value(QStringLiteral("type"))) == QLatin1String("hand")) {
        // Only the participant itself may raise or lower its hand.
        const QString identity = json::text(object.value(QStringLiteral("identity")));
        if (identity.isEmpty() || identity != senderIdentity) {
            return;
        }
        // A missing or non-boolean "raised" counts as lowered. Because m_hands is a set, a
        // repeated packet leaves it as it was.
        if (object.value(QStringLiteral("raised")).toBool(false)) {
            m_hands.insert(identity);
        } else {
            m_hands.remove(identity);
        }
        Q_EMIT changed();
        return;
    }
    std::optional<VideoChatMessage> message = VideoChatMessage::fromPacket(payload);
    if (!message) {
        return;
    }
    // The name inside the packet is whatever the peer wrote; the room knows who really sent it.
    message->sender = senderLabel(senderIdentity);
    m_messages.append(*message);
    // Only received messages that arrive while the panel is closed count as unread. The count is
    // raised before the signals so that listeners read the new value.
    if (!m_open) {
        ++m_unread;
    }
    Q_EMIT messageAdded();
    Q_EMIT changed();
}

// Looks the identity up among the remote participants and then the local one. A participant with
// an empty name, or one not in the list, is shown by identity: "u7" without a name gives "u7". An
// empty identity or a null room gives an empty label.
QString MeetingChat::senderLabel(const QString &identity) const
{
    if (identity.isEmpty() || !m_room) {
        return {};
    }
    QList<kit::sfu::Participant> people = m_room->remoteParticipants();
    if (const auto local = m_room->localParticipant()) {
        people.append(*local);
    }
    for (const kit::sfu::Participant &person : people) {
        if (person.identity == identity) {
            return person.name.isEmpty() ? identity : person.name;
        }
    }
    return identity;
}

// Shows the message at once, then publishes it, then mirrors it to REST. The steps do not depend
// on each other's success: with no local participant, or when publishing throws, the message stays
// in the list and is still mirrored.
QCoro::Task<> MeetingChat::send(QString input)
{
    if (input.trimmed().isEmpty()) {
        co_return;
    }
    const VideoChatMessage message = VideoChatMessage::composed(
        m_join.displayName, AppLocalizations::current().meetingChatMe(), input, QDateTime::currentDateTime());
    m_messages.append(message);
    Q_EMIT messageAdded();
    Q_EMIT changed();

    // Copies are taken before the await because the chat may be destroyed while publishing is
    // suspended; nothing after that point uses a member. The shared pointer also keeps the room
    // alive until the publish ends.
    const kit::WeakContainer container = m_container;
    const QString roomId = m_videoRoom.id;
    const std::shared_ptr<kit::sfu::Room> room = m_room;
    if (room && room->localParticipant()) {
        try {
            co_await room->publishData(message.toPacket());
        } catch (...) { }
    }
    kit::fireAndForget(mirrorChatMessage(container, roomId, message.sender, message.text));
}

// Returns without a signal when nothing would change. Closed with 3 unread, setOpen(true) sets the
// count to 0 and emits changed; a second setOpen(true) finds the panel open with 0 unread and
// stops.
void MeetingChat::setOpen(bool open)
{
    if (m_open == open && (!open || m_unread == 0)) {
        return;
    }
    m_open = open;
    if (open) {
        m_unread = 0;
    }
    Q_EMIT changed();
}

// False while the room has no local participant, even if hands are held in the set.
bool MeetingChat::ownHandRaised() const
{
    const auto local = m_room ? m_room->localParticipant() : std::nullopt;
    return local && m_hands.contains(local->identity);
}

// Derives the new state from m_hands, so the local hand is stored under the same room identity
// that receive() uses for others. The change stays in place if publishing fails. Without a local
// participant there is no identity to store, so nothing happens.
QCoro::Task<> MeetingChat::toggleHand()
{
    const auto local = m_room ? m_room->localParticipant() : std::nullopt;
    if (!local) {
        co_return;
    }
    const QString identity = local->identity;
    const bool raised = !m_hands.contains(identity);
    if (raised) {
        m_hands.insert(identity);
    } else {
        m_hands.remove(identity);
    }
    Q_EMIT changed();

    // As in send(), everything needed after the await is copied first, because the chat may be
    // gone by then.
    const kit::WeakContainer container = m_container;
    const QString roomId = m_videoRoom.id;
    const QString participantId = m_join.participantId;
    const std::shared_ptr<kit::sfu::Room> room = m_room;
    const QJsonObject packet {{"type", "hand"}, {"identity", identity}, {"raised", raised}};
    try {
        co_await room->publishData(QJsonDocument(packet).toJson(QJsonDocument::Compact));
    } catch (...) { }
    // The REST call needs the participant id from the join data; without one the hand is announced
    // in the room only.
    if (!participantId.isEmpty()) {
        kit::fireAndForget(mirrorRaisedHand(container, roomId, participantId, raised));
    }
}

// ---- panel ----

namespace {

// The widest a bubble may be, both horizontal paddings included.
constexpr int kChatBubbleMaxWidth = 240;
constexpr int kChatBubblePadX = 12;
constexpr int kChatBubblePadY = 8;
// Free space below a bubble. It is part of the row height, not of the painted shape.
constexpr int kChatBubbleGap = 8;
constexpr int kChatListMargin = 12;

class MeetingChatModel : public QAbstractListModel
{
public:
    enum Role { senderRole = Qt::UserRole + 1, mineRole };

    explicit MeetingChatModel(QObject *parent) : QAbstractListModel(parent) { }

    // Messages are only ever appended: rows are inserted at the end, never reset.
    void sync(const QList<VideoChatMessage> &messages)
    {
        // A shorter list cannot be expressed as an append, so the whole model is reset.
        if (messages.size() < m_messages.size()) {
            beginResetModel();
            m_messages = messages;
            endResetModel();
            return;
        }
        // Only the sizes are compared, so a message edited in place would not reach the view. This
        // also makes the second sync cheap when messageAdded is followed by changed.
        if (messages.size() == m_messages.size()) {
            return;
        }
        // The last row is inclusive: growing from 3 to 5 messages inserts rows 3 to 4. The list
        // must be replaced between the begin and end calls, as Qt's model contract requires.
        beginInsertRows({}, int(m_messages.size()), int(messages.size()) - 1);
        m_messages = messages;
        endInsertRows();
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A flat list: rows have no children, so a valid parent has none.
        return parent.isValid() ? 0 : int(m_messages.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Guards the at() call below against an index that is invalid or outside the current rows.
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
            return {};
        }
        const VideoChatMessage &message = m_messages.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
            return message.text;
        case senderRole:
            return message.sender;
        case mineRole:
            return message.mine;
        default:
            return {};
        }
    }

private:
    QList<VideoChatMessage> m_messages;
};

// A finished text layout with its measured size. QTextLayout cannot be copied, so it is held by
// pointer and the struct can only be moved.
struct ChatBubbleText
{
    std::unique_ptr<QTextLayout> layout;
    qreal width = 0;
    qreal height = 0;
};

// Breaks the text into lines no wider than maxWidth and stacks them from y = 0. The width returned
// is that of the longest line, not maxWidth, which lets a short message have a narrow bubble.
ChatBubbleText layoutChatText(const QString &text, const QFont &font, qreal maxWidth)
{
    ChatBubbleText out;
    out.layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    // Breaks inside a word when it does not fit, so a long unbroken string stays within the
    // bubble.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    out.layout->setTextOption(option);
    out.layout->beginLayout();
    const qreal leading = QFontMetricsF(font).leading();
    for (QTextLine line = out.layout->createLine(); line.isValid(); line = out.layout->createLine()) {
        line.setLineWidth(maxWidth);
        line.setPosition(QPointF(0, out.height));
        out.height += line.height() + leading;
        out.width = std::max(out.width, line.naturalTextWidth());
    }
    out.layout->endLayout();
    return out;
}

// sizeHint() and paint() both take their size from bubbleRect(), which keeps the row height and
// the painted bubble in step. A change to fonts, padding or the sender line must be made in both
// the measuring and the painting code.
class MeetingChatDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(option.rect.width(), qCeil(bubbleRect(option.rect.width(), index).height()) + kChatBubbleGap);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool mine = index.data(MeetingChatModel::mineRole).toBool();
        const QString sender = mine ? QString() : index.data(MeetingChatModel::senderRole).toString();
        // The rectangle starts at the origin and is then moved to its side: own messages to the
        // right, others to the left. QRect::right() is left + width - 1, hence the + 1. In a 320
        // wide row starting at 0, an own bubble of 100 begins at 320 - 100 - 12 = 208.
        QRectF bubble = bubbleRect(option.rect.width(), index);
        bubble.translate(
            mine ? option.rect.right() + 1 - bubble.width() - kChatListMargin : kChatListMargin, option.rect.top());

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(bubble, 12, 12);
        painter->fillPath(path, mine ? MeetingPalette::bubbleMine : MeetingPalette::bubbleOther);
        qreal y = bubble.top() + kChatBubblePadY;
        if (!sender.isEmpty()) {
            const QFont font = senderFont();
            painter->setFont(font);
            painter->setPen(MeetingPalette::muted);
            const QFontMetricsF metrics(font);
            const QString elided = metrics.elidedText(sender, Qt::ElideRight, bubble.width() - 2 * kChatBubblePadX);
            painter->drawText(QPointF(bubble.left() + kChatBubblePadX, y + metrics.ascent()), elided);
            // The 2 extra pixels between sender and text are also counted in bubbleRect(); both
            // must stay equal or the text leaves its padding.
            y += metrics.height() + 2;
        }
        painter->setPen(Qt::white);
        const ChatBubbleText text = layoutChatText(index.data().toString(), textFont(), textWidth(option.rect.width()));
        text.layout->draw(painter, QPointF(bubble.left() + kChatBubblePadX, y));
        painter->restore();
    }

private:
    static QFont senderFont() { return videoFont(11.5, 600); }
    static QFont textFont() { return videoFont(13.5); }
    // The width left for text inside a bubble. A 320 wide row gives min(240, 296) - 24 = 216; a
    // 200 wide row gives 176 - 24 = 152. The floor of 40 keeps the width positive in very narrow
    // rows.
    static qreal textWidth(int rowWidth)
    {
        return std::max(40, std::min(kChatBubbleMaxWidth, rowWidth - 2 * kChatListMargin) - 2 * kChatBubblePadX);
    }

    // Gives the bubble's size at position 0,0, padding included. Own messages have no sender line.
    // A long sender name can widen the bubble only up to the text width, and paint() elides the
    // rest.
    static QRectF bubbleRect(int rowWidth, const QModelIndex &index)
    {
        const bool mine = index.data(MeetingChatModel::mineRole).toBool();
        const QString sender = mine ? QString() : index.data(MeetingChatModel::senderRole).toString();
        const ChatBubbleText text = layoutChatText(index.data().toString(), textFont(), textWidth(rowWidth));
        qreal width = text.width;
        qreal height = text.height;
        if (!sender.isEmpty()) {
            const QFontMetricsF metrics(senderFont());
            width = std::max(width, std::min(metrics.horizontalAdvance(sender), textWidth(rowWidth)));
            height += metrics.height() + 2;
        }
        return QRectF(0, 0, qCeil(width) + 2 * kChatBubblePadX, qCeil(height) + 2 * kChatBubblePadY);
    }
};

} // namespace

// Declared outside the unnamed namespace because the header forward declares it for the panel's
// member pointer.
class MeetingChatList : public QListView
{
public:
    explicit MeetingChatList(QWidget *parent) : QListView(parent), m_model(new MeetingChatModel(this))
    {
        setModel(m_model);
        setItemDelegate(new MeetingChatDelegate(this));
        setFrameShape(QFrame::NoFrame);
        setSelectionMode(QAbstractItemView::NoSelection);
        setFocusPolicy(Qt::NoFocus);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Lays the rows out again when the view is resized, since line breaks and thus row heights
        // depend on the width.
        setResizeMode(QListView::Adjust);
        setWordWrap(true);
        setSpacing(0);
        setViewportMargins(0, kChatListMargin, 0, kChatListMargin);
        setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
        viewport()->setAutoFillBackground(false);
    }

    void sync(const QList<VideoChatMessage> &messages) { m_model->sync(messages); }

private:
    MeetingChatModel *m_model;
};

// One to three lines; Enter sends, Shift+Enter breaks the line.
class MeetingChatInput : public QPlainTextEdit
{
public:
    explicit MeetingChatInput(QWidget *parent) : QPlainTextEdit(parent)
    {
        // Tab moves on to the next widget instead of typing a tab character, which keeps the send
        // button reachable by keyboard.
        setTabChangesFocus(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFont(videoFont(13.5));
        connect(document(), &QTextDocument::contentsChanged, this, [this] { fitLines(); });
        fitLines();
    }

    std::function<void()> onSubmit;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Key_Return is the main key and Key_Enter the one on the keypad. Without Shift the key is
        // consumed even if onSubmit is unset, so it does not add a line.
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
            if (onSubmit) {
                onSubmit();
            }
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        // A new width changes the wrapping, so the line count has to be taken again.
        QPlainTextEdit::resizeEvent(event);
        fitLines();
    }

private:
    // Counts wrapped lines, not just paragraphs, and sets the height for 1 to 3 of them. With 5
    // lines the height stays at 3 and the scroll bar is allowed. A block without a laid out line
    // counts as 1.
    void fitLines()
    {
        int lines = 0;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
        }
        setVerticalScrollBarPolicy(lines > 3 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        lines = std::clamp(lines, 1, 3);
        const QMargins margins = contentsMargins();
        const int height = lines * fontMetrics().lineSpacing() + 2 * int(document()->documentMargin()) + margins.top()
            + margins.bottom();
        // setFixedHeight() can cause a resizeEvent, which calls this method again; the comparison
        // ends that loop.
        if (height != this->height()) {
            setFixedHeight(height);
        }
    }
};

MeetingChatPanel::MeetingChatPanel(MeetingChat &chat, QWidget *parent) : QWidget(parent), m_chat(chat)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    const MeetingPanelFrame frame = buildMeetingPanelFrame(this, panelWidth, l10n.meetingChatTitle());
    // Closing goes through the chat's state, and the panel hides when changed comes back, so the
    // open flag and the visible panel agree.
    connect(frame.close, &QToolButton::clicked, this, [this] { m_chat.setOpen(false); });

    auto *body = new QWidget(this);
    auto *stack = new QStackedLayout(body);
    auto *empty = plainLabel(l10n.meetingChatEmpty(), body);
    empty->setObjectName(QStringLiteral("meetingChatEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setFont(videoFont(13));
    empty->setStyleSheet(QStringLiteral("color: %1;").arg(MeetingPalette::muted.name()));
    m_list = new MeetingChatList(body);
    // The order matters: index 0 is the empty text and index 1 the list, and the setCurrentIndex()
    // calls below rely on it.
    stack->addWidget(empty);
    stack->addWidget(m_list);
    frame.column->addWidget(body, 1);

    auto *inputRow = new QWidget(this);
    auto *row = new QHBoxLayout(inputRow);
    row->setContentsMargins(12, 8, 8, 12);
    row->setSpacing(6);
    m_input = new MeetingChatInput(inputRow);
    m_input->setPlaceholderText(l10n.meetingChatHint());
    m_input->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; "
                       "border-radius: 10px; padding: 2px 6px; }")
            .arg(MeetingPalette::field.name(), MeetingPalette::text.name(), MeetingPalette::edge.name()));
    m_input->onSubmit = [this] { sendTyped(); };
    auto *send = videoIconButton(
        VideoIcon::send, MeetingPalette::bubbleMine.lighter(130), 22, l10n.meetingChatSend(), inputRow);
    send->setObjectName(QStringLiteral("meetingChatSend"));
    connect(send, &QToolButton::clicked, this, [this] { sendTyped(); });
    row->addWidget(m_input, 1);
    // Keeps the button beside the last line while the field grows upward.
    row->addWidget(send, 0, Qt::AlignBottom);
    frame.column->addWidget(inputRow);

    connect(&m_chat, &MeetingChat::changed, this, [this, stack] {
        refresh();
        stack->setCurrentIndex(m_chat.messages().isEmpty() ? 0 : 1);
    });
    // A new message scrolls the list to its end once it has been laid out.
    connect(&m_chat, &MeetingChat::messageAdded, this, [this] {
        refresh();
        // A zero timer runs after control returns to the event loop. The pointer is checked
        // because the list may have been deleted by then.
        QTimer::singleShot(0, m_list, [list = QPointer<MeetingChatList>(m_list)] {
            if (list) {
                list->scrollToBottom();
            }
        });
    });
    // The chat may already hold messages or be open when the panel is built, and no signal tells
    // of that earlier state.
    refresh();
    stack->setCurrentIndex(m_chat.messages().isEmpty() ? 0 : 1);
}

void MeetingChatPanel::refresh()
{
    m_list->sync(m_chat.messages());
    setVisible(m_chat.isOpen());
}

void MeetingChatPanel::sendTyped()
{
    const QString typed = m_input->toPlainText();
    // A blank text stays in the field, because the check comes before clear().
    if (typed.trimmed().isEmpty()) {
        return;
    }
    m_input->clear();
    // The text was copied before the field was cleared and is passed by value, so the coroutine
    // does not depend on the field or the panel.
    kit::fireAndForget(m_chat.send(typed));
}

void MeetingChatPanel::paintEvent(QPaintEvent *)
{
    paintMeetingPanel(this);
}

} // namespace tervanis
