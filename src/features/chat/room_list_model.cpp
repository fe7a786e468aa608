/*
 * Feeds a flat list of chat rooms to a view and paints its rows. The model keeps the rows and the
 * selected id apart, and tells the view about changes as narrowly as it can. The delegate gets its
 * content from the model through the roles, so a new visual detail needs a role in data as well as
 * code in paint. Painting runs from both edges inwards: circle on the left, unread pill on the
 * right, texts in what remains.
 */
#include "features/chat/room_list_model.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "features/chat/chat_icons.h"
#include "features/chat/internal_chat_text.h"

#include <QPainter>
#include <QPainterPath>

namespace tervanis {

namespace {

constexpr int sidePadding = 14;
constexpr int circleSize = 32;
constexpr int circleIconSize = 16;
constexpr int selectionBar = 2;
constexpr int gap = 10;
constexpr int pillHeight = 20;
constexpr int pillMinWidth = 20;
// Half the pill's height, which makes the ends round; with the minimum width equal to the height,
// a short count sits in a circle.
constexpr int pillRadius = 10;
constexpr int titlePixels = 13;
constexpr int subtitlePixels = 11;
constexpr int pillPixels = 11;

} // namespace

RoomListModel::RoomListModel(QObject *parent) : QAbstractListModel(parent) { }

// A list has no children, so a valid parent gets 0.
int RoomListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RoomListModel::data(const QModelIndex &index, int role) const
{
    // Turns away indexes that are invalid, out of range or from another model before m_rows is
    // accessed.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const RoomRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.title;
    case IdRole:
        return row.room.id;
    case SubtitleRole:
        return row.subtitle;
    case UnreadRole:
        return row.room.unreadCount;
    case IconRole:
        // The icon's code point travels as an int, and paint casts it back to char16_t.
        return int(roomIcon(row.room.type));
    case SelectedRole:
        return m_selected.has_value() && *m_selected == row.room.id;
    default:
        return {};
    }
}

// Picks the mildest notice that fits: none for equal rows, dataChanged for the same rooms in the
// same order, a reset otherwise. Equality is RoomRow's own, so a difference in a room field it
// does not compare is not taken over.
void RoomListModel::setRows(const QList<RoomRow> &rows)
{
    if (rows == m_rows) {
        return;
    }
    // Order counts: going from a, b to b, a is a reset, not an update.
    bool sameIds = rows.size() == m_rows.size();
    for (qsizetype i = 0; sameIds && i < rows.size(); ++i) {
        sameIds = rows.at(i).room.id == m_rows.at(i).room.id;
    }
    if (sameIds) {
        // Keeps the view's scroll position and current index when only texts or counts changed.
        m_rows = rows;
        // There is at least one row here, as two empty lists were equal and returned above; the
        // last index is therefore never -1.
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
        return;
    }
    // The reset leaves m_selected alone. Being an id and not a row number, it marks the same room
    // wherever it now stands.
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

// Accepts an id that is not listed; the room shows as selected if it arrives later. The notice
// covers all rows, which includes the old and the new selection without looking up either.
void RoomListModel::setSelectedId(const std::optional<QString> &id)
{
    if (id == m_selected) {
        return;
    }
    m_selected = id;
    if (!m_rows.isEmpty()) {
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {SelectedRole});
    }
}

int RoomListModel::rowOf(const QString &id) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).room.id == id) {
            return int(i);
        }
    }
    return -1;
}

void RoomRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const bool selected = index.data(RoomListModel::SelectedRole).toBool();
    // Selection wins over hover, so a selected row looks the same under the mouse.
    if (selected) {
        painter->fillRect(r, AppColors::brandSoft());
        painter->fillRect(QRect(r.left(), r.top(), selectionBar, r.height()), AppColors::brand());
    } else if (option.state & QStyle::State_MouseOver) {
        painter->fillRect(r, AppColors::surfaceSunken());
    }

    // The + 1 evens out QRect's rounded-down centre: in a row 58 high starting at 0 the centre is
    // 28, so the circle takes 13 to 44 and leaves 13 pixels on each side.
    const QRect circle(r.left() + sidePadding, r.center().y() - circleSize / 2 + 1, circleSize, circleSize);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ChatIcons::roomGreen());
    painter->drawEllipse(circle);
    painter->setPen(Qt::white);
    painter->setFont(AppIcons::font(circleIconSize));
    painter->drawText(circle, Qt::AlignCenter, AppIcons::glyph(char16_t(index.data(RoomListModel::IconRole).toInt())));

    // The last pixel free for content. The pill, if there is one, moves it left, and the texts end
    // there.
    int right = r.right() - sidePadding;
    const qint64 unread = index.data(RoomListModel::UnreadRole).toLongLong();
    if (unread > 0) {
        const QFont pillFont = themeFont(pillPixels, QFont::DemiBold);
        const QString count = QString::number(unread);
        // The 12 is padding shared by both sides. A count 7 pixels wide gives 19, raised to 20;
        // one of 21 gives 33.
        const int width = qMax(pillMinWidth, QFontMetrics(pillFont).horizontalAdvance(count) + 12);
        // QRect::right() is inclusive, hence the + 1: with right at 285 and a width of 20, the
        // pill covers 266 to 285.
        const QRect pill(right - width + 1, r.center().y() - pillHeight / 2, width, pillHeight);
        painter->setPen(Qt::NoPen);
        painter->setBrush(AppColors::brand());
        painter->drawRoundedRect(pill, pillRadius, pillRadius);
        painter->setPen(Qt::white);
        painter->setFont(pillFont);
        painter->drawText(pill, Qt::AlignCenter, count);
        right = pill.left() - gap;
    }

    const int left = circle.right() + 1 + gap;
    // In a very narrow row the space would turn negative; 0 keeps the rectangles valid.
    const int width = qMax(0, right - left);
    const QFont titleFont = themeFont(titlePixels, QFont::DemiBold);
    const QFont subtitleFont = themeFont(subtitlePixels, QFont::Normal);
    const QString title = QFontMetrics(titleFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width);
    const QString subtitle =
        QFontMetrics(subtitleFont).elidedText(index.data(RoomListModel::SubtitleRole).toString(), Qt::ElideRight, width);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int subtitleHeight = QFontMetrics(subtitleFont).height();
    // Centres title, 2-pixel gap and subtitle as one block. With font heights of 16 and 14 the
    // block is 32 high, so it starts 16 above the centre.
    const int top = r.center().y() - (titleHeight + 2 + subtitleHeight) / 2;
    painter->setPen(AppColors::text());
    painter->setFont(titleFont);
    painter->drawText(QRect(left, top, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, title);
    painter->setPen(AppColors::textMuted());
    painter->setFont(subtitleFont);
    painter->drawText(
        QRect(left, top + titleHeight + 2, width, subtitleHeight), Qt::AlignLeft | Qt::AlignVCenter, subtitle);
    // Pairs with save() at the top: the view uses the same painter for its other rows, which must
    // not inherit this pen, brush or font.
    painter->restore();
}

// The height is fixed and does not follow the font, so paint has to fit its content into
// rowHeight.
QSize RoomRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight};
}

} // namespace tervanis
