#pragma once

#include "domain/entities/chat_room.h"

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>

#include <optional>

namespace tervanis {

// One row of the room list as shown: the room with the title and subtitle chosen for it.
struct RoomRow
{
    ChatRoom room;
    QString title;
    QString subtitle;

    friend bool operator==(const RoomRow &a, const RoomRow &b)
    {
        return a.room.id == b.room.id && a.room.type == b.room.type && a.room.unreadCount == b.room.unreadCount
            && a.title == b.title && a.subtitle == b.subtitle;
    }
};

// The rooms of the internal chat list, in the order the platform gave them.
class RoomListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, SubtitleRole, UnreadRole, IconRole, SelectedRole };

    explicit RoomListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void setRows(const QList<RoomRow> &rows);
    void setSelectedId(const std::optional<QString> &id);
    const QList<RoomRow> &rows() const { return m_rows; }
    // The row of a room id, -1 when it is not listed.
    int rowOf(const QString &id) const;

private:
    QList<RoomRow> m_rows;
    std::optional<QString> m_selected;
};

// Paints a room row: green kind circle, title over subtitle, unread pill, selection band.
class RoomRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 58;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace tervanis
