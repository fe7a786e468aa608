#pragma once

#include "domain/entities/conversation.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <optional>

namespace tervanis {

// One page of past conversations, in the order received, and which one is open.
class OmniHistoryModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        ChannelRole = Qt::UserRole + 1,
        SecondLineRole,
        StatusRole,
        SelectedRole,
    };

    explicit OmniHistoryModel(QObject *parent = nullptr);

    void setItems(const QList<AgentConversation> &items, const std::optional<QString> &selectedId);
    const AgentConversation *itemAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<AgentConversation> m_items;
    std::optional<QString> m_selected;
};

// Paints a past conversation: the channel disc, the name over the channel and start time, the status pill.
class OmniHistoryDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 58;

    explicit OmniHistoryDelegate(QObject *parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

Q_SIGNALS:
    void rowTapped(const QModelIndex &index);
};

// The local day/month and hour:minute of an ISO-8601 time ("05/03 09:07"); empty for an empty or unreadable text.
QString formatHistoryStarted(const QString &text);
// The colour of a conversation status: grey closed, amber waiting, green otherwise.
QColor historyStatusColor(const QString &status);
// Draws the rounded status pill ending at the right edge of the box, vertically centred; returns its width.
int paintHistoryStatus(QPainter *painter, const QRect &box, const QString &status);

} // namespace tervanis
