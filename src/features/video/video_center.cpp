/*
 * Shows the list pane of the video section and lets a user find a room by typing its code. Room
 * data comes from videoRoomsProvider; VideoCenter::refresh turns its state into a loading, error,
 * empty or list view and filters the rows by the shared search text. Picking a row and finding a
 * code end the same way: the room's id goes into selectedVideoProvider and drillInProvider is set,
 * which is how the detail pane learns what to show. Nothing here edits the list directly; it is
 * reloaded by invalidating videoRoomsProvider.
 */
#include "features/video/video_center.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "data/providers/messaging_providers.h"
#include "data/providers/repository_providers.h"
#include "data/providers/shell_selections.h"
#include "domain/contracts/repositories.h"
#include "domain/entities/session.h"
#include "features/video/meeting_history_screen.h"
#include "features/video/recordings_view.h"
#include "features/video/room_form_dialog.h"
#include "features/video/video_text.h"
#include "features/video/video_widgets.h"
#include "kit/async/fire_and_forget.h"
#include "services/session/auth_controller.h"
#include "shared/async_view.h"
#include "shared/state_views.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

// Written by the search field and read back in VideoCenter::refresh, so the filter text lives
// outside the widget.
const kit::StateProvider<QString> videoRoomQueryProvider {
    "videoRoomQueryProvider", [](kit::Ref &) { return QString(); }, true};

namespace {

// Permission looked up in the session to decide whether the new-room button is visible.
const QString kVideoCenterManageVideo = QStringLiteral("videoconference:manage");

// Second line of a row. A room with code AB12, 3 of 10 places taken, gives "AB12 · 3/10 · "
// followed by the translated type.
QString roomSubtitle(const VideoRoom &room, const AppLocalizations &l10n)
{
    return QStringLiteral("%1 · %2/%3 · %4")
        .arg(room.code)
        .arg(room.participantCount)
        .arg(room.maxParticipants)
        .arg(videoTypeLabel(room.roomType, l10n));
}

QString fieldStyle()
{
    return QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px; padding: 6px 8px;"
                          " color: %3; }")
        .arg(AppColors::surfaceSunken().name(), AppColors::border().name(), AppColors::text().name());
}

} // namespace

JoinByCode::JoinByCode(QWidget *parent)
    : QWidget(parent), kit::Consumer(this), m_field(new QLineEdit), m_button(new VideoBusyButton(QString()))
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_field->setObjectName(QStringLiteral("joinCode"));
    m_field->setPlaceholderText(l10n.videoJoinWithCode());
    m_field->setStyleSheet(fieldStyle());
    m_field->addAction(AppIcons::icon(VideoIcon::tag, AppColors::textMuted(), 16), QLineEdit::LeadingPosition);
    m_field->setInputMethodHints(Qt::ImhUppercaseOnly);
    m_button->setObjectName(QStringLiteral("joinCodeButton"));
    m_button->setIdleText(l10n.videoJoin());
    m_button->setMinimumWidth(72);
    m_button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                           " padding: 7px 14px; font-weight: 600; }")
                                .arg(AppColors::brand().name()));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    row->addWidget(m_field, 1);
    row->addWidget(m_button);
    connect(m_field, &QLineEdit::returnPressed, this, &JoinByCode::go);
    connect(m_button, &QPushButton::clicked, this, &JoinByCode::go);
    // Kept as the last step, once the widgets and connections exist.
    startWatching();
}

// Draws a one-pixel line along the bottom edge, at y = height - 1, to separate this strip from the
// search box below it.
void JoinByCode::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, height() - 1, width(), 1), AppColors::border());
}

// Reached by both Enter and the button. Input is normalised first, so " ab12 " is looked up as
// "AB12"; the uppercase input hint on the field does not itself change what was typed.
void JoinByCode::go()
{
    const QString code = m_field->text().trimmed().toUpper();
    // The busy test keeps a second lookup from starting while one is still waiting for its answer.
    if (code.isEmpty() || m_busy) {
        return;
    }
    kit::fireAndForget(lookUp(code));
}

// Takes the code by value because the coroutine is still running after go() has returned and its
// local string is gone.
QCoro::Task<> JoinByCode::lookUp(QString code)
{
    // The widget can be destroyed while the request is out, so members are touched after the
    // co_await only if this pointer is still set.
    QPointer<JoinByCode> self(this);
    kit::ProviderContainer &container = widgetRef().container();
    const std::shared_ptr<VideoRepository> repository = container.read(videoRepositoryProvider);
    setBusy(true);
    // Stays empty on success. The unknown-code and failure paths fill it, and it is shown once
    // after the try block.
    QString notice;
    try {
        const std::optional<VideoRoom> room = co_await repository->byCode(code);
        // An unknown code arrives as an empty optional, not as an exception, and gets its own
        // message.
        if (!room) {
            notice = AppLocalizations::current().videoNoRoomWithCode();
        } else if (self) {
            // The loaded list may not hold this room yet. VideoDetail finds the selected id by
            // searching videoRoomsProvider, so without a reload it could have nothing to show.
            container.invalidate(videoRoomsProvider);
            container.set(selectedVideoProvider, std::optional<QString>(room->id));
            container.set(drillInProvider, true);
            m_field->clear();
        }
    } catch (...) {
        notice = AppLocalizations::current().videoLookupFailed();
    }
    if (self) {
        if (!notice.isEmpty()) {
            showVideoNotice(this, notice);
        }
        setBusy(false);
    }
}

// Keeps the flag that go() tests in step with what the user sees: a disabled field and a busy
// button.
void JoinByCode::setBusy(bool busy)
{
    m_busy = busy;
    m_field->setEnabled(!busy);
    m_button->setBusy(busy);
}

// m_listLayout is built on m_listBox, so m_listBox must stay declared before it in the class. The
// icon buttons are created with empty tips here and get their texts from retranslate().
VideoCenter::VideoCenter(QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_join(new JoinByCode)
    , m_search(new QLineEdit)
    , m_async(new AsyncView(nullptr, this))
    , m_pages(new QStackedWidget)
    , m_empty(new ListEmpty(VideoIcon::videocamOff, QString()))
    , m_listBox(new QWidget)
    , m_listLayout(new QVBoxLayout(m_listBox))
{
    setObjectName(QStringLiteral("VideoCenter"));
    auto *actions = new QWidget;
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(2);
    m_history = videoIconButton(VideoIcon::history, AppColors::textMuted(), 19, QString());
    m_recordings = videoIconButton(VideoIcon::library, AppColors::textMuted(), 19, QString());
    m_newRoom = videoIconButton(VideoIcon::add, AppColors::brand(), 20, QString());
    m_refresh = videoIconButton(VideoIcon::refresh, AppColors::textMuted(), 18, QString());
    m_history->setObjectName(QStringLiteral("meetingHistory"));
    m_recordings->setObjectName(QStringLiteral("recordings"));
    m_newRoom->setObjectName(QStringLiteral("newRoom"));
    m_refresh->setObjectName(QStringLiteral("refresh"));
    for (QToolButton *button : {m_history, m_recordings, m_newRoom, m_refresh}) {
        actionRow->addWidget(button);
    }
    m_header = new PanelHeader(QString(), actions, this);
    connect(m_history, &QToolButton::clicked, this, [this] { openMeetingHistory(this); });
    connect(m_recordings, &QToolButton::clicked, this, [this] { openRecordingsScreen(this); });
    connect(m_newRoom, &QToolButton::clicked, this, [this] { kit::fireAndForget(createVideoRoom(this)); });
    connect(m_refresh, &QToolButton::clicked, this, [this] { widgetRef().invalidate(videoRoomsProvider); });

    auto *searchBox = new QWidget;
    auto *searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(12, 8, 12, 6);
    m_search->setObjectName(QStringLiteral("roomSearch"));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 8px; padding: 5px 8px;"
                                           " background: transparent; color: %2; }")
                                .arg(AppColors::border().name(), AppColors::text().name()));
    m_search->addAction(AppIcons::icon(AppIcons::search, AppColors::textMuted(), 16), QLineEdit::LeadingPosition);
    // A child of the search field and not part of a layout, so it floats over the text; refresh()
    // works out its position.
    m_clear = videoIconButton(VideoIcon::close, AppColors::textMuted(), 16, QString(), m_search);
    m_clear->setObjectName(QStringLiteral("clearSearch"));
    m_clear->hide();
    searchRow->addWidget(m_search);
    // Typing changes the provider, not the list. The provider's change then leads to refresh(),
    // which does the filtering.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        widgetRef().set(videoRoomQueryProvider, text);
    });
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_search->clear();
        widgetRef().set(videoRoomQueryProvider, QString());
    });

    m_listLayout->setContentsMargins(0, 4, 0, 8);
    m_listLayout->setSpacing(0);
    // The stretch pushes the rows to the top. It must remain the last item, because showRooms
    // inserts just before it.
    m_listLayout->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("roomList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_listBox);
    // The list goes in first and so has index 0, which refresh() and showsRows() rely on.
    m_pages->addWidget(scroll);
    m_pages->addWidget(m_empty);
    m_async->setContent(m_pages);
    m_async->setKeepData(false);
    m_async->setRetry([this] { widgetRef().invalidate(videoRoomsProvider); });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_join);
    column->addWidget(searchBox);
    column->addWidget(m_async, 1);
    retranslate();
    // Row keys hold raw room data, not translated labels. Without clearing them the keys would
    // still match after a language change and the rows would keep their old texts.
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] {
        retranslate();
        m_shownKeys.clear();
        widgetRef().scheduleRefresh();
    });
    // Must come after the body above, since refresh() uses pointers such as m_newRoom and m_clear
    // that are assigned there.
    startWatching();
}

// Sets the texts that do not depend on room data. It runs at construction and on a language
// change, and needs the header and buttons to exist.
void VideoCenter::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_header->setTitle(l10n.videoPaneTitle());
    const struct
    {
        QToolButton *button;
        QString tip;
    } tips[] = {{m_history, l10n.videoMeetingHistory()}, {m_recordings, l10n.videoRecordings()},
        {m_newRoom, l10n.videoNewRoom()}, {m_refresh, l10n.videoRefresh()}};
    for (const auto &tip : tips) {
        tip.button->setToolTip(tip.tip);
        // These buttons show just an icon, so the tip also serves as the name a screen reader
        // announces.
        tip.button->setAccessibleName(tip.tip);
    }
    m_search->setPlaceholderText(l10n.videoSearchRoom());
    m_clear->setToolTip(l10n.videoCancel());
}

// The stack keeps its last page while the async view shows loading or an error, so both are
// checked before the text is reported. The text is read from the property that refresh() sets next
// to the title.
QString VideoCenter::emptyText() const
{
    return m_pages->currentWidget() == m_empty && m_async->page() == AsyncView::Page::data
        ? m_empty->property("emptyText").toString()
        : QString();
}

// Looks at the stack alone, not at the async view. It is therefore true before the first load and
// may stay true while loading is shown.
bool VideoCenter::showsRows() const
{
    return m_pages->currentIndex() == 0;
}

// Watches the session, query, selection and rooms before the first early return, so the same
// providers are followed whichever branch is taken.
void VideoCenter::refresh(kit::WidgetRef &ref)
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_newRoom->setVisible(SessionRbac::can(ref.watch(sessionProvider), kVideoCenterManageVideo));
    const QString query = ref.watch(videoRoomQueryProvider);
    // setText moves the cursor to the end, so it is skipped when the field already matches, as it
    // does while the user is typing.
    if (m_search->text() != query) {
        m_search->setText(query);
    }
    m_clear->setVisible(!query.isEmpty());
    // Sits 4 pixels from the right edge and is centred vertically: a 24 by 24 button in a field
    // 200 wide and 32 high goes to x = 172, y = 4.
    m_clear->move(m_search->width() - m_clear->sizeHint().width() - 4, (m_search->height() - m_clear->sizeHint().height()) / 2);
    const std::optional<QString> selected = ref.watch(selectedVideoProvider);
    const auto rooms = ref.watch(videoRoomsProvider);
    if (rooms.isLoading()) {
        m_async->setStatus(AsyncStatus::loadingState());
        // Forgetting the keys makes the next loaded list rebuild its rows even if the rooms are
        // the same.
        m_shownKeys.clear();
        return;
    }
    // An error replaces the list only when no earlier value is held; otherwise that value is still
    // shown.
    if (rooms.hasError() && !rooms.hasValue()) {
        m_async->setStatus(AsyncStatus::error(failureKindOf(rooms.error())));
        return;
    }
    m_async->setStatus(AsyncStatus::data());
    const QList<VideoRoom> &all = rooms.value();
    // Having no rooms at all and having none that match the search are separate cases with
    // separate messages.
    if (all.isEmpty()) {
        m_empty->setTitle(l10n.videoNoRooms());
        m_empty->setProperty("emptyText", l10n.videoNoRooms());
        m_pages->setCurrentWidget(m_empty);
        return;
    }
    const QList<VideoRoom> shown = filterVideoRooms(all, query);
    if (shown.isEmpty()) {
        m_empty->setTitle(l10n.videoNoRoomMatches());
        m_empty->setProperty("emptyText", l10n.videoNoRoomMatches());
        m_pages->setCurrentWidget(m_empty);
        return;
    }
    m_pages->setCurrentIndex(0);
    showRooms(shown, selected);
}

// Rebuilds the rows only when something in their keys changed, then updates the highlight in
// either case.
void VideoCenter::showRooms(const QList<VideoRoom> &rooms, const std::optional<QString> &selected)
{
    const AppLocalizations l10n = AppLocalizations::current();
    QStringList keys;
    for (const VideoRoom &room : rooms) {
        // The separator keeps neighbouring fields apart, so "ab" and "c" differ from "a" and "bc".
        // A further room field shown in a row must be added here, or its changes will not appear.
        // Selection is left out, so picking a row does not rebuild the list.
        keys << QStringList {room.id, room.name, room.code, room.roomType, room.status,
            QString::number(room.participantCount), QString::number(room.maxParticipants),
            room.isLive() ? QStringLiteral("1") : QStringLiteral("0"), room.audioOnly ? QStringLiteral("1") : QString()}
                    .join(QChar(0x1f));
    }
    if (keys != m_shownKeys) {
        qDeleteAll(m_rows);
        m_rows.clear();
        for (const VideoRoom &room : rooms) {
            auto *badge = new LiveBadge;
            badge->setRoom(room);
            SectionRow::Parts parts;
            parts.leading = new RoomAvatar(room.isLive(), room.audioOnly, 34);
            parts.title = videoRoomTitle(room, l10n);
            parts.subtitle = roomSubtitle(room, l10n);
            parts.trailing = badge;
            parts.height = 56;
            // Copied for the click handler, which runs long after the loop's room reference has
            // ended.
            const QString id = room.id;
            auto *row = new SectionRow(parts, [this, id] {
                widgetRef().set(selectedVideoProvider, std::optional<QString>(id));
                widgetRef().set(drillInProvider, true);
            });
            row->setProperty("roomId", id);
            // With just the stretch present count() is 1, so the first row goes to index 0; the
            // second sees 2 and goes to index 1. Order is kept and the stretch stays last.
            m_listLayout->insertWidget(m_listLayout->count() - 1, row);
            m_rows.append(row);
        }
        m_shownKeys = keys;
    }
    for (SectionRow *row : m_rows) {
        // With no selection the test is false for each row, which clears an earlier highlight.
        row->setSelected(selected && row->property("roomId").toString() == *selected);
    }
}

} // namespace tervanis
