#pragma once

#include "domain/entities/conversation.h"

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>

#include <optional>

namespace tervanis {

// The inbox rows after filtering, in inbox order, with the open conversation marked.
class InboxModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, SubtitleRole, ChannelRole, TimeRole, StatusRole, SlaRole, SelectedRole };

    explicit InboxModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void setConversations(const QList<AgentConversation> &conversations);
    // Shows the given rows of `source`, in that order; the model shares `source` instead of copying the rows.
    void setConversations(const QList<AgentConversation> &source, QList<qsizetype> shown);
    void setSelectedId(const std::optional<QString> &id);
    QList<AgentConversation> conversations() const;
    const AgentConversation &conversationAt(int row) const { return m_source.at(m_shown.at(row)); }
    int rowOf(const QString &id) const;

private:
    QList<AgentConversation> m_source;
    QList<qsizetype> m_shown; // indexes into m_source
    std::optional<QString> m_selected;
};

// Paints an inbox row: channel circle, name (with the SLA warning) over channel and agent, time over status.
class InboxRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 58;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace tervanis
