/*
 * Draws each list row straight from the model's roles and turns a left click into rowTapped. The
 * layout of paint() works inwards from both edges: the disc hangs on the left, the clock column on
 * the right, and the name and number are cut to the width left between them. Colours, fonts and
 * translated words are looked up on each paint, so a theme or language change needs no more than a
 * repaint. The delegate keeps no state of its own: the highlight comes from SelectedRole and the
 * hover from the option the view passes in.
 */
#include "features/recents/recent_call_delegate.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "core/theme/call_state_colors.h"
#include "features/recents/recent_call_model.h"
#include "features/recents/recents_state.h"
#include "shared/state_views.h"

#include <QMouseEvent>
#include <QPainter>

namespace tervanis {

namespace {

constexpr int recentSidePadding = 12;
constexpr int recentGap = 10;
constexpr int recentDisc = 32;
constexpr int recentDiscIcon = 14;
constexpr int recentDirectionIcon = 15;
constexpr int recentTrailingWidth = 64;
constexpr qreal recentTrailingPointSize = 8;

// The body-small font with its size forced to 8 points. paint() measures and draws with this same
// font, so the line height it computes matches the text.
QFont recentTrailingFont()
{
    QFont font = AppTheme::bodySmall().font();
    font.setPointSizeF(recentTrailingPointSize);
    return font;
}

} // namespace

RecentCallDelegate::RecentCallDelegate(QObject *parent) : QStyledItemDelegate(parent) { }

// The width just echoes the rectangle offered by the view; the height is fixed, whatever the row
// holds.
QSize RecentCallDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight};
}

void RecentCallDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    const bool selected = index.data(RecentCallModel::SelectedRole).toBool();
    // Selection wins over hover, so a selected row keeps its look under the pointer. The bar is
    // painted after the soft fill because it lies on top of it.
    if (selected) {
        painter->fillRect(row, AppColors::brandSoft());
        painter->fillRect(QRect(row.left(), row.top(), SectionRow::barWidth, row.height()), AppColors::brand());
    } else if (option.state.testFlag(QStyle::State_MouseOver)) {
        painter->fillRect(row, AppColors::surfaceSunken());
    }
    // The model sends the enum as an int inside the QVariant; this cast is the other half of that
    // pair, and both must change together.
    const auto direction = CallDirection(index.data(RecentCallModel::DirectionRole).toInt());

    // The bar's width is reserved on unselected rows too, so nothing shifts when a row is
    // selected. QRect::center() rounds down, hence the + 1: in a 48 pixel row starting at 0 the
    // centre is 23, the disc starts at 23 - 16 + 1 = 8 and ends at 39, leaving 8 pixels above and
    // below.
    const QRect disc(row.left() + SectionRow::barWidth + recentSidePadding, row.center().y() - recentDisc / 2 + 1,
        recentDisc, recentDisc);
    painter->setPen(Qt::NoPen);
    painter->setBrush(AppColors::surfaceSunken());
    painter->drawEllipse(disc);
    painter->setFont(AppIcons::font(recentDiscIcon));
    painter->setPen(AppColors::textMuted());
    painter->drawText(disc, Qt::AlignCenter, AppIcons::glyph(AppIcons::call));

    const int trailingRight = row.right() - recentSidePadding;
    const QFont trailingFont = recentTrailingFont();
    const QFontMetrics trailingMetrics(trailingFont);
    const int lineHeight = trailingMetrics.height();
    // The two trailing lines meet at the row's centre: the clock ends there and the second line,
    // moved down by one line height, begins there.
    const int trailingTop = row.center().y() - lineHeight;
    painter->setFont(trailingFont);
    painter->setPen(AppColors::textMuted());
    const QRect clock(trailingRight - recentTrailingWidth, trailingTop, recentTrailingWidth, lineHeight);
    painter->drawText(clock, Qt::AlignRight | Qt::AlignVCenter, index.data(RecentCallModel::ClockRole).toString());
    const QRect second = clock.translated(0, lineHeight);
    // A missed call shows the word in the busy colour and its duration is not read. Other calls
    // without a duration get an empty string, which leaves the second line blank.
    if (direction == CallDirection::missed) {
        painter->setPen(callColors().busy);
        painter->drawText(second, Qt::AlignRight | Qt::AlignVCenter, AppLocalizations::current().recentsMissed());
    } else {
        painter->drawText(second, Qt::AlignRight | Qt::AlignVCenter, index.data(RecentCallModel::DurationRole).toString());
    }

    const int textLeft = disc.right() + recentGap;
    const int textRight = clock.left() - recentGap / 2;
    const AppTextStyle titleStyle = AppTheme::labelLarge();
    const AppTextStyle subtitleStyle = AppTheme::bodySmall();
    // Title and subtitle are centred as one block, so half of their summed line heights goes above
    // the centre.
    const int top = row.center().y() - (titleStyle.lineHeight + subtitleStyle.lineHeight) / 2;
    const QRect icon(textLeft, top, recentDirectionIcon, titleStyle.lineHeight);
    painter->setFont(AppIcons::font(recentDirectionIcon));
    painter->setPen(recentDirectionColor(direction));
    painter->drawText(icon, Qt::AlignCenter, AppIcons::glyph(recentDirectionGlyph(direction)));

    const int nameLeft = icon.right() + 5;
    const QFont titleFont = titleStyle.font();
    painter->setFont(titleFont);
    painter->setPen(AppColors::text());
    // In a very narrow pane the right limit can fall left of the name; the clamp keeps the width
    // from going negative. The subtitle below does the same.
    const int nameWidth = qMax(0, textRight - nameLeft);
    painter->drawText(QRect(nameLeft, top, nameWidth, titleStyle.lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(titleFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, nameWidth));

    QString number = index.data(RecentCallModel::NumberRole).toString();
    // A number made only of blanks counts as missing too, but a real one is drawn as it came,
    // untrimmed.
    if (number.trimmed().isEmpty()) {
        number = AppLocalizations::current().recentsUnknownNumber();
    }
    const QFont subtitleFont = subtitleStyle.font();
    const int subtitleWidth = qMax(0, textRight - textLeft);
    painter->setFont(subtitleFont);
    painter->setPen(AppColors::textMuted());
    painter->drawText(QRect(textLeft, top + titleStyle.lineHeight, subtitleWidth, subtitleStyle.lineHeight),
        Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(subtitleFont).elidedText(number, Qt::ElideRight, subtitleWidth));
    painter->restore();
}

bool RecentCallDelegate::editorEvent(
    QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // The type test must come before the cast, since only mouse events are QMouseEvent objects.
    // Acting on the release lets a user press, slide off the row and let go without choosing it.
    if (event->type() != QEvent::MouseButtonRelease) {
        return false;
    }
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint())) {
        return false;
    }
    Q_EMIT rowTapped(index);
    return true;
}

} // namespace tervanis
