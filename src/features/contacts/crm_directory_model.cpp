/*
 * Orders, holds and paints the CRM rows and turns mouse releases on them into signals. The free
 * functions prepare contact data; the model does not sort, but keeps the order given to
 * setContacts(). The delegate reads a row only through the model's roles. Painting, clicks and
 * tooltips all take the button areas from starRect() and callRect(), so changing one of these
 * moves the drawing and the hit area together.
 */
#include "features/contacts/crm_directory_model.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "shared/state_views.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QToolTip>

#include <algorithm>

namespace tervanis {

namespace {

constexpr int crmSidePadding = 12;
constexpr int crmGap = 10;
constexpr qreal crmVipPointSize = 9;
const QColor crmStarGold = QColor::fromRgba(0xFFF5B301);
const QColor crmAvatarBlue = QColor::fromRgba(0xFF005FFF);

// Leaves its font and pen set on the painter; paint() restores them at its end.
void drawCrmGlyph(QPainter *painter, const QRect &rect, char16_t glyph, const QColor &colour)
{
    painter->setFont(AppIcons::font(CrmRowDelegate::iconSize));
    painter->setPen(colour);
    painter->drawText(rect, Qt::AlignCenter, AppIcons::glyph(glyph));
}

} // namespace

// The sort is stable, so contacts with the same mark and the same lower-cased name keep their
// incoming order. A favourite "Zoe" comes before an unmarked "adam", and among unmarked ones
// "Émile" follows "zoe", because é (U+00E9) is above z (U+007A).
QList<CrmDirectoryContact> sortCrmContacts(QList<CrmDirectoryContact> contacts)
{
    std::stable_sort(contacts.begin(), contacts.end(), [](const CrmDirectoryContact &a, const CrmDirectoryContact &b) {
        if (a.isFavorite != b.isFavorite) {
            return a.isFavorite;
        }
        // QString's operator< compares UTF-16 code units, as wanted here.
        return a.fullName().toLower() < b.fullName().toLower();
    });
    return contacts;
}

// "  Ada  King Lovelace " gives "Ada" and "King Lovelace". A blank name with the phone " +4912 "
// gives "+4912" and an empty last name; when both are blank, both parts are empty.
CrmNameParts splitCrmName(const QString &name, const QString &phone)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QStringList words = name.trimmed().split(spaces, Qt::SkipEmptyParts);
    CrmNameParts parts;
    parts.firstName = words.isEmpty() ? phone.trimmed() : words.first();
    parts.lastName = words.size() < 2 ? QString() : words.mid(1).join(u' ');
    return parts;
}

QString crmRowSubtitle(const CrmDirectoryContact &contact)
{
    QStringList parts;
    // Skipping empty parts avoids a dangling separator: no company and the title "Buyer" gives
    // just "Buyer".
    for (const QString &part : {contact.company, contact.jobTitle}) {
        if (!part.isEmpty()) {
            parts << part;
        }
    }
    if (!parts.isEmpty()) {
        return parts.join(QStringLiteral(" · "));
    }
    return contact.phone;
}

int CrmDirectoryModel::rowCount(const QModelIndex &parent) const
{
    // Rows exist only under the invalid root index; a contact has no children.
    return parent.isValid() ? 0 : int(m_contacts.size());
}

QVariant CrmDirectoryModel::data(const QModelIndex &index, int role) const
{
    // Protects the at() below, which must not get a row out of range. IndexIsValid is needed
    // because checkIndex() otherwise accepts an invalid index.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const CrmDirectoryContact &contact = m_contacts.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return contact.fullName();
    case ContactIdRole:
        return contact.id;
    case SubtitleRole:
        return crmRowSubtitle(contact);
    case InitialsRole:
        return contact.initials();
    case VipRole:
        return contact.isVip;
    case FavoriteRole:
        return contact.isFavorite;
    case HasPhoneRole:
        return !contact.phone.isEmpty();
    case SelectedRole:
        return m_selectedId && *m_selectedId == contact.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> CrmDirectoryModel::roleNames() const
{
    // Starting from the base names keeps the built-in ones, such as "display".
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(ContactIdRole, "contactId");
    names.insert(SubtitleRole, "subtitle");
    names.insert(InitialsRole, "initials");
    names.insert(VipRole, "vip");
    names.insert(FavoriteRole, "favorite");
    names.insert(HasPhoneRole, "hasPhone");
    names.insert(SelectedRole, "selected");
    return names;
}

// Rows and selection change inside one reset, so a view never sees new rows with the old mark.
// Pointers obtained from contactAt() must not be used after this.
void CrmDirectoryModel::setContacts(const QList<CrmDirectoryContact> &contacts, const std::optional<QString> &selectedId)
{
    beginResetModel();
    m_contacts = contacts;
    m_selectedId = selectedId;
    endResetModel();
}

// Null for a row out of range, including the -1 of an invalid index. The pointer holds only until
// the next setContacts().
const CrmDirectoryContact *CrmDirectoryModel::contactAt(int row) const
{
    return row >= 0 && row < m_contacts.size() ? &m_contacts.at(row) : nullptr;
}

// Searches from the top, so the first row wins if an id occurs twice; -1 means not found.
int CrmDirectoryModel::rowOf(const QString &id) const
{
    for (int i = 0; i < m_contacts.size(); ++i) {
        if (m_contacts.at(i).id == id) {
            return i;
        }
    }
    return -1;
}

// QRect::right() is the last pixel inside the rectangle, hence the + 1. A row at 0,0 of 300 by 48
// has right 299 and centre y 23, so the button starts at 258,8 and ends at x 287, leaving 12
// pixels free.
QRect CrmRowDelegate::callRect(const QRect &row)
{
    return QRect(
        row.right() - crmSidePadding - buttonSize + 1, row.center().y() - buttonSize / 2, buttonSize, buttonSize);
}

// Directly left of the call button without gap or overlap: x 228 to 257 in that 300-pixel row.
QRect CrmRowDelegate::starRect(const QRect &row)
{
    return callRect(row).translated(-buttonSize, 0);
}

QSize CrmRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(1, rowHeight);
}

void CrmRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    const bool selected = index.data(CrmDirectoryModel::SelectedRole).toBool();
    // The mark comes from the model's SelectedRole, not from the view's own selection state, and
    // it wins over the hover colour.
    if (selected) {
        painter->fillRect(row, AppColors::brandSoft());
        painter->fillRect(QRect(row.left(), row.top(), SectionRow::barWidth, row.height()), AppColors::brand());
    } else if (option.state.testFlag(QStyle::State_MouseOver)) {
        painter->fillRect(row, AppColors::surfaceSunken());
    }

    // The bar's width is reserved in unselected rows too, so the content does not shift when a row
    // is selected.
    const QRectF avatar(row.left() + SectionRow::barWidth + crmSidePadding,
        row.center().y() - avatarSize / 2.0 + 0.5, avatarSize, avatarSize);
    painter->setPen(Qt::NoPen);
    painter->setBrush(crmAvatarBlue);
    painter->drawEllipse(avatar);
    QFont initialsFont(QString::fromLatin1(AppTheme::fontFamily));
    initialsFont.setPixelSize(qRound(0.34 * avatarSize));
    initialsFont.setWeight(QFont::DemiBold);
    painter->setFont(initialsFont);
    painter->setPen(Qt::white);
    painter->drawText(avatar, Qt::AlignCenter, index.data(CrmDirectoryModel::InitialsRole).toString());

    const int textLeft = int(avatar.right()) + crmGap;
    // The star's place is kept free even when no star is drawn, so the text ends at the same x in
    // every row.
    const int textRight = starRect(row).left() - crmGap / 2;
    const AppTextStyle titleStyle = AppTheme::labelLarge();
    const AppTextStyle subtitleStyle = AppTheme::bodySmall();
    const QString subtitle = index.data(CrmDirectoryModel::SubtitleRole).toString();
    // Without a subtitle only the title's height counts, which centres the name in the row.
    const int lines = titleStyle.lineHeight + (subtitle.isEmpty() ? 0 : subtitleStyle.lineHeight);
    const int top = row.center().y() - lines / 2;
    int nameLeft = textLeft;
    int width = qMax(0, textRight - textLeft);
    // The badge pushes only the name to the right; the subtitle still starts at textLeft. The name
    // begins 6 after the badge's last pixel, leaving 5 pixels blank, and its width shrinks to
    // match.
    if (index.data(CrmDirectoryModel::VipRole).toBool()) {
        QFont vipFont = titleStyle.font();
        vipFont.setPointSizeF(crmVipPointSize);
        vipFont.setBold(true);
        const QFontMetrics vipMetrics(vipFont);
        const QRect badge(nameLeft, top + (titleStyle.lineHeight - vipMetrics.height()) / 2 - 1,
            vipMetrics.horizontalAdvance(QStringLiteral("VIP")) + 10, vipMetrics.height() + 2);
        painter->setPen(Qt::NoPen);
        QColor pale = AppColors::brand();
        pale.setAlphaF(0.14);
        painter->setBrush(pale);
        painter->drawRoundedRect(badge, 4, 4);
        painter->setFont(vipFont);
        painter->setPen(AppColors::brand());
        painter->drawText(badge, Qt::AlignCenter, QStringLiteral("VIP"));
        nameLeft = badge.right() + 6;
        width = qMax(0, textRight - nameLeft);
    }
    const QFont titleFont = titleStyle.font();
    painter->setFont(titleFont);
    painter->setPen(AppColors::text());
    painter->drawText(QRect(nameLeft, top, width, titleStyle.lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(titleFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
    if (!subtitle.isEmpty()) {
        const QFont subtitleFont = subtitleStyle.font();
        const int subtitleWidth = qMax(0, textRight - textLeft);
        painter->setFont(subtitleFont);
        painter->setPen(AppColors::textMuted());
        painter->drawText(QRect(textLeft, top + titleStyle.lineHeight, subtitleWidth, subtitleStyle.lineHeight),
            Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(subtitleFont).elidedText(subtitle, Qt::ElideRight, subtitleWidth));
    }

    const bool favorite = index.data(CrmDirectoryModel::FavoriteRole).toBool();
    // An outline star is an offer to mark the contact, so it is left out where a tap would do
    // nothing.
    if (m_favoritesEditable || favorite) {
        drawCrmGlyph(painter, starRect(row), favorite ? AppIcons::star : AppIcons::starBorder,
            favorite ? crmStarGold : AppColors::textMuted());
    }
    const bool hasPhone = index.data(CrmDirectoryModel::HasPhoneRole).toBool();
    drawCrmGlyph(painter, callRect(row), AppIcons::phone, hasPhone ? AppColors::brand() : AppColors::border());
    painter->restore();
}

// Acts on the release of the left button inside the row. The star and call areas are tested first,
// and a click there never becomes a row tap, even when the button is inactive; it is consumed all
// the same.
bool CrmRowDelegate::editorEvent(
    QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease) {
        return false;
    }
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint at = mouse->position().toPoint();
    if (mouse->button() != Qt::LeftButton || !option.rect.contains(at)) {
        return false;
    }
    if (starRect(option.rect).contains(at)) {
        if (m_favoritesEditable) {
            Q_EMIT starTapped(index);
        }
    } else if (callRect(option.rect).contains(at)) {
        // A contact without a phone has a disabled call button: the click does nothing.
        if (index.data(CrmDirectoryModel::HasPhoneRole).toBool()) {
            Q_EMIT callTapped(index);
        }
    } else {
        Q_EMIT rowTapped(index);
    }
    return true;
}

bool CrmRowDelegate::helpEvent(
    QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const auto &l10n = AppLocalizations::current();
    QString tip;
    if (starRect(option.rect).contains(event->pos()) && m_favoritesEditable) {
        tip = index.data(CrmDirectoryModel::FavoriteRole).toBool() ? l10n.crmRemoveFavorite() : l10n.crmAddFavorite();
    } else if (callRect(option.rect).contains(event->pos())) {
        tip = l10n.crmCall();
    }
    // Away from the buttons, or on a star that cannot be changed, a tip still showing from a
    // neighbouring area is hidden.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return false;
    }
    QToolTip::showText(event->globalPos(), tip, view);
    return true;
}

} // namespace tervanis
