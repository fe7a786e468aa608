/*
 * Shows four notification switches above an inbox whose rows are painted by a delegate rather than
 * built as widgets. The panel watches the preferences and the notification list, and refresh
 * copies both into the toggles and the list model. Mouse releases on the list are caught by an
 * event filter, which uses the delegate's cross rectangle to tell removing from opening. The row
 * actions and the mark-all button call the repository first and then invalidate the provider, so a
 * change reaches the rows through a reload, never by editing the model directly.
 */
#include "features/settings/notifications_panel.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/providers/messaging_providers.h"
#include "data/providers/repository_providers.h"
#include "data/providers/shell_selections.h"
#include "domain/contracts/repositories.h"
#include "kit/async/fire_and_forget.h"
#include "shared/async_status.h"
#include "features/settings/settings_widgets.h"
#include "services/notifications/notification_prefs.h"
#include "shared/async_view.h"
#include "shared/state_views.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolTip>
#include <QVBoxLayout>

namespace tervanis {

// Matches by substring in lower case, so "WhatsApp_Message" gives chat. The same answer decides
// whether a row shows a chevron and where open leads.
std::optional<NavSection> sectionForNotifType(const QString &type)
{
    // The order carries meaning. "voicemail" also contains "email" and "mail", so it has to stand
    // before both. "call" is last so that a type such as "video_call" goes to video and not to
    // recents.
    static const QList<std::pair<QString, NavSection>> order {
        {QStringLiteral("voicemail"), NavSection::voicemail},
        {QStringLiteral("whatsapp"), NavSection::chat},
        {QStringLiteral("message"), NavSection::chat},
        {QStringLiteral("chat"), NavSection::chat},
        {QStringLiteral("queue"), NavSection::contactCenter},
        {QStringLiteral("agent_assigned"), NavSection::contactCenter},
        {QStringLiteral("video"), NavSection::video},
        {QStringLiteral("email"), NavSection::email},
        {QStringLiteral("mail"), NavSection::email},
        {QStringLiteral("sms"), NavSection::sms},
        {QStringLiteral("call"), NavSection::recents},
    };
    const QString lower = type.toLower();
    for (const auto &[needle, section] : order) {
        if (lower.contains(needle)) {
            return section;
        }
    }
    // Without a section the row gets no chevron, and opening it at most marks it read.
    return std::nullopt;
}

void NotificationListModel::setNotifications(const QList<AppNotification> &notifications)
{
    // The whole list is replaced, so views are told to drop every index they hold. The assignment
    // has to stay between the two reset calls.
    beginResetModel();
    m_items = notifications;
    endResetModel();
}

int NotificationListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

QVariant NotificationListModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid, out-of-range and nested indexes, so the row passed to at() below is within
    // m_items.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const AppNotification &item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return item.title;
    case Qt::ToolTipRole:
        return item.body;
    case hasSectionRole:
        return sectionForNotifType(item.type).has_value();
    // Gives the notification's id only; paint takes the full item from the model through at().
    case notificationRole:
        return item.id;
    default:
        return {};
    }
}

QRect NotificationRowDelegate::removeRect(const QRect &row)
{
    // Shared by painting, the tooltip and the click test, so the drawn cross and its active area
    // stay the same. For a row 400 wide and 72 high at the origin, right() is 399, so the square
    // starts at x = 359, y = 18 and leaves a small margin at the right edge.
    return {row.right() - removeWidth - 4, row.top() + (row.height() - removeWidth) / 2, removeWidth, removeWidth};
}

QSize NotificationRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The height doesn't depend on the content, which the list's uniform item sizes rely on. A row
    // without a body is just as tall.
    return {option.rect.width(), rowHeight};
}

void NotificationRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The delegate needs the list model itself: behind a proxy model the cast gives null and the
    // row stays blank.
    const auto *model = qobject_cast<const NotificationListModel *>(index.model());
    if (!model) {
        return;
    }
    const AppNotification &item = model->at(index.row());
    const bool hasSection = index.data(NotificationListModel::hasSectionRole).toBool();
    // Pen, brush, font and render hint are changed below; the matching restore keeps them from
    // leaking into the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    if (option.state & QStyle::State_MouseOver) {
        painter->fillRect(row, AppTheme::focusColour());
    }
    painter->setPen(AppColors::border());
    painter->drawLine(row.bottomLeft(), row.bottomRight());

    const int dot = 8;
    if (!item.read) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(AppColors::brand());
        painter->drawEllipse(QRectF(row.left() + 12, row.top() + 18, dot, dot));
    }
    const QRect remove = removeRect(row);
    // The right limit for the text, moved left as items are placed. With a row 400 wide the cross
    // starts at 359 and the limit is 355; a chevron takes 22 plus a gap of 4, which leaves 329.
    int right = remove.left() - 4;
    painter->setFont(AppIcons::font(18));
    painter->setPen(AppColors::textMuted());
    painter->drawText(remove, Qt::AlignCenter, AppIcons::glyph(AppIcons::close));
    if (hasSection) {
        const QRect chevron(right - 22, row.top(), 22, row.height());
        painter->setFont(AppIcons::font(20));
        painter->setPen(AppColors::textFaint());
        painter->drawText(chevron, Qt::AlignCenter, AppIcons::glyph(AppIcons::chevronRight));
        right = chevron.left() - 4;
    }
    // Room for the dot is kept in read rows too, so titles line up whether or not the dot is
    // drawn. For a row at x = 0 the text starts at 12 + 8 + 10 = 30.
    const int left = row.left() + 12 + dot + 10;
    // In a very narrow row the limit can fall left of the text start; the clamp keeps the width
    // from going negative.
    const int width = std::max(0, right - left);
    int y = row.top() + 10;
    QFont title = themeFont(14, item.read ? 400 : 600);
    painter->setFont(title);
    painter->setPen(AppColors::text());
    QFontMetrics titleMetrics(title);
    painter->drawText(QRect(left, y, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        titleMetrics.elidedText(item.title, Qt::ElideRight, width));
    y += titleMetrics.height() + 2;
    const QFont small = themeFont(12, 400);
    QFontMetrics smallMetrics(small);
    painter->setFont(small);
    // y advances only when a body is drawn, so without one the time moves up to the second line.
    if (!item.body.isEmpty()) {
        painter->setPen(AppColors::textMuted());
        painter->drawText(QRect(left, y, width, smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            smallMetrics.elidedText(item.body, Qt::ElideRight, width));
        y += smallMetrics.height() + 2;
    }
    painter->setPen(AppColors::textFaint());
    painter->drawText(QRect(left, y, width, smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        smallMetrics.elidedText(item.timeLabel, Qt::ElideRight, width));
    painter->restore();
}

bool NotificationRowDelegate::helpEvent(
    QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Over the cross the tooltip names the removal; elsewhere the base class shows the model's
    // tooltip text, which is the notification's body.
    if (event->type() == QEvent::ToolTip && removeRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), AppLocalizations::current().notifRemove(), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

NotificationsPanel::NotificationsPanel(QWidget *parent) : QWidget(parent), kit::Consumer(this)
{
    setObjectName(QStringLiteral("NotificationsPanel"));
    const AppLocalizations &t = AppLocalizations::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 12);
    column->setSpacing(10);
    column->addWidget(new Eyebrow(t.notifAlerts(), this));

    // The lambdas below keep this raw pointer, so the container has to outlive the widgets that
    // call them.
    kit::ProviderContainer *container = &widgetRef().container();
    // The order of the entries is the index refresh uses: m_toggles[0] is incoming call, 1 new
    // message, 2 sound and 3 preview. A new switch needs its place in both.
    const struct
    {
        QString title;
        QString subtitle;
        void (NotificationPrefsController::*set)(bool);
    } switches[] = {
        {t.notifIncomingCall(), t.notifIncomingCallHint(), &NotificationPrefsController::setIncomingCall},
        {t.notifNewMessage(), t.notifNewMessageHint(), &NotificationPrefsController::setNewMessage},
        {t.notifSound(), t.notifSoundHint(), &NotificationPrefsController::setSound},
        {t.notifPreview(), t.notifPreviewHint(), &NotificationPrefsController::setPreview},
    };
    int index = 0;
    for (const auto &entry : switches) {
        auto *row = new ToggleRow(entry.title, entry.subtitle, this);
        row->setObjectName(QStringLiteral("notifToggle%1").arg(index++));
        // A copy of the member pointer for the lambda, since the table is gone once the
        // constructor ends. The controller is looked up anew at each change.
        const auto set = entry.set;
        row->setOnChanged([container, set](bool on) { (container->notifier(notificationPrefsProvider).*set)(on); });
        column->addWidget(row);
        m_toggles.append(row);
    }

    auto *header = new QHBoxLayout;
    header->addWidget(new Eyebrow(t.notifInboxTitle(), this), 1);
    m_markAll = new QPushButton(t.notifMarkAll(), this);
    m_markAll->setObjectName(QStringLiteral("notifMarkAll"));
    m_markAll->setProperty("tvRole", QStringLiteral("textButton"));
    connect(m_markAll, &QPushButton::clicked, this, [container] { kit::fireAndForget(markAll(container)); });
    header->addWidget(m_markAll);
    column->addSpacing(6);
    column->addLayout(header);

    m_emptyOrList = new QWidget(this);
    // The order of the pages matters: refresh selects 0 for the empty message and 1 for the list.
    auto *pages = new QStackedLayout(m_emptyOrList);
    m_empty = new EmptyDetail(0xe7f4, t.notifEmptyTitle(), t.notifEmptyHint(), m_emptyOrList);
    m_empty->setObjectName(QStringLiteral("notifEmpty"));
    m_list = new QListView(m_emptyOrList);
    m_list->setObjectName(QStringLiteral("notifList"));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_model = new NotificationListModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new NotificationRowDelegate(m_list));
    pages->addWidget(m_empty);
    pages->addWidget(m_list);
    // In an item view the viewport receives the mouse events, not the view itself, so the filter
    // has to sit there.
    m_list->viewport()->installEventFilter(this);

    m_inbox = new AsyncView(m_emptyOrList, this);
    m_inbox->setObjectName(QStringLiteral("notifInbox"));
    m_inbox->setKeepData(false);
    m_inbox->setRetry([container] { container->invalidate(notificationsProvider); });
    column->addWidget(m_inbox, 1);
    // Every widget that refresh writes to has been created by now.
    startWatching();
}

// Acts on the release of the left button over a row and consumes it. Other buttons, and releases
// on the blank area below the rows, go on to normal handling.
bool NotificationsPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto *release = static_cast<QMouseEvent *>(event);
        const QPoint at = release->position().toPoint();
        const QModelIndex index = m_list->indexAt(at);
        if (release->button() == Qt::LeftButton && index.isValid()) {
            kit::ProviderContainer *container = &widgetRef().container();
            // Copied because at() returns a reference into the model's list, which the next
            // setNotifications replaces.
            const AppNotification item = m_model->at(index.row());
            // The position and the visual rectangle are both in viewport coordinates, so they can
            // be compared directly.
            if (NotificationRowDelegate::removeRect(m_list->visualRect(index)).contains(at)) {
                kit::fireAndForget(remove(container, item.id));
            } else {
                kit::fireAndForget(open(container, item));
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NotificationsPanel::refresh(kit::WidgetRef &ref)
{
    const NotificationPrefs prefs = ref.watch(notificationPrefsProvider);
    m_toggles[0]->setValue(prefs.incomingCall);
    m_toggles[1]->setValue(prefs.newMessage);
    m_toggles[2]->setValue(prefs.sound);
    m_toggles[3]->setValue(prefs.preview);

    const kit::AsyncValue<QList<AppNotification>> notifications = ref.watch(notificationsProvider);
    m_inbox->setStatus(asyncStatusOf(notifications));
    // While there is no value, or an error came with one, only the status changes and the model
    // keeps its earlier rows.
    if (notifications.hasValue() && !notifications.hasError()) {
        const QList<AppNotification> &items = notifications.value();
        m_model->setNotifications(items);
        // The cast holds because the constructor gave this widget a QStackedLayout.
        static_cast<QStackedLayout *>(m_emptyOrList->layout())->setCurrentIndex(items.isEmpty() ? 0 : 1);
    }
}

// Takes the notification by value, since the coroutine may still run after the caller's copy is
// gone. If markRead throws, neither the reload nor the change of section happens.
QCoro::Task<> NotificationsPanel::open(kit::ProviderContainer *container, AppNotification notification)
{
    // Taken before the first await, because the container may be destroyed while the server
    // answers. After each await it is reached only through get(), which is checked for null.
    const kit::WeakContainer weak(*container);
    // A notification that is already read skips the server call and the reload, and goes straight
    // to its section.
    if (!notification.read) {
        co_await container->read(notificationsRepositoryProvider)->markRead(notification.id);
        if (auto *live = weak.get()) {
            live->invalidate(notificationsProvider);
        }
    }
    if (auto *live = weak.get()) {
        if (const auto section = sectionForNotifType(notification.type)) {
            live->set(navSectionProvider, *section);
        }
    }
}

QCoro::Task<> NotificationsPanel::remove(kit::ProviderContainer *container, QString id)
{
    const kit::WeakContainer weak(*container);
    co_await container->read(notificationsRepositoryProvider)->remove(id);
    if (auto *live = weak.get()) {
        // The row disappears when the reloaded list arrives; if the server call fails, this is not
        // reached and the row stays.
        live->invalidate(notificationsProvider);
    }
}

QCoro::Task<> NotificationsPanel::markAll(kit::ProviderContainer *container)
{
    const kit::WeakContainer weak(*container);
    co_await container->read(notificationsRepositoryProvider)->markAllRead();
    // The weak reference is checked again here because the panel and its container may have gone
    // during the request.
    if (auto *live = weak.get()) {
        live->invalidate(notificationsProvider);
    }
}

} // namespace tervanis
