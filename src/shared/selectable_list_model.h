#pragma once

#include <QAbstractListModel>

#include <functional>
#include <optional>

namespace tervanis {

// A list whose rows carry an id, at most one of them selected: a change of selection repaints the rows in place.
class SelectableListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    int rowCount(const QModelIndex &parent = {}) const override;
    // The row with this id shows as selected; none with an empty optional.
    void setSelectedId(const std::optional<QString> &id);

protected:
    // `selectedRole` is the data role that reports whether a row is the selected one.
    SelectableListModel(int selectedRole, QObject *parent);
    virtual int rowTotal() const = 0;
    bool isSelectedId(const QString &id) const { return m_selectedId.has_value() && *m_selectedId == id; }
    // Swaps in new rows: `assign` stores them.
    void resetRows(const std::function<void()> &assign);

private:
    int m_selectedRole;
    std::optional<QString> m_selectedId;
};

} // namespace tervanis
