/*
 * Supplies a flat list of users with a tick each, and draws its rows. The model holds the users
 * and the chosen ids separately and works out a tick when asked, by looking the user's id up among
 * the chosen. The delegate reads the name, role and tick through the model's roles, so it depends
 * on no user type.
 */
#include "features/chat/user_check_model.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "features/chat/chat_icons.h"

#include <QPainter>

namespace tervanis {

namespace {

constexpr int userCheckModelSidePadding = 12;
constexpr int tickSize = 22;
constexpr int userCheckModelGap = 10;

} // namespace

UserCheckModel::UserCheckModel(QObject *parent) : QAbstractListModel(parent) { }

int UserCheckModel::rowCount(const QModelIndex &parent) const
{
    // A list has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_users.size());
}

QVariant UserCheckModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const ChatUser &user = m_users.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // A user without a name is shown by e-mail address, and read out the same way.
        return user.name.isEmpty() ? user.email : user.name;
    case Qt::CheckStateRole:
        return m_chosen.contains(user.id) ? Qt::Checked : Qt::Unchecked;
    case IdRole:
        return user.id;
    case RoleRole:
        return user.role;
    default:
        return {};
    }
}

// The chosen ids survive the reset, so a user who returns in a later list is ticked again.
void UserCheckModel::setUsers(const QList<ChatUser> &users)
{
    beginResetModel();
    m_users = users;
    endResetModel();
}

void UserCheckModel::setChosen(const QStringList &ids)
{
    m_chosen = ids;
    // An empty list has no first or last index to report; the ids are still stored for users set
    // later.
    if (!m_users.isEmpty()) {
        Q_EMIT dataChanged(index(0), index(int(m_users.size()) - 1), {Qt::CheckStateRole});
    }
}

void UserCheckDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    const QRect r = option.rect;
    if (option.state & QStyle::State_MouseOver) {
        painter->fillRect(r, AppColors::surfaceSunken());
    }
    const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    const QRect tick(r.left() + userCheckModelSidePadding, r.center().y() - tickSize / 2, tickSize, tickSize);
    painter->setFont(AppIcons::font(tickSize));
    painter->setPen(ticked ? AppColors::brand() : AppColors::textMuted());
    painter->drawText(
        tick, Qt::AlignCenter, AppIcons::glyph(ticked ? AppIcons::checkBox : AppIcons::checkBoxOutlineBlank));

    // right() is the last pixel inside a rectangle, hence the + 1. In a row starting at 0 and 300
    // wide, the tick covers 12 to 33, the text starts at 44 and is 299 - 12 - 44 = 243 wide. The
    // lower bound of 0 covers rows too narrow for text.
    const int left = tick.right() + 1 + userCheckModelGap;
    const int width = qMax(0, r.right() - userCheckModelSidePadding - left);
    const QFont nameFont = themeFont(13, QFont::Normal);
    const QFont roleFont = themeFont(11, QFont::Normal);
    const QString role = index.data(UserCheckModel::RoleRole).toString();
    const int nameHeight = QFontMetrics(nameFont).height();
    // Without a role its height counts as 0, which centres the name alone in the row.
    const int roleHeight = role.isEmpty() ? 0 : QFontMetrics(roleFont).height();
    const int top = r.center().y() - (nameHeight + roleHeight) / 2;
    painter->setFont(nameFont);
    painter->setPen(AppColors::text());
    painter->drawText(QRect(left, top, width, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(nameFont).elidedText(index.data().toString(), Qt::ElideRight, width));
    if (!role.isEmpty()) {
        painter->setFont(roleFont);
        painter->setPen(AppColors::textMuted());
        painter->drawText(QRect(left, top + nameHeight, width, roleHeight), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(roleFont).elidedText(role, Qt::ElideRight, width));
    }
    painter->restore();
}

QSize UserCheckDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight};
}

} // namespace tervanis
