/*
 * Shows the selected internal chat room and runs sending, attaching, downloading and exporting for
 * it. refresh() finds the room, switches the composer's draft and passes the loaded messages to
 * showMessages(), which keeps the bubbles that still match. After a successful send or upload the
 * coroutines invalidate the message and room providers, so a new message reaches the screen
 * through refresh() and is not added by hand. The header and composer callbacks do nothing without
 * m_roomId, and m_busy keeps sends and uploads from overlapping. Bubbles and the full-screen
 * viewer share one image cache.
 */
#include "features/chat/internal_chat_detail.h"

#include "core/i18n/app_localizations.h"
#include "core/network/app_failure.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/providers/internal_chat_providers.h"
#include "data/providers/repository_providers.h"
#include "data/providers/shell_selections.h"
#include "domain/contracts/repositories.h"
#include "kit/async/fire_and_forget.h"
#include "shared/plain_label.h"
#include "shared/snack_bar.h"
#include "shared/async_status.h"
#include "features/chat/chat_file_picker.h"
#include "features/chat/chat_icons.h"
#include "features/chat/composer_drafts.h"
#include "features/chat/image_viewer.h"
#include "features/chat/internal_bubble.h"
#include "features/chat/internal_chat_text.h"
#include "features/chat/internal_composer.h"
#include "features/chat/media_fetch.h"
#include "features/chat/media_download_action.h"
#include "features/chat/text_export.h"
#include "kit/http/http_types.h"
#include "services/observability/crash_reporter.h"
#include "services/session/auth_controller.h"
#include "shared/async_view.h"
#include "shared/media/media_download.h"
#include "shared/state_views.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace tervanis {

namespace {

constexpr int internalChatDetailHeaderHeight = 52;
constexpr int internalChatDetailHeaderIconSize = 18;
constexpr int bubbleGap = 8;
constexpr int listPadding = 14;

// The header bar's bottom rule.
class HeaderBar : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // With a height of 52 this fills pixel row 51; the header layout's bottom margin of 1
        // keeps the labels and the button off it.
        p.fillRect(QRect(0, height() - 1, width(), 1), AppColors::border());
    }
};

// "Could not attach: " is followed by the failure's message (else its kind) and its HTTP status.
QString attachFailureText(const std::exception_ptr &error)
{
    // An exception_ptr cannot be inspected directly, so the error is thrown again and sorted by
    // the type that catches it.
    try {
        std::rethrow_exception(error);
    } catch (const AppFailure &failure) {
        QString text = failure.message().value_or(failureKindName(failure.kind()));
        // A failure with the message "Too large" and status 413 reads "Too large (413)"; without a
        // status the brackets are left out.
        if (failure.status()) {
            text += QStringLiteral(" (") + QString::number(*failure.status()) + QLatin1Char(')');
        }
        return text;
    } catch (...) {
        return describeException(error);
    }
}

// What makes a drawn bubble stale: anything it shows, and the headers its picture is fetched with.
QString bubbleKey(const ConvMessage &message, const ResolvedMedia &media, bool downloadable)
{
    QStringList parts {message.id, message.content, message.type, message.senderType, message.senderId,
        message.time, message.mediaUrl, media.url, downloadable ? QStringLiteral("d") : QString()};
    // A changed header value gives a new key, so the bubble is rebuilt and its picture is fetched
    // with the new headers.
    for (auto it = media.headers.cbegin(); it != media.headers.cend(); ++it) {
        parts << it.key() << it.value();
    }
    // The separator keeps neighbouring fields apart: without it "ab" and "c" would give the same
    // key as "a" and "bc".
    return parts.join(QChar(0x1f));
}

} // namespace

InternalChatDetail::InternalChatDetail(QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_images(std::make_shared<MediaImageCache>())
    , m_drafts(std::make_unique<ComposerDrafts>())
    , m_pages(new QStackedLayout(this))
    , m_empty(new EmptyDetail(AppIcons::forum, QString(), QString(), this))
    , m_roomPage(new QWidget(this))
    , m_icon(new QLabel(m_roomPage))
    , m_title(plainLabel({}, m_roomPage))
    , m_subtitle(plainLabel({}, m_roomPage))
    , m_export(new QToolButton(m_roomPage))
    , m_async(new AsyncView(nullptr, m_roomPage))
    , m_messagePages(new QStackedWidget(m_roomPage))
    , m_noMessages(plainLabel({}, m_messagePages))
    , m_scroll(new QScrollArea(m_messagePages))
    , m_column(new QWidget)
    , m_columnLayout(new QVBoxLayout(m_column))
    , m_composer(nullptr)
{
    auto *header = new HeaderBar(m_roomPage);
    header->setFixedHeight(internalChatDetailHeaderHeight);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 0, 10, 1);
    headerRow->setSpacing(10);
    m_icon->setFont(AppIcons::font(internalChatDetailHeaderIconSize));
    QPalette iconPalette = m_icon->palette();
    iconPalette.setColor(QPalette::WindowText, ChatIcons::roomGreen());
    m_icon->setPalette(iconPalette);
    headerRow->addWidget(m_icon);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(1);
    m_title->setFont(themeFont(14, QFont::DemiBold));
    m_subtitle->setFont(themeFont(11, QFont::Normal));
    m_subtitle->setProperty("tvRole", QStringLiteral("muted"));
    titles->addStretch(1);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    titles->addStretch(1);
    headerRow->addLayout(titles, 1);
    m_export->setProperty("tvRole", QStringLiteral("iconButton"));
    m_export->setIcon(AppIcons::icon(AppIcons::fileDownload, AppColors::textMuted(), 20));
    m_export->setCursor(Qt::PointingHandCursor);
    headerRow->addWidget(m_export);
    m_noMessages->setAlignment(Qt::AlignCenter);
    m_noMessages->setFont(themeFont(12, QFont::Normal));
    m_noMessages->setProperty("tvRole", QStringLiteral("muted"));
    m_columnLayout->setContentsMargins(listPadding, listPadding, listPadding, listPadding);
    m_columnLayout->setSpacing(bubbleGap);
    // showMessages() relies on this stretch being the one item that stays in the layout, and
    // inserts the bubbles in front of it.
    m_columnLayout->addStretch(1);
    // The column has no parent until here; the scroll area now takes ownership. Its layout is
    // already set, which QScrollArea needs to size the widget properly.
    m_scroll->setWidget(m_column);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_messagePages->addWidget(m_noMessages);
    m_messagePages->addWidget(m_scroll);
    m_async->setContent(m_messagePages);
    m_async->setKeepData(true); // the previous list stays while the room's messages reload

    // Both callbacks read the room id when they run and pass it by value, so a send or upload
    // finishes for that room even if another is selected meanwhile.
    m_composer = new InternalComposer(
        [this] {
            if (m_roomId) {
                kit::fireAndForget(send(*m_roomId));
            }
        },
        [this] {
            if (m_roomId) {
                kit::fireAndForget(attach(*m_roomId));
            }
        },
        m_roomPage);

    auto *roomColumn = new QVBoxLayout(m_roomPage);
    roomColumn->setContentsMargins(0, 0, 0, 0);
    roomColumn->setSpacing(0);
    roomColumn->addWidget(header);
    roomColumn->addWidget(m_async, 1);
    roomColumn->addWidget(m_composer);

    m_pages->addWidget(m_empty);
    m_pages->addWidget(m_roomPage);

    connect(m_export, &QToolButton::clicked, this, [this] {
        if (m_roomId) {
            kit::fireAndForget(downloadChat(*m_roomId, m_titleText));
        }
    });
    // While the list follows its end, growth of the content keeps it there; a reader scrolling up lets go.
    QScrollBar *bar = m_scroll->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        if (property("followEnd").toBool()) {
            bar->setValue(max);
        }
    });
    // With a maximum of 900, a value of 899 stops the following and 900 does not. New content
    // raises the maximum without moving the value, so growth alone does not end up here.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (value < bar->maximum()) {
            setProperty("followEnd", false);
        }
    });
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] {
        retranslate();
        widgetRef().scheduleRefresh();
    });
    retranslate();
    // Watching starts last because refresh() uses the composer, the drafts and the pages set up
    // above.
    startWatching();
}

InternalChatDetail::~InternalChatDetail() = default;

void InternalChatDetail::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    m_empty->setTitle(l10n.ichatSelectRoom());
    m_empty->setSubtitle(l10n.ichatSelectRoomText());
    setControlText(m_export, l10n.ichatDownloadChatTxt());
    m_noMessages->setText(l10n.ichatNoMessages());
}

bool InternalChatDetail::showsRoom() const
{
    return m_pages->currentWidget() == m_roomPage;
}

QString InternalChatDetail::subtitle() const
{
    return m_subtitle->text();
}

void InternalChatDetail::refresh(kit::WidgetRef &ref)
{
    const std::optional<QString> selected = ref.watch(selectedRoomProvider);
    const QList<ChatRoom> rooms = ref.watch(internalRoomsProvider).valueOr({});
    const std::optional<QHash<QString, ChatUser>> usersById = loadedValue(ref.watch(usersByIdProvider));
    std::optional<ChatRoom> room;
    if (selected) {
        for (const ChatRoom &candidate : rooms) {
            if (candidate.id == *selected) {
                room = candidate;
                break;
            }
        }
    }
    // Also reached while the rooms list has no value: it is then read as empty, so even a selected
    // id finds no room. Clearing m_roomId turns the composer and export callbacks into no-ops
    // while the empty page shows.
    if (!room) {
        m_roomId.reset();
        m_drafts->switchTo(std::nullopt, m_composer->input());
        m_pages->setCurrentWidget(m_empty);
        return;
    }
    m_roomId = room->id;
    // Runs on each refresh that finds a room, not just on a change of room, so the same id is
    // passed repeatedly.
    m_drafts->switchTo(room->id, m_composer->input());
    m_pages->setCurrentWidget(m_roomPage);

    const AppLocalizations &l10n = AppLocalizations::current();
    QString peerName;
    if (room->isDirect() && !room->peerId.isEmpty()) {
        peerName = ref.watch(userNameProvider(room->peerId)).valueOr(QString());
    }
    // Kept as a member because the export button passes it on later, as the title of the exported
    // chat.
    m_titleText = roomTitle(*room, peerName, usersById);
    m_title->setText(m_titleText);
    m_subtitle->setText(room->isDirect() ? l10n.ichatDirectMessage()
                                         : QString::number(room->membersCount) + l10n.ichatMembersSuffix());
    m_icon->setText(AppIcons::glyph(roomIcon(room->type)));

    // Watched, not just read, so a new access token runs refresh() again and the media of the
    // messages is resolved with it.
    const std::optional<Session> session = ref.watch(sessionProvider);
    const std::optional<QString> token = session ? std::optional<QString>(session->tokens.accessToken) : std::nullopt;
    const QString roomId = room->id;
    const auto messages = ref.watch(internalMessagesProvider(roomId));
    // Set again on each refresh because the retry is bound to one room id; an older one would
    // reload the messages of the room shown before.
    m_async->setRetry([this, roomId] { widgetRef().invalidate(internalMessagesProvider(roomId)); });
    m_async->setStatus(asyncStatusOf(messages));
    if (!messages.hasValue()) {
        return;
    }
    if (messages.value().isEmpty()) {
        m_messagePages->setCurrentWidget(m_noMessages);
        return;
    }
    m_messagePages->setCurrentWidget(m_scroll);
    showMessages(messages.value(), token);
}

void InternalChatDetail::showMessages(const QList<ConvMessage> &messages, const std::optional<QString> &token)
{
    const bool roomChanged = m_lastDrawnRoom != m_roomId;
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    // Measured before any bubble moves, since the new layout changes the maximum. A list that is
    // not visible counts as being at its end, so messages arriving meanwhile scroll it down.
    const bool nearEnd = !m_scroll->isVisible() || bar->value() >= bar->maximum() - nearEndPixels;

    // Bubbles whose message and picture headers are unchanged are kept, so pictures are not fetched again.
    QMultiHash<QString, InternalBubble *> reusable;
    // A multi-hash, so that two messages with equal keys each get a bubble of their own. Taking a
    // bubble out of the layout does not delete it; it remains a child of the column.
    for (InternalBubble *bubble : std::as_const(m_bubbles)) {
        reusable.insert(m_bubbleKeys.value(bubble), bubble);
        m_columnLayout->removeWidget(bubble);
    }
    QList<InternalBubble *> next;
    for (const ConvMessage &message : messages) {
        const ResolvedMedia media = message.hasMedia() ? resolveMedia(message.mediaUrl, token) : ResolvedMedia {};
        const bool downloadable = message.hasMedia();
        // A reused bubble keeps the message copy it was built with, also inside its download and
        // open callbacks. A message field that the bubble or those callbacks come to depend on
        // therefore has to be part of the key.
        const QString key = bubbleKey(message, media, downloadable);
        // take() removes the bubble it returns, so no bubble is used twice, and gives null when no
        // key matches.
        InternalBubble *bubble = reusable.take(key);
        if (!bubble) {
            InternalBubble::Parts parts;
            parts.message = message;
            parts.showSender = !message.mine();
            if (downloadable) {
                parts.download = [this, message] { kit::fireAndForget(download(message)); };
            }
            parts.media = media;
            parts.images = m_images;
            bubble = new InternalBubble(std::move(parts), &widgetRef().container(), m_column);
            connect(bubble, &InternalBubble::imageOpened, this,
                [this, message](const ResolvedMedia &opened, const QString &caption) {
                    openImage(opened, caption, message);
                });
            m_bubbleKeys.insert(bubble, key);
        }
        next.append(bubble);
    }
    // What is left matched no message. The key entry goes first so that m_bubbleKeys holds no
    // dangling pointer, and deletion waits for the event loop in case the bubble is still handling
    // an event.
    for (InternalBubble *stale : std::as_const(reusable)) {
        m_bubbleKeys.remove(stale);
        stale->deleteLater();
    }
    // The stretch stays last, so a short conversation starts at the top.
    for (qsizetype i = 0; i < next.size(); ++i) {
        // Three messages take the positions 0, 1 and 2 and push the stretch to 3. Reused bubbles
        // are inserted again too, which puts them in the order of the messages.
        m_columnLayout->insertWidget(int(i), next.at(i));
        next.at(i)->show();
    }
    m_bubbles = next;

    // Going from 20 to 21 messages scrolls down for a reader near the end and leaves one further
    // up in place. An equal or smaller count does not scroll, but a change of room does.
    if (roomChanged || (m_lastCount < messages.size() && nearEnd)) {
        scrollToBottom();
    }
    // Updated after the comparison above. The early returns in refresh() do not touch it, so
    // coming back to the same room from the empty page is not a change of room.
    m_lastDrawnRoom = m_roomId;
    m_lastCount = messages.size();
}

void InternalChatDetail::scrollToBottom()
{
    // The end is only known once the new bubbles are laid out: follow the range until the reader scrolls.
    setProperty("followEnd", true);
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // Jumps to the end known so far; the rangeChanged handler does the rest as the layout grows.
    // Landing exactly on the maximum does not clear the flag just set.
    bar->setValue(bar->maximum());
}

void InternalChatDetail::setBusy(bool busy)
{
    m_busy = busy;
    m_composer->setBusy(busy);
}

void InternalChatDetail::notify(const QString &text)
{
    // A result that arrives while the pane is hidden, such as a failed send after a switch to
    // another section, is dropped without a notice.
    if (isVisible()) {
        SnackBar::show(this, text);
    }
}

void InternalChatDetail::openImage(const ResolvedMedia &media, const QString &caption, const ConvMessage &message)
{
    std::function<void()> action;
    if (message.hasMedia()) {
        // The viewer gets the window, not this pane, and can outlive the pane; the guarded pointer
        // then turns its download action into a no-op.
        action = [self = QPointer<InternalChatDetail>(this), message] {
            if (self) {
                kit::fireAndForget(self->download(message));
            }
        };
    }
    auto *viewer = new ImageViewer(media, caption, action, m_images, window());
    // No pointer to the viewer is kept, so closing it has to free it.
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->setModal(true);
    viewer->showFullScreen();
}

QCoro::Task<> InternalChatDetail::send(QString roomId)
{
    const QString text = m_composer->input()->text().trimmed();
    if (text.isEmpty() || m_busy) {
        co_return;
    }
    QPointer<InternalChatDetail> self(this);
    // A copy, so that the texts shown after the await do not depend on the current localisation
    // object at that time.
    const AppLocalizations l10n = AppLocalizations::current();
    const auto repository = widgetRef().read(internalChatRepositoryProvider);
    const kit::WeakContainer container(widgetRef().container());
    // Set before the first suspension, so a second press finds m_busy and returns without sending
    // the text twice.
    setBusy(true);
    bool sent = false;
    try {
        auto pending = repository->send(roomId, text);
        co_await std::move(pending);
        sent = true;
    } catch (...) {
        if (self) {
            notify(l10n.ichatSendFailed());
        }
    }
    // The coroutine can outlive the pane, so no member may be touched past this point unless the
    // pane still exists.
    if (!self) {
        co_return;
    }
    if (sent) {
        // Gets the room and the text as they were sent, because the composer may by now belong to
        // another room or hold newer typing.
        m_drafts->sent(roomId, text, m_composer->input());
        if (auto *live = container.get()) {
            live->invalidate(internalMessagesProvider(roomId));
            // The rooms list carries each room's last message preview, which this send has made
            // stale.
            live->invalidate(internalRoomsProvider);
        }
    }
    setBusy(false);
}

QCoro::Task<> InternalChatDetail::attach(QString roomId)
{
    if (m_busy) {
        co_return;
    }
    QPointer<InternalChatDetail> self(this);
    const AppLocalizations l10n = AppLocalizations::current();
    const auto repository = widgetRef().read(internalChatRepositoryProvider);
    const kit::WeakContainer container(widgetRef().container());

    std::optional<PickedFile> file;
    std::exception_ptr pickerError;
    try {
        auto picking = pickOneFile();
        file = co_await std::move(picking);
    } catch (...) {
        pickerError = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (pickerError) {
        notify(l10n.ichatPickerFailed() + describeException(pickerError));
        co_return;
    }
    // No file and no error means there is nothing to attach, so this ends without a notice.
    if (!file) {
        co_return;
    }
    if (file->path.isEmpty()) {
        notify(l10n.ichatNoFilePath());
        co_return;
    }
    // Another send may have started while the picker was open.
    if (m_busy) {
        co_return;
    }
    // Marked busy from here and not while the picker is open, so text can still be sent during the
    // choice of a file.
    setBusy(true);
    std::exception_ptr failure;
    bool noUrl = false;
    bool sent = false;
    try {
        auto uploading = repository->uploadFile(file->path, file->name);
        const QString url = co_await std::move(uploading);
        // An upload can succeed without returning an address. No message is sent then, and the
        // case gets its own notice because there is no exception to describe.
        if (url.isEmpty()) {
            noUrl = true;
        } else {
            auto sending = repository->sendMedia(roomId, url, attachmentType(file->name), file->name);
            co_await std::move(sending);
            sent = true;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (noUrl) {
        notify(l10n.ichatNoFileUrl());
    } else if (failure) {
        notify(l10n.ichatAttachFailed() + attachFailureText(failure));
    } else if (sent) {
        if (auto *live = container.get()) {
            live->invalidate(internalMessagesProvider(roomId));
            live->invalidate(internalRoomsProvider);
        }
    }
    // Reached after success, failure and a missing address alike; an early return above this line
    // would leave the composer busy.
    setBusy(false);
}

// The message is taken by value because the bubble that started the download may be replaced
// before it ends.
QCoro::Task<> InternalChatDetail::download(ConvMessage message)
{
    // The session is read at the click and not taken from the drawn bubble, so the download uses
    // the current token.
    const std::optional<Session> session = widgetRef().read(sessionProvider);
    const std::optional<QString> token = session ? std::optional<QString>(session->tokens.accessToken) : std::nullopt;
    auto downloading = downloadMessageMedia(this, message.mediaUrl, suggestedDownloadName(message), token);
    co_await std::move(downloading);
}

QCoro::Task<> InternalChatDetail::downloadChat(QString roomId, QString title)
{
    QPointer<InternalChatDetail> self(this);
    const AppLocalizations l10n = AppLocalizations::current();
    // Exports the messages already held by the provider. Messages that are still loading or failed
    // to load count as none and give the "nothing to export" notice.
    const QList<ConvMessage> messages =
        widgetRef().read(internalMessagesProvider(roomId)).valueOr(QList<ConvMessage> {});
    if (messages.isEmpty()) {
        notify(l10n.ichatNothingToExport());
        co_return;
    }
    bool failed = false;
    try {
        // The text is composed before the save dialog opens, so the file holds the conversation as
        // it was at the click, even if messages arrive during the choice of a path.
        const QString text = internalChatExportText(l10n, title, messages, QDateTime::currentDateTime());
        auto asking = askSavePath(l10n.ichatDownloadChat(), internalChatExportFileName(title));
        const std::optional<QString> chosen = co_await std::move(asking);
        // A dialog closed without a path is not a failure, so it ends without a notice or a log
        // entry.
        if (!chosen || chosen->isEmpty()) {
            co_return;
        }
        const QString path = textExportPath(*chosen);
        // The file is written even if the pane has gone since the dialog opened, as path and text
        // are locals; just the notice needs the pane.
        writeUtf8Replacing(path, text);
        if (self) {
            notify(l10n.ichatChatSavedTo() + path);
        }
    } catch (...) {
        CrashReporter::logError(QStringLiteral("chat"),
            QStringLiteral("no se pudo exportar el chat: ") + describeException(std::current_exception()));
        failed = true;
    }
    // The failure was logged above whether or not the pane survived; the notice to the user needs
    // it alive.
    if (failed && self) {
        notify(l10n.ichatChatDownloadFailed());
    }
}

} // namespace tervanis
