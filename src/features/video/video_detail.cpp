/*
 * Shows the selected room and runs what can be done with it: copy its link, invite guests, edit or
 * end it, and join its meeting. VideoDetail::refresh looks up the selected id in
 * videoRoomsProvider, keeps a copy in m_room and passes the room id to the link, invitation and
 * recordings sections; without a match the empty page is shown. Requests run as coroutines that
 * take their data by value, because the selection or the widgets may change while they wait. They
 * report through notices, and changes become visible when the affected provider is invalidated and
 * loads again.
 */
#include "features/video/video_detail.h"

#include "core/env/app_env.h"
#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "data/providers/messaging_providers.h"
#include "data/providers/repository_providers.h"
#include "data/providers/shell_selections.h"
#include "domain/contracts/repositories.h"
#include "domain/entities/session.h"
#include "features/video/conference/conference_screen.h"
#include "features/video/conference/lobby_waiting_screen.h"
#include "features/video/conference/pre_join_screen.h"
#include "features/video/recordings_view.h"
#include "features/video/room_form_dialog.h"
#include "features/video/video_text.h"
#include "features/video/video_widgets.h"
#include "kit/async/fire_and_forget.h"
#include "services/session/auth_controller.h"
#include "shared/dialog_result.h"
#include "shared/plain_label.h"
#include "shared/progress_ring.h"
#include "shared/state_views.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

// Permission that decides whether the room menu and the invitation section are visible.
const QString kVideoDetailManageVideo = QStringLiteral("videoconference:manage");
// Milliseconds the copy button keeps its confirmed look.
constexpr int kCopiedMs = 2000;

QString sunkenFieldStyle()
{
    return QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px; padding: 6px 8px;"
                          " font-size: 13px; color: %3; }")
        .arg(AppColors::surfaceSunken().name(), AppColors::border().name(), AppColors::text().name());
}

QLabel *videoText(const QString &text, qreal pixels, int weight, const QColor &colour)
{
    auto *label = plainLabel(text);
    label->setFont(videoFont(pixels, weight));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
    return label;
}

// The style names the object because QLabel is itself a QFrame: a plain QFrame rule would also
// draw the border and fill around the labels inside the card.
QFrame *videoCard()
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("videoCard"));
    card->setStyleSheet(QStringLiteral("QFrame#videoCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(AppColors::surface().name(), AppColors::border().name()));
    return card;
}

// One row of an invitation: who, status chip, resend (pending only) and delete.
QWidget *invitationRow(const VideoInvitation &invitation, std::function<void()> onResend, std::function<void()> onDelete)
{
    const AppLocalizations l10n = AppLocalizations::current();
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("invitation"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(videoGlyph(VideoIcon::person, AppColors::textMuted(), 16));
    auto *who = new QVBoxLayout;
    who->setSpacing(0);
    // The address is the main line when no name was given. With a name it moves to a smaller
    // second line, so it is not shown twice.
    who->addWidget(videoText(invitation.name.isEmpty() ? invitation.email : invitation.name, 12.5, 500, AppColors::text()));
    if (!invitation.name.isEmpty()) {
        who->addWidget(videoText(invitation.email, 10.5, 400, AppColors::textFaint()));
    }
    layout->addLayout(who, 1);
    // Pending is the starting look, so a status other than "accepted" or "declined" also gets the
    // pending chip.
    QString label = l10n.videoPending();
    // fromRgba reads alpha first, so the leading FF means opaque. name() later writes the colour
    // without alpha.
    QColor fill = QColor::fromRgba(0xFFFCEBD2);
    QColor ink = QColor::fromRgba(0xFF8A5A00);
    if (invitation.status == u"accepted") {
        label = l10n.videoAccepted();
        fill = AppColors::brandSoft();
        ink = AppColors::brandDeep();
    } else if (invitation.status == u"declined") {
        label = l10n.videoDeclined();
        fill = AppColors::surfaceSunken();
        ink = AppColors::textMuted();
    }
    auto *chip = plainLabel(label);
    chip->setObjectName(QStringLiteral("statusChip"));
    chip->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 5px; padding: 2px 6px;"
                                       " font-size: 9.5px; font-weight: 600; }")
                            .arg(fill.name(), ink.name()));
    layout->addWidget(chip);
    if (invitation.isPending()) {
        auto *resend = videoIconButton(VideoIcon::refresh, AppColors::textMuted(), 16, l10n.videoResend());
        resend->setObjectName(QStringLiteral("resend"));
        // Using the row as context ends the connection when the row is deleted during a rebuild.
        QObject::connect(resend, &QToolButton::clicked, row, std::move(onResend));
        layout->addWidget(resend);
    }
    auto *remove = videoIconButton(VideoIcon::close, AppColors::textMuted(), 16, l10n.videoDelete());
    remove->setObjectName(QStringLiteral("delete"));
    QObject::connect(remove, &QToolButton::clicked, row, std::move(onDelete));
    layout->addWidget(remove);
    return row;
}

} // namespace

// The labels take their texts from the language in use at construction; the link itself arrives
// later through setRoomId.
MeetingLinkCard::MeetingLinkCard(QWidget *parent) : QWidget(parent), m_link(plainLabel()), m_copy(new QPushButton)
{
    const AppLocalizations l10n = AppLocalizations::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(videoGlyph(VideoIcon::link, AppColors::brand(), 18));
    titleRow->addWidget(videoText(l10n.videoMeetingLink(), 15, 600, AppColors::text()), 1);
    column->addLayout(titleRow);
    column->addWidget(videoText(l10n.videoMeetingLinkHint(), 11.5, 400, AppColors::textFaint()));
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("linkBox"));
    box->setStyleSheet(QStringLiteral("QFrame#linkBox { background: %1; border: 1px solid %2; border-radius: 10px; }")
                           .arg(AppColors::surfaceSunken().name(), AppColors::border().name()));
    auto *boxRow = new QHBoxLayout(box);
    m_link->setObjectName(QStringLiteral("meetingUrl"));
    m_link->setFont(videoFont(12.5));
    m_link->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppColors::textMuted().name()));
    m_link->setMinimumWidth(40);
    // The link's own length is ignored in the layout, so a long address cannot force the pane
    // wider; the label takes what the copy button leaves.
    m_link->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_copy->setObjectName(QStringLiteral("copyLink"));
    boxRow->addWidget(m_link, 1);
    boxRow->addWidget(m_copy);
    column->addWidget(box);
    connect(m_copy, &QPushButton::clicked, this, &MeetingLinkCard::copy);
    // Gives the button its first text, icon and colours, which are set nowhere else.
    setCopied(false);
}

// The label may show a shortened link, while the tooltip and the clipboard get the full one.
void MeetingLinkCard::setRoomId(const QString &roomId)
{
    m_roomId = roomId;
    const QString link = url();
    // Never elides to less than 120 pixels, since the label can still be narrow before the layout
    // has run: a width of 40 is treated as 120, a width of 300 is used as it is.
    m_link->setText(m_link->fontMetrics().elidedText(link, Qt::ElideRight, qMax(120, m_link->width())));
    m_link->setToolTip(plainToolTip(link));
}

QString MeetingLinkCard::url() const
{
    return AppEnv::meetingUrl(m_roomId);
}

// Copies the full address and shows the confirmed look for kCopiedMs.
void MeetingLinkCard::copy()
{
    QGuiApplication::clipboard()->setText(url());
    setCopied(true);
    showVideoNotice(this, AppLocalizations::current().videoLinkCopied());
    // Numbers each click so that an older timer cannot end a newer confirmation. With clicks at 0
    // and 1500 ms, the timer firing at 2000 holds 1 while the counter is 2 and does nothing; the
    // one at 3500 matches and resets the button.
    const int generation = ++m_generation;
    QPointer<MeetingLinkCard> self(this);
    QTimer::singleShot(kCopiedMs, this, [self, generation] {
        if (self && self->m_generation == generation) {
            self->setCopied(false);
        }
    });
}

// Text, icon and colour change together here, so the button cannot show a mix of the two states.
void MeetingLinkCard::setCopied(bool copied)
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_copied = copied;
    m_copy->setText(copied ? l10n.videoCopied() : l10n.videoCopyLink());
    m_copy->setIcon(AppIcons::icon(copied ? VideoIcon::check : VideoIcon::copy, Qt::white, 15));
    m_copy->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                         " padding: 6px 12px; font-weight: 600; }")
                              .arg((copied ? AppColors::brandDeep() : AppColors::brand()).name()));
}

InviteSection::InviteSection(QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_email(new QLineEdit)
    , m_name(new QLineEdit)
    , m_send(new VideoBusyButton(QString()))
    , m_loading(new ProgressRing(18))
    , m_guests(plainLabel())
    , m_list(new QVBoxLayout)
{
    const AppLocalizations l10n = AppLocalizations::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(videoText(l10n.videoInviteByEmail(), 13, 600, AppColors::text()));
    column->addWidget(videoText(l10n.videoInviteHelp(), 11.5, 400, AppColors::textFaint()));
    m_email->setObjectName(QStringLiteral("inviteEmail"));
    m_name->setObjectName(QStringLiteral("inviteName"));
    m_email->setPlaceholderText(l10n.videoEmailExample());
    m_email->addAction(AppIcons::icon(VideoIcon::mail, AppColors::textMuted(), 15), QLineEdit::LeadingPosition);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_name->setPlaceholderText(l10n.videoNameOptional());
    // Enter in either field sends the invitation, just like the button.
    for (QLineEdit *field : {m_email, m_name}) {
        field->setStyleSheet(sunkenFieldStyle());
        connect(field, &QLineEdit::returnPressed, this, &InviteSection::invite);
    }
    auto *fields = new QHBoxLayout;
    fields->addWidget(m_email, 3);
    fields->addWidget(m_name, 2);
    column->addLayout(fields);
    m_send->setObjectName(QStringLiteral("sendInvitation"));
    m_send->setIdleText(l10n.videoSendInvitation());
    m_send->setIcon(AppIcons::icon(VideoIcon::send, AppColors::brand(), 15));
    m_send->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %1;"
                                         " border-radius: 8px; padding: 7px; font-weight: 600; }")
                              .arg(AppColors::brand().name()));
    connect(m_send, &QPushButton::clicked, this, &InviteSection::invite);
    column->addWidget(m_send);
    column->addWidget(m_loading, 0, Qt::AlignHCenter);
    m_guests->setObjectName(QStringLiteral("guests"));
    m_guests->setFont(videoFont(12, 600));
    m_guests->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::textMuted().name()));
    column->addWidget(m_guests);
    column->addLayout(m_list);
    // Both stay hidden until refresh() knows whether there is something to load or list.
    m_loading->hide();
    m_guests->hide();
    startWatching();
}

// Switches the section to another room. VideoDetail::showRoom calls this on each of its refreshes,
// so an unchanged id has to cost nothing.
void InviteSection::setRoomId(const QString &roomId)
{
    if (roomId == m_roomId) {
        return;
    }
    m_roomId = roomId;
    // Real keys contain '|', so this marker can match none of them, nor an empty list. The next
    // refresh() therefore replaces the old room's rows even when the new room has no invitations.
    m_shownKeys = QStringList {QStringLiteral("\x1f")};
    // The room id is a plain member and not a provider, so a change to it has to ask for the
    // refresh itself.
    widgetRef().scheduleRefresh();
}

// Follows the invitations of the current room and rebuilds the rows when their content differs
// from what is on screen.
void InviteSection::refresh(kit::WidgetRef &ref)
{
    if (m_roomId.isEmpty()) {
        return;
    }
    const auto invitations = ref.watch(videoInvitationsProvider(m_roomId));
    // The ring is for a first load; while a value is already held, a reload does not show it.
    m_loading->setVisible(invitations.isLoading() && !invitations.hasValue());
    // Only a settled value is listed. During a load, or after a failure that left no value, the
    // list is empty and the rows and guest count go away.
    const QList<VideoInvitation> list = invitations.hasValue() && !invitations.isLoading()
        ? invitations.value()
        : (invitations.isLoading() ? QList<VideoInvitation>() : QList<VideoInvitation>());
    QStringList keys;
    for (const VideoInvitation &invitation : list) {
        // Holds what a row displays plus the invitation's id. A status going from pending to
        // accepted changes the key, and the rebuild then updates the chip and the resend button.
        keys << invitation.id + u'|' + invitation.email + u'|' + invitation.name + u'|' + invitation.status;
    }
    if (keys == m_shownKeys) {
        return;
    }
    m_shownKeys = keys;
    qDeleteAll(m_rows);
    m_rows.clear();
    m_guests->setVisible(!list.isEmpty());
    m_guests->setText(AppLocalizations::current().videoGuests(list.size()));
    // Captured with the row, so a deletion reloads the room the row belongs to even if m_roomId
    // has changed since.
    const QString roomId = m_roomId;
    for (const VideoInvitation &invitation : list) {
        // The handlers keep their own copy of the invitation, because the list is local to this
        // call. The coroutines copy it again and so do not depend on the row surviving.
        QWidget *row = invitationRow(
            invitation, [this, invitation] { kit::fireAndForget(resend(invitation)); },
            [this, roomId, invitation] { kit::fireAndForget(remove(roomId, invitation)); });
        m_list->addWidget(row);
        m_rows.append(row);
    }
}

// Shared by the button and Enter. Surrounding spaces are removed before the address is checked,
// and an invalid address is reported without sending a request. The name may be empty.
void InviteSection::invite()
{
    const QString email = m_email->text().trimmed();
    if (m_sending) {
        return;
    }
    if (!isVideoEmail(email)) {
        showVideoNotice(this, AppLocalizations::current().videoInvalidEmail());
        return;
    }
    kit::fireAndForget(sendInvitation(m_roomId, email, m_name->text().trimmed()));
}

// The room id is fixed when sending starts, so selecting another room meanwhile does not redirect
// the invitation.
QCoro::Task<> InviteSection::sendInvitation(QString roomId, QString email, QString name)
{
    QPointer<InviteSection> self(this);
    kit::ProviderContainer &container = widgetRef().container();
    const std::shared_ptr<VideoRepository> repository = container.read(videoRepositoryProvider);
    const AppLocalizations l10n = AppLocalizations::current();
    // Set before the first co_await, so a second Enter or click is already refused while the
    // request is out.
    setSending(true);
    QString notice;
    try {
        // If this throws, the lines that clear the fields are skipped and the typed text is still
        // there for another try.
        co_await repository->invite(roomId, email, name);
        container.invalidate(videoInvitationsProvider(roomId));
        if (self) {
            m_email->clear();
            m_name->clear();
        }
        notice = l10n.videoInvitationSentTo() + email;
    } catch (...) {
        notice = l10n.videoInviteFailed();
    }
    if (self) {
        showVideoNotice(this, notice);
        setSending(false);
    }
}

// Sends an existing invitation again and reports the result. The list is not reloaded and the
// input fields stay usable.
QCoro::Task<> InviteSection::resend(VideoInvitation invitation)
{
    QPointer<InviteSection> self(this);
    const std::shared_ptr<VideoRepository> repository = widgetRef().read(videoRepositoryProvider);
    const AppLocalizations l10n = AppLocalizations::current();
    QString notice;
    try {
        co_await repository->resendInvitation(invitation.id);
        notice = l10n.videoResentTo() + invitation.email;
    } catch (...) {
        notice = l10n.videoResendFailed();
    }
    if (self) {
        showVideoNotice(this, notice);
    }
}

// Deletes without asking first. Success shows itself when the reloaded list lacks the row, so a
// notice appears only on failure.
QCoro::Task<> InviteSection::remove(QString roomId, VideoInvitation invitation)
{
    QPointer<InviteSection> self(this);
    kit::ProviderContainer &container = widgetRef().container();
    const std::shared_ptr<VideoRepository> repository = container.read(videoRepositoryProvider);
    try {
        co_await repository->deleteInvitation(invitation.id);
        container.invalidate(videoInvitationsProvider(roomId));
    } catch (...) {
        if (self) {
            showVideoNotice(this, AppLocalizations::current().videoDeleteFailed());
        }
    }
}

// Locks both fields as well as the button, because Enter in a field also starts a send.
void InviteSection::setSending(bool sending)
{
    m_sending = sending;
    m_email->setEnabled(!sending);
    m_name->setEnabled(!sending);
    m_send->setBusy(sending, AppLocalizations::current().videoSending());
}

// m_cardRows is built on m_card, so m_card has to be initialised first. The empty page and the
// menu button start as null and are created in the body, where the translations are at hand.
VideoDetail::VideoDetail(QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_pages(new QStackedWidget)
    , m_empty(nullptr)
    , m_avatar(new RoomAvatar(false, false, 44))
    , m_title(plainLabel())
    , m_subtitle(plainLabel())
    , m_badge(new LiveBadge)
    , m_menu(nullptr)
    , m_card(videoCard())
    , m_cardRows(new QVBoxLayout(m_card))
    , m_link(new MeetingLinkCard)
    , m_invite(new InviteSection)
    , m_recordings(new VideoRecordingsSection)
    , m_join(new VideoBusyButton(QString()))
{
    setObjectName(QStringLiteral("VideoDetail"));
    const AppLocalizations l10n = AppLocalizations::current();
    m_empty = new EmptyDetail(VideoIcon::videocam, l10n.videoSelectRoom(), l10n.videoSelectRoomHint());
    m_menu = videoIconButton(VideoIcon::moreVert, AppColors::textMuted(), 20, l10n.videoMore());
    m_menu->setObjectName(QStringLiteral("roomMenu"));
    auto *menu = new QMenu(m_menu);
    menu->addAction(AppIcons::icon(VideoIcon::edit, AppColors::text(), 18), l10n.videoEditRoom(), this, &VideoDetail::editRoom)
        ->setObjectName(QStringLiteral("edit"));
    menu->addAction(AppIcons::icon(VideoIcon::bin, AppColors::danger(), 18), l10n.videoEndRoom(), this, &VideoDetail::deleteRoom)
        ->setObjectName(QStringLiteral("delete"));
    m_menu->setMenu(menu);
    // The button has no action of its own; a press opens the menu at once.
    m_menu->setPopupMode(QToolButton::InstantPopup);

    auto *roomPage = new QWidget;
    auto *pageColumn = new QVBoxLayout(roomPage);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(14);
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(m_avatar);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    m_title->setObjectName(QStringLiteral("roomTitle"));
    m_title->setFont(videoFont(18, 600));
    m_subtitle->setFont(videoFont(12));
    m_subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::textMuted().name()));
    names->addWidget(m_title);
    names->addWidget(m_subtitle);
    header->addLayout(names, 1);
    header->addWidget(m_badge);
    header->addWidget(m_menu);
    column->addLayout(header);
    m_cardRows->setContentsMargins(14, 8, 14, 8);
    column->addWidget(m_card);
    column->addWidget(m_link);
    column->addWidget(m_invite);
    column->addWidget(m_recordings);
    column->addStretch(1);
    scroll->setWidget(body);
    // The details scroll and take the spare height, while the join button is added below the
    // scroll area and so stays in view for long rooms.
    pageColumn->addWidget(scroll, 1);
    m_join->setObjectName(QStringLiteral("joinRoom"));
    m_join->setIdleText(l10n.videoJoinCall());
    m_join->setIcon(AppIcons::icon(VideoIcon::videocam, Qt::white, 18));
    m_join->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 10px;"
                                         " padding: 11px; font-size: 14px; font-weight: 600; }")
                              .arg(AppColors::brand().name()));
    connect(m_join, &QPushButton::clicked, this, &VideoDetail::join);
    auto *joinBox = new QWidget;
    auto *joinRow = new QVBoxLayout(joinBox);
    joinRow->setContentsMargins(20, 8, 20, 14);
    joinRow->addWidget(m_join);
    pageColumn->addWidget(joinBox);

    // The order fixes the indexes used by refresh() and showsRoom(): 0 is the empty page, 1 the
    // room.
    m_pages->addWidget(m_empty);
    m_pages->addWidget(roomPage);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_pages);
    // Comes last because refresh() fills the widgets and sections created above.
    startWatching();
}

bool VideoDetail::showsRoom() const
{
    return m_pages->currentIndex() == 1;
}

// Reads label and value back from the properties that showRoom stores on each tile, so the result
// is what the card currently displays, without searching inside the tiles.
QList<QPair<QString, QString>> VideoDetail::infoRows() const
{
    QList<QPair<QString, QString>> rows;
    for (QWidget *row : m_card->findChildren<QWidget *>(QStringLiteral("infoTile"), Qt::FindDirectChildrenOnly)) {
        rows.append({row->property("label").toString(), row->property("value").toString()});
    }
    return rows;
}

// Resolves the selection again on each run. The selected id alone is not enough: the room must
// also be in the loaded list, so one that has left the list brings back the empty page.
void VideoDetail::refresh(kit::WidgetRef &ref)
{
    const bool manager = SessionRbac::can(ref.watch(sessionProvider), kVideoDetailManageVideo);
    const std::optional<QString> selected = ref.watch(selectedVideoProvider);
    const auto rooms = ref.watch(videoRoomsProvider);
    m_room.reset();
    if (selected && rooms.hasValue()) {
        for (const VideoRoom &room : rooms.value()) {
            if (room.id == *selected) {
                // A copy, so the menu and join actions still have a complete room after the
                // provider replaces its list.
                m_room = room;
                break;
            }
        }
    }
    if (!m_room) {
        m_pages->setCurrentIndex(0);
        return;
    }
    // Filled before the page is switched, so the previous room's details do not appear first.
    showRoom(*m_room, manager);
    m_pages->setCurrentIndex(1);
}

// Puts the room into the header, rebuilds the info card and passes the id on to the link,
// invitation and recordings sections.
void VideoDetail::showRoom(const VideoRoom &room, bool manager)
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_avatar->setState(room.isLive(), room.audioOnly);
    m_title->setText(videoRoomTitle(room, l10n));
    m_subtitle->setText(QStringLiteral("%1 · %2/%3 %4")
                            .arg(videoTypeLabel(room.roomType, l10n))
                            .arg(room.participantCount)
                            .arg(room.maxParticipants)
                            .arg(l10n.videoParticipants()));
    m_badge->setRoom(room);
    m_menu->setVisible(manager);

    const auto oldRows = m_card->findChildren<QWidget *>(QStringLiteral("infoTile"), Qt::FindDirectChildrenOnly);
    // Deleted at once and not later, so infoRows() cannot find old and new tiles side by side. A
    // deleted widget also leaves its layout.
    qDeleteAll(oldRows);
    // Adds one line to the card. Without a colour the value uses the normal text colour. The
    // properties are what infoRows() reads.
    const auto addTile = [this](char16_t icon, const QString &label, const QString &value, std::optional<QColor> colour) {
        auto *tile = new QWidget(m_card);
        tile->setObjectName(QStringLiteral("infoTile"));
        tile->setProperty("label", label);
        tile->setProperty("value", value);
        auto *row = new QHBoxLayout(tile);
        row->setContentsMargins(0, 6, 0, 6);
        row->addWidget(videoGlyph(icon, AppColors::textMuted(), 18));
        row->addWidget(videoText(label, 12.5, 400, AppColors::textMuted()));
        row->addStretch(1);
        row->addWidget(videoText(value, 13, 600, colour.value_or(AppColors::text())));
        m_cardRows->addWidget(tile);
    };
    addTile(VideoIcon::tag, l10n.videoRoomCode(), room.code, std::nullopt);
    addTile(room.audioOnly ? VideoIcon::mic : VideoIcon::videocam, l10n.videoMode(),
        room.audioOnly ? l10n.videoAudioOnly() : l10n.videoAudioVideo(), std::nullopt);
    const std::optional<QDateTime> start = room.scheduledStartAt();
    // Needs both the scheduled type and a start time; a scheduled room without a time gets no such
    // tile.
    if (room.roomType == u"scheduled" && start) {
        addTile(VideoIcon::calendar, l10n.videoScheduled(), videoDateTime(*start), AppColors::brand());
    }
    if (room.lobbyEnabled) {
        addTile(VideoIcon::door, l10n.videoWaitingRoom(), l10n.videoLobbyEnabled(), std::nullopt);
    }
    if (room.isRecording) {
        addTile(VideoIcon::recordDot, l10n.videoRecording(), l10n.videoInProgress(), QColor::fromRgba(0xFFEF4444));
    }
    m_link->setRoomId(room.id);
    m_invite->setVisible(manager);
    m_invite->setRoomId(room.id);
    m_recordings->setRoomId(room.id);
}

// Does nothing when no room is shown; otherwise the dialog gets a copy of the room as it is now.
void VideoDetail::editRoom()
{
    if (m_room) {
        kit::fireAndForget(editVideoRoom(this, *m_room));
    }
}

void VideoDetail::deleteRoom()
{
    if (m_room) {
        kit::fireAndForget(runDelete(*m_room));
    }
}

// Asks for confirmation, then ends the room. The room is passed by value, so the one named in the
// question is the one deleted even if the selection changes while the dialog is open.
QCoro::Task<> VideoDetail::runDelete(VideoRoom room)
{
    QPointer<VideoDetail> self(this);
    const AppLocalizations l10n = AppLocalizations::current();
    const QString name = videoRoomTitle(room, l10n);
    auto *box = new QMessageBox(QMessageBox::NoIcon, l10n.videoEndRoom(),
        l10n.videoEndQuestionPrefix() + name + l10n.videoEndQuestionSuffix(), QMessageBox::NoButton, window());
    box->setObjectName(QStringLiteral("endRoomConfirm"));
    box->setTextFormat(Qt::PlainText); // the room's name is the platform's text, never markup
    box->addButton(l10n.videoCancel(), QMessageBox::RejectRole);
    QPushButton *end = box->addButton(l10n.videoEnd(), QMessageBox::AcceptRole);
    end->setObjectName(QStringLiteral("confirmEnd"));
    end->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                      " padding: 6px 14px; }")
                           .arg(AppColors::danger().name()));
    // The box frees itself when closed, so nothing here deletes it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QPushButton> endGuard(end);
    QPointer<QMessageBox> boxGuard(box);
    bool confirmed = false;
    // Capturing confirmed by reference works because it lives in the coroutine's frame, which is
    // kept while the coroutine waits for the dialog. Cancelling leaves it false.
    connect(box, &QMessageBox::buttonClicked, box, [&confirmed, end](QAbstractButton *button) { confirmed = button == end; });
    // open() returns immediately; the wait for the user happens in the next line without blocking
    // the event loop.
    box->open();
    co_await DialogResult(box);
    if (!confirmed || !self) {
        co_return;
    }
    // Taken while the view is known to exist. After the request the container is reached only
    // through this weak handle.
    const kit::WeakContainer weak(widgetRef().container());
    const std::shared_ptr<VideoRepository> repository = widgetRef().container().read(videoRepositoryProvider);
    QString notice;
    try {
        co_await repository->deleteRoom(room.id);
        // The view (and its container) may have gone while the request was out.
        if (kit::ProviderContainer *container = weak.get()) {
            // The reloaded list no longer holds an ended room, and refresh() then falls back to
            // the empty page.
            container->invalidate(videoRoomsProvider);
        }
        notice = l10n.videoRoomEnded();
    } catch (...) {
        notice = l10n.videoEndFailed();
    }
    if (self) {
        showVideoNotice(this, notice);
    }
}

// Refuses a second start. m_joining stays set through the pre-join screen, the request and the
// meeting itself, not just while connecting.
void VideoDetail::join()
{
    if (m_joining || !m_room) {
        return;
    }
    kit::fireAndForget(runJoin(*m_room));
}

// Runs the whole visit in order: pre-join choices, the join request, then the lobby or conference
// screen, and at the end a reload of the rooms. It waits for each screen to be gone before going
// on.
QCoro::Task<> VideoDetail::runJoin(VideoRoom room)
{
    QPointer<VideoDetail> self(this);
    const AppLocalizations l10n = AppLocalizations::current();
    m_joining = true;
    m_join->setBusy(true, l10n.videoConnecting());
    // The icon is removed while the button is busy and put back at the end.
    m_join->setIcon(QIcon());
    // Taken now: the pane may be gone when the answer comes.
    QPointer<QWidget> host(window());
    kit::ProviderContainer &container = widgetRef().container();
    const kit::WeakContainer weak(container);
    try {
        // Shared between this coroutine and the slot, so it is valid for whichever of them lasts
        // longer. It stays empty if the screen is closed without a choice, and the join request is
        // then skipped.
        auto choice = std::make_shared<std::optional<PreJoinResult>>();
        auto *preJoin = new PreJoinScreen(room, &container);
        connect(preJoin, &PreJoinScreen::chosen, preJoin, [choice](PreJoinResult result) { *choice = result; });
        preJoin->openOver(this);
        co_await MeetingScreenGone(preJoin);
        // The pane or the container may have gone while the user was choosing. The plain container
        // reference is used below only once the weak handle shows that it still exists.
        if (*choice && self && weak.get()) {
            const std::shared_ptr<VideoRepository> repository = container.read(videoRepositoryProvider);
            const PreJoinResult chosen = **choice;
            // Camera comes before microphone here, but the screens below take the microphone
            // first; keep the two orders apart when changing these calls.
            const VideoJoinInfo info = co_await repository->join(room.id, chosen.camera, chosen.mic);
            // Checked again because the request was another wait; without the pane or container
            // there is nothing to open the meeting over.
            if (!self || !weak.get()) {
                co_return;
            }
            // The answer decides the screen: the waiting screen when the user is put in the lobby,
            // the conference otherwise. The cast gives both branches the common base type that ?:
            // needs.
            MeetingScreen *screen = info.inLobby
                ? static_cast<MeetingScreen *>(new LobbyWaitingScreen(room, info, chosen.mic, chosen.camera, &container))
                : new ConferenceScreen(room, info, chosen.mic, chosen.camera, &container);
            screen->openOver(this);
            co_await MeetingScreenGone(screen);
            // The participant count and live state may have changed during the meeting, so the
            // rooms are loaded again if the container is still there.
            if (kit::ProviderContainer *alive = weak.get()) {
                alive->invalidate(videoRoomsProvider);
            }
        }
    } catch (...) {
        // The notice goes to the window remembered at the start, so a failure can be reported even
        // when this pane no longer exists.
        if (host) {
            showVideoNotice(host, l10n.confJoinFailed());
        }
    }
    // Reached after a finished meeting, a dismissed pre-join screen and a failure alike, so the
    // button can be used again.
    if (self) {
        m_joining = false;
        m_join->setBusy(false);
        m_join->setIcon(AppIcons::icon(VideoIcon::videocam, Qt::white, 18));
    }
}

} // namespace tervanis
