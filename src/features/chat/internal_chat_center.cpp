/*
 * Lists the internal chat rooms and turns clicks into changes of shared provider state. The
 * constructor builds the widgets and starts watching last; after that, refresh() reads rooms,
 * selection and user names from the providers and hands finished rows to the list model. openRow()
 * and newChat() leave the list alone and write the selected room and the drill-in flag into the
 * container, so the highlight comes back through the watched selection. Work that continues after
 * an await holds the container weakly, because it may be gone by then.
 */
#include "features/chat/internal_chat_center.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/providers/internal_chat_providers.h"
#include "data/providers/repository_providers.h"
#include "data/providers/shell_selections.h"
#include "domain/contracts/repositories.h"
#include "kit/async/fire_and_forget.h"
#include "shared/async_status.h"
#include "features/chat/chat_icons.h"
#include "features/chat/internal_chat_text.h"
#include "features/chat/new_chat_sheet.h"
#include "features/chat/room_list_model.h"
#include "shared/async_view.h"
#include "shared/state_views.h"

#include <QHBoxLayout>
#include <QListView>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int internalChatCenterHeaderIconSize = 20;

QToolButton *internalChatCenterHeaderButton(char16_t icon, const QColor &colour, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setProperty("tvRole", QStringLiteral("iconButton"));
    button->setIcon(AppIcons::icon(icon, colour, internalChatCenterHeaderIconSize));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Marks a room read; the list is reloaded once the mark is through, whatever the platform answered. The mark and
// the reload outlive the list pane: the agent may have opened another section meanwhile, and the list kept for
// the return must not show the room unread.
QCoro::Task<> markReadThenReload(
    std::shared_ptr<InternalChatRepository> repository, QString roomId, kit::ProviderContainer *container)
{
    // Taken before the first suspension, while the raw pointer is still good; after the await the
    // container is reached through this handle alone.
    const kit::WeakContainer weak(*container);
    auto pending = repository->markRead(roomId);
    co_await std::move(pending);
    if (auto *live = weak.get()) {
        live->invalidate(internalRoomsProvider);
    }
}

} // namespace

InternalChatCenter::InternalChatCenter(QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_header(nullptr)
    , m_newChat(internalChatCenterHeaderButton(AppIcons::edit, AppColors::brand(), this))
    , m_refresh(internalChatCenterHeaderButton(AppIcons::refresh, AppColors::textMuted(), this))
    , m_async(new AsyncView(nullptr, this))
    , m_pages(new QStackedWidget(this))
    , m_list(new QListView(m_pages))
    , m_model(new RoomListModel(this))
    , m_empty(new ListEmpty(AppIcons::forum, QString(), m_pages))
{
    auto *actions = new QWidget(this);
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(2);
    actionRow->addWidget(m_newChat);
    actionRow->addWidget(m_refresh);
    // The header needs the finished action row, so it is built here and stays null in the
    // initialiser list.
    m_header = new PanelHeader(QString(), actions, this);

    m_list->setModel(m_model);
    m_list->setItemDelegate(new RoomRowDelegate(m_list));
    // The view measures one row and applies the result to the others, so the delegate has to give
    // all rows the same height.
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    // The open room is marked by the model's selected id, which follows the provider; a selection
    // kept by the view could disagree with it.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pages->addWidget(m_list);
    m_pages->addWidget(m_empty);
    m_async->setContent(m_pages);
    m_async->setKeepData(false); // the list is not kept on screen while it reloads

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_async, 1);

    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { openRow(index.row()); });
    connect(m_newChat, &QToolButton::clicked, this, [this] { kit::fireAndForget(newChat()); });
    connect(m_refresh, &QToolButton::clicked, this, [this] {
        widgetRef().invalidate(internalRoomsProvider);
        widgetRef().invalidate(tenantUsersProvider);
    });
    m_async->setRetry([this] { widgetRef().invalidate(internalRoomsProvider); });
    // Row titles and member counts are composed in refresh(), so a change of language has to
    // rebuild the rows as well as the fixed texts.
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] {
        retranslate();
        widgetRef().scheduleRefresh();
    });
    retranslate();
    startWatching();
}

void InternalChatCenter::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    m_header->setTitle(l10n.ichatTitle());
    setControlText(m_newChat, l10n.ichatNewChatOrGroup());
    setControlText(m_refresh, l10n.ichatRefresh());
    m_empty->setTitle(l10n.ichatNoRooms());
}

bool InternalChatCenter::showsEmptyList() const
{
    // Both tests are needed: the stack keeps its last page while the rooms have no value, so the
    // empty page can be current behind a loading or error page.
    return m_async->page() == AsyncView::Page::data && m_pages->currentWidget() == m_empty;
}

void InternalChatCenter::refresh(kit::WidgetRef &ref)
{
    const auto rooms = ref.watch(internalRoomsProvider);
    const auto selected = ref.watch(selectedRoomProvider);
    const std::optional<QHash<QString, ChatUser>> usersById = loadedValue(ref.watch(usersByIdProvider));
    m_async->setStatus(asyncStatusOf(rooms));
    if (rooms.hasValue()) {
        const AppLocalizations &l10n = AppLocalizations::current();
        QList<RoomRow> rows;
        for (const ChatRoom &room : rooms.value()) {
            QString peerName;
            if (room.isDirect() && !room.peerId.isEmpty()) {
                // Watching the name makes a late answer run refresh() again; until then the title
                // is built from an empty peer name.
                peerName = ref.watch(userNameProvider(room.peerId)).valueOr(QString());
            }
            // A room without a last message and with 5 members shows "5" followed by the localised
            // suffix.
            const QString subtitle = room.lastMessagePreview.isEmpty()
                ? QString::number(room.membersCount) + l10n.ichatMembersSuffix()
                : room.lastMessagePreview;
            rows.append(RoomRow {room, roomTitle(room, peerName, usersById), subtitle});
        }
        m_model->setRows(rows);
        // The two widgets have unrelated pointer types, so one branch is cast to their common base
        // for the conditional to compile.
        m_pages->setCurrentWidget(rows.isEmpty() ? static_cast<QWidget *>(m_empty) : m_list);
    }
    m_model->setSelectedId(selected);
}

void InternalChatCenter::openRow(int row)
{
    // An invalid model index reports row -1, and this method is public, so both ends are checked.
    if (row < 0 || row >= m_model->rows().size()) {
        return;
    }
    // A copy, because the writes below can lead to refresh(), which replaces the rows a reference
    // would point into.
    const ChatRoom room = m_model->rows().at(row).room;
    kit::ProviderContainer &container = widgetRef().container();
    container.set(selectedRoomProvider, std::optional<QString>(room.id));
    container.set(drillInProvider, true);
    if (room.unreadCount > 0) {
        kit::fireAndForget(markReadThenReload(container.read(internalChatRepositoryProvider), room.id, &container));
    }
}

QCoro::Task<> InternalChatCenter::newChat()
{
    QPointer<InternalChatCenter> self(this);
    kit::ProviderContainer *container = &widgetRef().container();
    const kit::WeakContainer weak(*container);
    auto asked = NewChatSheet::ask(container, window());
    const std::optional<QString> roomId = co_await std::move(asked);
    auto *live = weak.get();
    // Two lifetimes can end while the sheet is open, the pane's and the container's. A missing or
    // empty id leaves the selection as it was.
    if (!self || !live || !roomId || roomId->isEmpty()) {
        co_return;
    }
    // The detail pane looks the selected id up in the rooms list, so a room just created can
    // appear there after this reload.
    live->invalidate(internalRoomsProvider);
    live->set(selectedRoomProvider, std::optional<QString>(*roomId));
    live->set(drillInProvider, true);
}

} // namespace tervanis
