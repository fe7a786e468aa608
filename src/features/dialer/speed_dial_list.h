#pragma once

#include "domain/entities/contact.h"
#include "domain/entities/speed_dial.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <optional>

namespace tervanis {

class Avatar;

// One speed dial as the list shows it: the entry and, for an extension, the directory contact it links to.
struct SpeedDialRow
{
    SpeedDial dial;
    std::optional<Contact> contact;

    QString title() const;
    QString subtitle() const;
    QString initials() const;
    quint32 avatarColor() const;
    QString presence() const; // empty without a linked contact

    bool operator==(const SpeedDialRow &other) const;
};

// The speed dials in list order. A drag reported by the list view goes to the mover as (from, to), with `to`
// counting positions before the entry is taken out; the rows move only when the mover accepts.
class SpeedDialListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        SubtitleRole,
        InitialsRole,
        AvatarColorRole,
        PresenceRole,
    };

    using Mover = std::function<bool(int from, int to)>;

    explicit SpeedDialListModel(QObject *parent = nullptr);

    void setMover(Mover mover) { m_mover = std::move(mover); }
    void setRows(const QList<SpeedDialRow> &rows);
    const QList<SpeedDialRow> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    bool moveRows(const QModelIndex &sourceParent, int sourceRow, int count, const QModelIndex &destinationParent,
        int destinationChild) override;

private:
    QList<SpeedDialRow> m_rows;
    Mover m_mover;
};

// Paints one speed-dial row: drag handle, avatar, title and subtitle, a call button and an options button.
class SpeedDialTileDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 56;

    struct Geometry
    {
        QRect handle;
        QRect avatar;
        QRect text;
        QRect call;
        QRect options;
    };
    static Geometry geometry(const QRect &row);

    explicit SpeedDialTileDelegate(QObject *parent = nullptr);
    ~SpeedDialTileDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(
        QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

Q_SIGNALS:
    void callClicked(int row);
    // anchor: where the options menu opens, in global coordinates.
    void optionsClicked(int row, QPoint anchor);

private:
    std::unique_ptr<Avatar> m_avatar;
};

// The reorderable list: an entry is dragged by its handle and dropped between two others.
class SpeedDialListView : public QListView
{
    Q_OBJECT
public:
    explicit SpeedDialListView(QWidget *parent = nullptr);

    // The centre of a row's handle, call or options button, in viewport coordinates.
    QPoint handleCentre(int row) const;
    QPoint callCentre(int row) const;
    QPoint optionsCentre(int row) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

} // namespace tervanis
