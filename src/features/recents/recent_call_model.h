/*
 * Declares a list model whose rows are shared calls and whose highlight is stored apart from them,
 * as an id. Views read both through the custom roles, and callers replace both together through
 * setCalls().
 */
#pragma once

#include <QAbstractListModel>

#include <memory>
#include <optional>

namespace tervanis {

struct RecentCall;

// The calls of the recents list, in the loaded order, and which one is selected.
class RecentCallModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NumberRole,
        DirectionRole,
        ClockRole,
        DurationRole,
        SelectedRole,
    };

    explicit RecentCallModel(QObject *parent = nullptr);

    void setCalls(const QList<std::shared_ptr<const RecentCall>> &calls, const std::optional<QString> &selected);
    const RecentCall *callAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<std::shared_ptr<const RecentCall>> m_calls;
    // May name a call absent from m_calls; then no row is highlighted.
    std::optional<QString> m_selected;
};

} // namespace tervanis
