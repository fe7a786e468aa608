#include "features/contacts/contact_row_delegate.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "core/theme/call_state_colors.h"
#include "features/contacts/contact_directory.h"
#include "features/contacts/contact_list_model.h"
#include "shared/state_views.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace tervanis {

namespace {

constexpr int sidePadding = 12;
constexpr int gap = 10;
constexpr int dotRing = 2;
const QColor starAmber = QColor::fromRgba(0xFFF5A524);

bool isGroup(const QModelIndex &index)
{
    return index.data(ContactListModel::KindRole).toInt() == int(DirectoryRow::Kind::group);
}

void drawGlyph(QPainter *painter, const QRect &rect, char16_t glyph, const QColor &colour)
{
    painter->setFont(AppIcons::font(ContactRowDelegate::iconSize));
    painter->setPen(colour);
    painter->drawText(rect, Qt::AlignCenter, AppIcons::glyph(glyph));
}

} // namespace

ContactRowDelegate::ContactRowDelegate(QObject *parent) : QStyledItemDelegate(parent) { }

QRect ContactRowDelegate::callRect(const QRect &row)
{
    return QRect(row.right() - sidePadding - buttonSize + 1, row.center().y() - buttonSize / 2, buttonSize, buttonSize);
}

QRect ContactRowDelegate::starRect(const QRect &row)
{
    return callRect(row).translated(-buttonSize, 0);
}

QSize ContactRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return QSize(option.rect.width(), isGroup(index) ? groupHeight : contactHeight);
}

void ContactRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (isGroup(index)) {
        paintGroup(painter, option, index);
    } else {
        paintContact(painter, option, index);
    }
    painter->restore();
}

void ContactRowDelegate::paintGroup(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    AppTextStyle style = AppTheme::labelSmall();
    painter->setFont(style.font());
    painter->setPen(AppColors::textFaint());
    const QRect text = option.rect.adjusted(sidePadding + SectionRow::barWidth, 0, -sidePadding, 0);
    painter->drawText(
        text, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, index.data(Qt::DisplayRole).toString().toUpper());
}

void ContactRowDelegate::paintContact(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect row = option.rect;
    const bool selected = index.data(ContactListModel::SelectedRole).toBool();
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    if (selected) {
        painter->fillRect(row, AppColors::brandSoft());
        painter->fillRect(QRect(row.left(), row.top(), SectionRow::barWidth, row.height()), AppColors::brand());
    } else if (hovered) {
        painter->fillRect(row, AppColors::surfaceSunken());
    }

    // Avatar with its presence dot.
    const QRectF avatar(row.left() + SectionRow::barWidth + sidePadding, row.center().y() - avatarSize / 2.0 + 0.5,
        avatarSize, avatarSize);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor::fromRgba(index.data(ContactListModel::ColorRole).toUInt()));
    painter->drawEllipse(avatar);
    QFont initialsFont(QString::fromLatin1(AppTheme::fontFamily));
    initialsFont.setPixelSize(qRound(0.34 * avatarSize));
    initialsFont.setWeight(QFont::DemiBold);
    painter->setFont(initialsFont);
    painter->setPen(Qt::white);
    painter->drawText(avatar, Qt::AlignCenter, index.data(ContactListModel::InitialsRole).toString());
    const qreal dotSize = 0.34 * avatarSize;
    const QRectF dot(avatar.right() + 1 - dotSize, avatar.bottom() + 1 - dotSize, dotSize, dotSize);
    painter->setPen(Qt::NoPen);
    painter->setBrush(selected ? AppColors::brandSoft() : AppColors::surface());
    painter->drawEllipse(dot);
    painter->setBrush(callColors().forPresence(index.data(ContactListModel::PresenceRole).toString()));
    painter->drawEllipse(dot.adjusted(dotRing, dotRing, -dotRing, -dotRing));

    // Name over subtitle, elided before the buttons.
    const int textLeft = int(avatar.right()) + gap;
    const int textRight = starRect(row).left() - gap / 2;
    const AppTextStyle titleStyle = AppTheme::labelLarge();
    const AppTextStyle subtitleStyle = AppTheme::bodySmall();
    const QFont titleFont = titleStyle.font();
    const QFont subtitleFont = subtitleStyle.font();
    const int width = qMax(0, textRight - textLeft);
    const int top = row.center().y() - (titleStyle.lineHeight + subtitleStyle.lineHeight) / 2;
    painter->setFont(titleFont);
    painter->setPen(AppColors::text());
    painter->drawText(QRect(textLeft, top, width, titleStyle.lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(titleFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
    painter->setFont(subtitleFont);
    painter->setPen(AppColors::textMuted());
    painter->drawText(QRect(textLeft, top + titleStyle.lineHeight, width, subtitleStyle.lineHeight),
        Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(subtitleFont)
            .elidedText(index.data(ContactListModel::SubtitleRole).toString(), Qt::ElideRight, width));

    const bool quick = index.data(ContactListModel::QuickRole).toBool();
    drawGlyph(painter, starRect(row), quick ? AppIcons::star : AppIcons::starBorder,
        quick ? starAmber : AppColors::textFaint());
    drawGlyph(painter, callRect(row), AppIcons::phone, AppColors::brand());
}

bool ContactRowDelegate::editorEvent(
    QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease || isGroup(index)) {
        return false;
    }
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint())) {
        return false;
    }
    const QPoint at = mouse->position().toPoint();
    if (starRect(option.rect).contains(at)) {
        Q_EMIT starTapped(index);
    } else if (callRect(option.rect).contains(at)) {
        Q_EMIT callTapped(index);
    } else {
        Q_EMIT rowTapped(index);
    }
    return true;
}

bool ContactRowDelegate::helpEvent(
    QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip || isGroup(index)) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const auto &l10n = AppLocalizations::current();
    QString tip;
    if (starRect(option.rect).contains(event->pos())) {
        tip = index.data(ContactListModel::QuickRole).toBool() ? l10n.contactsRemoveSpeedDial()
                                                               : l10n.contactsAddSpeedDial();
    } else if (callRect(option.rect).contains(event->pos())) {
        tip = l10n.contactsCallName(index.data(Qt::DisplayRole).toString());
    }
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return false;
    }
    // Names come from outside: shown escaped, so markup in them stays text.
    QToolTip::showText(
        event->globalPos(), QStringLiteral("<p style='white-space:pre'>%1</p>").arg(tip.toHtmlEscaped()), view);
    return true;
}

} // namespace tervanis
