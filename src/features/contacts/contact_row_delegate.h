#pragma once

#include <QRect>
#include <QStyledItemDelegate>

namespace tervanis {

// Paints the directory rows (group captions, and contacts with avatar, presence dot, star and call buttons) and
// turns clicks into the row's three actions.
class ContactRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int contactHeight = 48;
    static constexpr int groupHeight = 28;
    static constexpr int avatarSize = 32;
    static constexpr int buttonSize = 30;
    static constexpr int iconSize = 18;

    explicit ContactRowDelegate(QObject *parent = nullptr);

    // Where the two buttons of a contact row sit.
    static QRect starRect(const QRect &row);
    static QRect callRect(const QRect &row);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

Q_SIGNALS:
    void rowTapped(const QModelIndex &index);
    void starTapped(const QModelIndex &index);
    void callTapped(const QModelIndex &index);

private:
    void paintGroup(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintContact(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
};

} // namespace tervanis
