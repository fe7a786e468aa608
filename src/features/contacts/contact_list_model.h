#pragma once

#include "features/contacts/contact_directory.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <optional>

namespace tervanis {

// The rows of the extension directory: group captions and contacts, with the selected contact marked.
class ContactListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        KindRole = Qt::UserRole + 1, // DirectoryRow::Kind as int
        ContactIdRole,
        SubtitleRole,
        InitialsRole,
        ColorRole, // quint32 ARGB
        PresenceRole,
        QuickRole,
        SelectedRole,
    };

    explicit ContactListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Replaces the rows; an unchanged list only updates the selection marks.
    void setRows(const QList<DirectoryRow> &rows, const std::optional<QString> &selectedId);
    // The caption shown for the favourites group.
    void setFavouritesCaption(const QString &caption);

    const DirectoryRow *rowAt(int row) const;
    // The row of the contact with that id, or -1.
    int rowOfContact(const QString &id) const;

private:
    QList<DirectoryRow> m_rows;
    std::optional<QString> m_selectedId;
    QString m_favouritesCaption;
};

} // namespace tervanis
