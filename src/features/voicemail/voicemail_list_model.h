#pragma once

#include "domain/entities/voicemail_message.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <optional>

namespace tervanis {

// The mailbox's messages in the order the platform gives them, with the selected one marked.
class VoicemailListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, SubtitleRole, DurationRole, UnheardRole, SelectedRole };

    explicit VoicemailListModel(QObject *parent = nullptr);

    void setMessages(const QList<VoicemailMessage> &messages);
    void setSelectedId(const std::optional<QString> &id);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<VoicemailMessage> m_messages;
    std::optional<QString> m_selectedId;
};

// Paints a message row: the bubble (brand while unheard), caller over time, the duration at the end.
class VoicemailRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 54;
    static constexpr int bubbleSize = 32;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace tervanis
