/*
 * Builds the inbox view and keeps it in step with the providers. Control runs in a loop: a tap on
 * a tab or a change in the search field only writes a provider, and refresh(), which watches those
 * providers, then filters the inbox and updates the header, tabs, list and empty page. The model
 * gets the whole inbox plus the positions of the rows to show, so row numbers refer to the
 * filtered view. Opening a row writes the selected room and the drill-in flag, and does not touch
 * other widgets directly.
 */
#include "features/chat/conversation_inbox.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/providers/conversation_providers.h"
#include "data/providers/shell_selections.h"
#include "kit/async/fire_and_forget.h"
#include "shared/async_status.h"
#include "features/chat/channel_keys.h"
#include "features/chat/chat_icons.h"
#include "features/chat/conversation_text.h"
#include "features/chat/inbox_model.h"
#include "features/chat/whatsapp_dialogs.h"
#include "services/session/auth_controller.h"
#include "shared/async_view.h"
#include "shared/elided_label.h"
#include "shared/search_field.h"
#include "shared/state_views.h"

#include <QHBoxLayout>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

// The extern declarations in the header give these two external linkage; a const at namespace
// scope would otherwise be private to this source.
const kit::StateProvider<QString> convSearchProvider {"convSearchProvider", QString()};
const kit::StateProvider<QString> convStatusFilterProvider {"convStatusFilterProvider", QStringLiteral("all")};

namespace {

constexpr int headerIconSize = 20;
constexpr int tabHeight = 36;
const QColor whatsappGreen = QColor::fromRgba(0xFF25D366);

QToolButton *headerButton(char16_t icon, const QColor &colour, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setProperty("tvRole", QStringLiteral("iconButton"));
    button->setIcon(AppIcons::icon(icon, colour, headerIconSize));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// Three equal tabs with a bottom rule; the active one is underlined in the accent colour.
class StatusTabs : public QWidget
{
public:
    // The order is shared with the labels set in retranslate() and with the index from tabAt(),
    // and the words are those the status filter compares against. Change them together.
    static inline const QStringList keys {QStringLiteral("all"), QStringLiteral("mine"), QStringLiteral("waiting")};

    explicit StatusTabs(std::function<void(const QString &)> onTap, QWidget *parent)
        : QWidget(parent), m_onTap(std::move(onTap))
    {
        setFixedHeight(tabHeight);
        setCursor(Qt::PointingHandCursor);
    }
    void setCurrent(const QString &key)
    {
        m_current = key;
        update();
    }
    void setLabels(const QStringList &labels)
    {
        m_labels = labels;
        update();
    }
    // Maps an x position to a tab index. At width 300, x = 150 gives 450 / 300 = 1, and x = 300
    // gives 3, which is clamped to 2. qMax avoids a division by zero while the widget has no
    // width.
    int tabAt(int x) const { return qBound(0, x * 3 / qMax(1, width()), 2); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, height() - 1, width(), 1), AppColors::border());
        // Also bounded by the labels, so nothing is read past the end before setLabels() has been
        // called.
        for (int i = 0; i < 3 && i < m_labels.size(); ++i) {
            const QRect cell(i * width() / 3, 0, width() / 3, height());
            // An unknown key marks the first tab, which agrees with the filter: it lets every
            // status through unless the key is "mine" or "waiting".
            const bool active = keys.at(i) == m_current || (i == 0 && !keys.contains(m_current));
            p.setPen(active ? AppColors::brand() : AppColors::textMuted());
            p.setFont(themeFont(12.5, active ? QFont::DemiBold : QFont::Normal));
            p.drawText(cell, Qt::AlignCenter, m_labels.at(i));
            if (active) {
                p.fillRect(QRect(cell.left(), height() - 2, cell.width(), 2), AppColors::brand());
            }
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Letting go outside the strip cancels the tap.
        if (rect().contains(event->position().toPoint())) {
            m_onTap(keys.at(tabAt(int(event->position().x()))));
        }
    }

private:
    std::function<void(const QString &)> m_onTap;
    QString m_current;
    QStringList m_labels;
};

// Members are initialised in the order the class declares them, so m_pages must stay declared
// before m_list and m_empty, which take it as parent. The header, tabs and search field start as
// null and are made in the body, where the button row and the callbacks are set up.
ConversationInbox::ConversationInbox(QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_header(nullptr)
    , m_newMessage(headerButton(AppIcons::editNote, whatsappGreen, this))
    , m_newGroup(headerButton(AppIcons::groupAdd, whatsappGreen, this))
    , m_refresh(headerButton(AppIcons::refresh, AppColors::textMuted(), this))
    , m_tabs(nullptr)
    , m_search(nullptr)
    , m_async(new AsyncView(nullptr, this))
    , m_pages(new QStackedWidget(this))
    , m_list(new QListView(m_pages))
    , m_model(new InboxModel(this))
    , m_empty(new ListEmpty(AppIcons::forum, QString(), m_pages))
{
    auto *actions = new QWidget(this);
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(2);
    actionRow->addWidget(m_newMessage);
    actionRow->addWidget(m_newGroup);
    actionRow->addWidget(m_refresh);
    m_header = new PanelHeader(QString(), actions, this);
    m_tabs = new StatusTabs([this](const QString &key) { selectTab(key); }, this);
    m_search = new SearchField(
        QString(), [this](const QString &text) { widgetRef().set(convSearchProvider, text); }, this);
    // Restores the search kept in the provider, as the provider outlives this view.
    m_search->setText(widgetRef().read(convSearchProvider));

    m_list->setModel(m_model);
    m_list->setItemDelegate(new InboxRowDelegate(m_list));
    // Lets the view measure one row and reuse its size, so the delegate must give all rows the
    // same height.
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    // The highlighted row comes from setSelectedId() in refresh(), not from the view's own
    // selection.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pages->addWidget(m_list);
    m_pages->addWidget(m_empty);
    m_async->setContent(m_pages);
    m_async->setKeepData(true); // the previous list stays while the inbox reloads

    auto *searchBox = new QWidget(this);
    auto *searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(12, 8, 12, 8);
    searchRow->addWidget(m_search);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_tabs);
    column->addWidget(searchBox);
    column->addWidget(m_async, 1);

    // The inbox draws on both the conversations and the waiting queue, so both are invalidated.
    // The refresh button and the retry of the async view share this action.
    const auto reload = [this] {
        widgetRef().invalidate(conversationsProvider);
        widgetRef().invalidate(waitingQueueProvider);
    };
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { openRow(index.row()); });
    connect(m_refresh, &QToolButton::clicked, this, reload);
    m_async->setRetry(reload);
    connect(m_newMessage, &QToolButton::clicked, this,
        [this] { showNewWhatsappMessageDialog(&widgetRef().container(), this); });
    connect(m_newGroup, &QToolButton::clicked, this,
        [this] { showCreateWhatsappGroupDialog(&widgetRef().container(), this); });
    // retranslate() covers the fixed texts, while the header title is composed in refresh(), so a
    // language change needs both.
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] {
        retranslate();
        widgetRef().scheduleRefresh();
    });
    retranslate();
    // Comes last because refresh() uses the header, tabs, search field, pages and model, which
    // must exist by then.
    startWatching();
}

void ConversationInbox::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    setControlText(m_newMessage, l10n.convNewWhatsappMessage());
    setControlText(m_newGroup, l10n.convCreateWhatsappGroup());
    setControlText(m_refresh, l10n.convRefresh());
    m_tabs->setLabels({l10n.convTabAll(), l10n.convTabMine(), l10n.convTabWaiting()});
    m_search->setPlaceholderText(l10n.convSearchHint());
    m_empty->setTitle(l10n.convNoConversations());
}

QString ConversationInbox::title() const
{
    return m_header->titleLabel()->fullText();
}

// Both tests are needed: the inner stack may still stand on the empty page from an earlier result
// while the async view shows something else.
bool ConversationInbox::showsEmptyList() const
{
    return m_async->page() == AsyncView::Page::data && m_pages->currentWidget() == m_empty;
}

void ConversationInbox::selectTab(const QString &key)
{
    widgetRef().set(convStatusFilterProvider, key);
}

void ConversationInbox::refresh(kit::WidgetRef &ref)
{
    const QString filter = ref.watch(channelFilterProvider);
    // The value is dropped on purpose; the watch itself keeps the poller in use.
    ref.watch(chatInboxPollerProvider);
    const auto inbox = ref.watch(inboxProvider);
    const std::optional<QString> selected = ref.watch(selectedRoomProvider);
    const std::optional<Session> session = ref.watch(sessionProvider);
    const QString status = ref.watch(convStatusFilterProvider);
    const QString search = ref.watch(convSearchProvider);
    const AppLocalizations &l10n = AppLocalizations::current();

    InboxFilter chain;
    // Normalised in the same way as the allowed codes below, because passing() compares channel
    // codes for exact equality.
    chain.channel = normChannel(filter);
    chain.status = status;
    chain.search = search;
    // The title is chosen in three steps: the general one when no channel is filtered, else the
    // display name of the matching session channel, else the generic channel label.
    QString title = filter.isEmpty() ? l10n.convTitle() : QString();
    if (session) {
        for (const AgentChannel &channel : session->messagingChannels()) {
            const QString code = normChannel(channel.code);
            chain.allowedChannels.insert(code);
            if (title.isEmpty() && code == chain.channel) {
                title = channelDisplayName(l10n, channel);
            }
        }
    }
    if (title.isEmpty()) {
        title = channelLabel(l10n, filter);
    }
    m_header->setTitle(title);
    const bool whatsapp = filter == u"whatsapp";
    m_newMessage->setVisible(whatsapp);
    m_newGroup->setVisible(whatsapp);
    m_tabs->setCurrent(status);
    // While the user types, the field already holds this text, so it is written only when the
    // provider was changed elsewhere.
    if (m_search->text() != search) {
        m_search->setText(search);
    }

    m_async->setStatus(asyncStatusOf(inbox));
    // Without a value the model and the current page stay as they were.
    if (inbox.hasValue()) {
        // The model shares the inbox's list and keeps only the positions of the rows the filter lets through.
        QList<qsizetype> shown = chain.passing(inbox.value());
        // Read before the next line moves the list away, after which its contents can't be relied
        // on.
        const bool none = shown.isEmpty();
        m_model->setConversations(inbox.value(), std::move(shown));
        // The cast gives both branches a common type; the two widget classes don't convert to each
        // other.
        m_pages->setCurrentWidget(none ? static_cast<QWidget *>(m_empty) : m_list);
    }
    m_model->setSelectedId(selected);
}

void ConversationInbox::openRow(int row)
{
    // Rows count the filtered list, which may have shrunk since the caller got the number.
    if (row < 0 || row >= m_model->rowCount()) {
        return;
    }
    kit::ProviderContainer &container = widgetRef().container();
    // The room is set before the drill-in flag, so a reader of the flag already finds the new
    // room.
    container.set(selectedRoomProvider, std::optional<QString>(m_model->conversationAt(row).id));
    container.set(drillInProvider, true);
}

} // namespace tervanis
