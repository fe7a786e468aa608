#pragma once

#include <QStyledItemDelegate>

namespace tervanis {

// Paints a row of the recents list: a call disc, the direction icon before the name, the number under it, and
// at the right the clock over the talk time (or "missed"). A click reports the row.
class RecentCallDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 48;

    explicit RecentCallDelegate(QObject *parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

Q_SIGNALS:
    void rowTapped(const QModelIndex &index);
};

} // namespace tervanis
