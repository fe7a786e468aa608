/*
 * Keeps the selected id apart from the rows, which subclasses store and count through rowTotal().
 */
#include "shared/selectable_list_model.h"

namespace tervanis {

SelectableListModel::SelectableListModel(int selectedRole, QObject *parent)
    : QAbstractListModel(parent), m_selectedRole(selectedRole)
{
}

int SelectableListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rowTotal();
}

void SelectableListModel::setSelectedId(const std::optional<QString> &id)
{
    if (id == m_selectedId) {
        return;
    }
    m_selectedId = id;
    if (const int rows = rowTotal(); rows > 0) {
        // The rows' ids are unknown here, so the whole range is announced, for the selected role
        // only; an empty list has no valid range.
        Q_EMIT dataChanged(index(0), index(rows - 1), {m_selectedRole});
    }
}

void SelectableListModel::resetRows(const std::function<void()> &assign)
{
    beginResetModel();
    assign();
    endResetModel();
}

} // namespace tervanis
