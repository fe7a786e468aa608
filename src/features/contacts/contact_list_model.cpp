#include "features/contacts/contact_list_model.h"

namespace tervanis {

ContactListModel::ContactListModel(QObject *parent) : QAbstractListModel(parent) { }

int ContactListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ContactListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const DirectoryRow &row = m_rows.at(index.row());
    const bool group = row.kind == DirectoryRow::Kind::group;
    switch (role) {
    case Qt::DisplayRole:
        if (group) {
            return row.favourites ? m_favouritesCaption : row.caption;
        }
        return row.contact.name;
    case KindRole:
        return int(row.kind);
    case ContactIdRole:
        return group ? QVariant() : QVariant(row.contact.id);
    case SubtitleRole:
        return group ? QVariant() : QVariant(row.contact.subtitle + QStringLiteral(" · Ext. ") + row.contact.number);
    case InitialsRole:
        return group ? QVariant() : QVariant(row.contact.initials());
    case ColorRole:
        return group ? QVariant() : QVariant(row.contact.color);
    case PresenceRole:
        return group ? QVariant() : QVariant(row.contact.presence);
    case QuickRole:
        return row.quick;
    case SelectedRole:
        return !group && m_selectedId && *m_selectedId == row.contact.id;
    default:
        return {};
    }
}

Qt::ItemFlags ContactListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return m_rows.at(index.row()).kind == DirectoryRow::Kind::group ? Qt::ItemIsEnabled
                                                                    : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QHash<int, QByteArray> ContactListModel::roleNames() const
{
    auto names = QAbstractListModel::roleNames();
    names.insert(KindRole, "kind");
    names.insert(ContactIdRole, "contactId");
    names.insert(SubtitleRole, "subtitle");
    names.insert(InitialsRole, "initials");
    names.insert(ColorRole, "color");
    names.insert(PresenceRole, "presence");
    names.insert(QuickRole, "quick");
    names.insert(SelectedRole, "selected");
    return names;
}

void ContactListModel::setRows(const QList<DirectoryRow> &rows, const std::optional<QString> &selectedId)
{
    // The directory is polled: an identical list must not reset the view (scroll position, hover).
    if (rows == m_rows) {
        if (selectedId != m_selectedId) {
            m_selectedId = selectedId;
            if (!m_rows.isEmpty()) {
                Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {SelectedRole});
            }
        }
        return;
    }
    beginResetModel();
    m_rows = rows;
    m_selectedId = selectedId;
    endResetModel();
}

void ContactListModel::setFavouritesCaption(const QString &caption)
{
    if (caption == m_favouritesCaption) {
        return;
    }
    m_favouritesCaption = caption;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).favourites) {
            Q_EMIT dataChanged(index(i), index(i), {Qt::DisplayRole});
        }
    }
}

const DirectoryRow *ContactListModel::rowAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? &m_rows.at(row) : nullptr;
}

int ContactListModel::rowOfContact(const QString &id) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).kind == DirectoryRow::Kind::contact && m_rows.at(i).contact.id == id) {
            return i;
        }
    }
    return -1;
}

} // namespace tervanis
