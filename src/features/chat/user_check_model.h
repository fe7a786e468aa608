#pragma once

#include "domain/entities/chat_room.h"

#include <QAbstractListModel>
#include <QList>
#include <QStringList>
#include <QStyledItemDelegate>

namespace tervanis {

// The users the new-chat sheet offers, each ticked when its id is among the chosen ones.
class UserCheckModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, RoleRole };

    explicit UserCheckModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void setUsers(const QList<ChatUser> &users);
    void setChosen(const QStringList &ids);
    const QList<ChatUser> &users() const { return m_users; }

private:
    QList<ChatUser> m_users;
    QStringList m_chosen;
};

// A compact check row: tick box, the name (13 px) over the role (muted, 11 px).
class UserCheckDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 44;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace tervanis
