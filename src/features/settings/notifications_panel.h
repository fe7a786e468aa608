#pragma once

#include "domain/entities/app_notification.h"
#include "domain/entities/nav_section.h"
#include "kit/reactive/reactive.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QList>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>

class QListView;
class QPushButton;

namespace tervanis {

class AsyncView;
class ToggleRow;

// The section that fits a notification type: the first of its substrings, in a fixed order, that the type holds.
std::optional<NavSection> sectionForNotifType(const QString &type);

// The server's notifications of the user, one row each.
class NotificationListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { notificationRole = Qt::UserRole + 1, hasSectionRole };

    using QAbstractListModel::QAbstractListModel;

    void setNotifications(const QList<AppNotification> &notifications);
    const AppNotification &at(int row) const { return m_items.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<AppNotification> m_items;
};

// Paints a notification row: unread dot, title (bolder while unread), body, time, chevron, remove cross.
class NotificationRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int rowHeight = 72;
    static constexpr int removeWidth = 36;

    // Where the remove cross of a row is drawn.
    static QRect removeRect(const QRect &row);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;
};

// The four notification switches above the inbox of the server's notifications.
class NotificationsPanel : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit NotificationsPanel(QWidget *parent = nullptr);

    ToggleRow *toggle(int index) const { return m_toggles.value(index); }
    QListView *list() const { return m_list; }
    NotificationListModel *model() const { return m_model; }
    AsyncView *inbox() const { return m_inbox; }
    QPushButton *markAllButton() const { return m_markAll; }

    // The actions of a row and of "Marcar todas"; failures end the action and reach the error log.
    static QCoro::Task<> open(kit::ProviderContainer *container, AppNotification notification);
    static QCoro::Task<> remove(kit::ProviderContainer *container, QString id);
    static QCoro::Task<> markAll(kit::ProviderContainer *container);

protected:
    void refresh(kit::WidgetRef &ref) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<ToggleRow *> m_toggles;
    AsyncView *m_inbox;
    QWidget *m_emptyOrList;
    QWidget *m_empty;
    QListView *m_list;
    NotificationListModel *m_model;
    QPushButton *m_markAll;
};

} // namespace tervanis
