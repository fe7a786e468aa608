/*
 * Serves a flat list of shared, read-only calls to the view and marks one of them by id.
 * setCalls() is the sole way in: it either resets the list or, when the calls are the same
 * objects, announces just a moved highlight. data() goes through callAt(), so a bad row yields an
 * empty QVariant.
 */
#include "features/recents/recent_call_model.h"

#include "domain/entities/recent_call.h"
#include "features/recents/recents_state.h"

namespace tervanis {

RecentCallModel::RecentCallModel(QObject *parent) : QAbstractListModel(parent) { }

void RecentCallModel::setCalls(
    const QList<std::shared_ptr<const RecentCall>> &calls, const std::optional<QString> &selected)
{
    // Shared pointers compare by address, so a new list holding the same objects counts as equal,
    // while reloaded copies of the same calls cause a reset. Skipping the reset keeps the view's
    // scroll position.
    if (calls == m_calls) {
        // Same rows: only the highlight may have moved.
        if (selected != m_selected) {
            m_selected = selected;
            if (!m_calls.isEmpty()) {
                // Announcing the whole range covers both the old and the new highlighted row
                // without looking either up. An empty list is skipped because index(0) would be
                // invalid there.
                Q_EMIT dataChanged(index(0), index(int(m_calls.size()) - 1), {SelectedRole});
            }
        }
        return;
    }
    beginResetModel();
    m_calls = calls;
    m_selected = selected;
    endResetModel();
}

const RecentCall *RecentCallModel::callAt(int row) const
{
    return row >= 0 && row < m_calls.size() ? m_calls.at(row).get() : nullptr;
}

int RecentCallModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_calls.size());
}

QVariant RecentCallModel::data(const QModelIndex &index, int role) const
{
    const RecentCall *call = index.isValid() ? callAt(index.row()) : nullptr;
    if (!call) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return call->name;
    case IdRole:
        return call->id;
    case NumberRole:
        return call->number;
    case DirectionRole:
        return int(call->direction);
    case ClockRole:
        return recentClockOf(call->timeLabel);
    case DurationRole:
        return call->duration.value_or(QString());
    case SelectedRole:
        // False for every row when nothing is selected or the selected id is not in the list.
        return m_selected && *m_selected == call->id;
    default:
        return {};
    }
}

QHash<int, QByteArray> RecentCallModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(IdRole, "id");
    names.insert(NumberRole, "number");
    names.insert(DirectionRole, "direction");
    names.insert(ClockRole, "clock");
    names.insert(DurationRole, "duration");
    names.insert(SelectedRole, "selected");
    return names;
}

} // namespace tervanis
