/*
 * Feeds a page of conversations to a Qt list view and paints each as a row of fixed height.
 * setItems() swaps the page and the open id in one model reset; the view then has the delegate
 * paint, which reads everything it shows through the roles of data(). The highlight follows the id
 * held in the model, not the view's own selection, so a tap only emits rowTapped() and the
 * highlight moves when setItems() brings another id.
 */
#include "features/recents/omni_history_list.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "domain/entities/json_read.h"
#include "features/chat/channel_keys.h"

#include <QMouseEvent>
#include <QPainter>

namespace tervanis {

namespace {

constexpr int historySidePadding = 14;
constexpr int historyDisc = 34;
constexpr int historyDiscIcon = 16;
constexpr int historyGap = 10;
constexpr int historyPillHeight = 20;
constexpr int historyPillPadding = 8;
constexpr qreal historyNamePixels = 13;
constexpr qreal historyLinePixels = 11.5;
constexpr qreal historyPillPixels = 10;
// fromRgba() reads the value as AARRGGBB, so the leading FF makes the colour opaque.
const QColor historyAmber = QColor::fromRgba(0xFFE0A000);
const QColor historyGreen = QColor::fromRgba(0xFF10A76D);

// Starts from a copy of the theme's body font and changes only size and weight. Pixel sizes are
// whole numbers, so 11.5 is rounded to 12.
QFont historyFont(qreal pixels, QFont::Weight weight)
{
    QFont font = AppTheme::bodyMedium().font();
    font.setPixelSize(qRound(pixels));
    font.setWeight(weight);
    return font;
}

} // namespace

QString formatHistoryStarted(const QString &text)
{
    if (text.isEmpty()) {
        return {};
    }
    const auto parsed = json::parseIsoDateTime(text);
    // Ten characters hold only a date (YYYY-MM-DD), with no time to show, so such text gives the
    // same empty result as unreadable text.
    if (!parsed || text.trimmed().size() <= 10) {
        return {};
    }
    // Converting to local time can move the day: 23:30 UTC on 5 March reads "06/03 01:30" at
    // UTC+2.
    return parsed->toLocalTime().toString(QStringLiteral("dd/MM HH:mm"));
}

// The match is exact and case-sensitive; an empty or unknown status falls through to green.
QColor historyStatusColor(const QString &status)
{
    if (status == u"closed") {
        return AppColors::textMuted();
    }
    if (status == u"waiting") {
        return historyAmber;
    }
    return historyGreen;
}

// Leaves its own pen, brush and font on the painter, so a caller must save and restore the painter
// or set them again.
int paintHistoryStatus(QPainter *painter, const QRect &box, const QString &status)
{
    const QString text = status.isEmpty() ? QStringLiteral("—") : status;
    const QFont font = historyFont(historyPillPixels, QFont::DemiBold);
    const int width = QFontMetrics(font).horizontalAdvance(text) + 2 * historyPillPadding;
    // QRect::right() is the last pixel inside the box, hence the + 1: in a box covering 0 to 99, a
    // pill 40 wide starts at 60 and ends at 99.
    const QRect pill(box.right() - width + 1, box.center().y() - historyPillHeight / 2, width, historyPillHeight);
    QColor colour = historyStatusColor(status);
    QColor tint = colour;
    tint.setAlphaF(0.12f);
    painter->setPen(Qt::NoPen);
    painter->setBrush(tint);
    painter->drawRoundedRect(pill, historyPillHeight / 2.0, historyPillHeight / 2.0);
    painter->setPen(colour);
    painter->setFont(font);
    painter->drawText(pill, Qt::AlignCenter, text);
    return width;
}

OmniHistoryModel::OmniHistoryModel(QObject *parent) : QAbstractListModel(parent) { }

void OmniHistoryModel::setItems(const QList<AgentConversation> &items, const std::optional<QString> &selectedId)
{
    // The reset invalidates the view's indexes and any pointer from itemAt(). Both fields change
    // inside it, so the view never pairs a new page with the old selection.
    beginResetModel();
    m_items = items;
    m_selected = selectedId;
    endResetModel();
}

const AgentConversation *OmniHistoryModel::itemAt(int row) const
{
    return row >= 0 && row < m_items.size() ? &m_items.at(row) : nullptr;
}

int OmniHistoryModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant OmniHistoryModel::data(const QModelIndex &index, int role) const
{
    const AgentConversation *item = index.isValid() ? itemAt(index.row()) : nullptr;
    if (!item) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return item->displayName();
    case ChannelRole:
        return normChannel(item->channel);
    case SecondLineRole: {
        // The label is looked up on each call instead of being stored with the item, so it follows
        // the current localisation. Without a readable start time the separator is dropped too.
        const QString label = channelLabel(AppLocalizations::current(), normChannel(item->channel));
        const QString started = formatHistoryStarted(item->startedAt);
        return started.isEmpty() ? label : label + QStringLiteral(" · ") + started;
    }
    case StatusRole:
        return item->status;
    case SelectedRole:
        // False for every row when nothing is open or the open conversation is not on this page.
        return m_selected && *m_selected == item->id;
    default:
        return {};
    }
}

OmniHistoryDelegate::OmniHistoryDelegate(QObject *parent) : QStyledItemDelegate(parent) { }

QSize OmniHistoryDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight};
}

void OmniHistoryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    // Selection is tested first, so an open row keeps its colour under the mouse.
    if (index.data(OmniHistoryModel::SelectedRole).toBool()) {
        painter->fillRect(row, AppColors::brandSoft());
    } else if (option.state.testFlag(QStyle::State_MouseOver)) {
        painter->fillRect(row, AppColors::surfaceSunken());
    }
    painter->fillRect(QRect(row.left(), row.bottom(), row.width(), 1), AppColors::border());

    const QString channel = index.data(OmniHistoryModel::ChannelRole).toString();
    const QColor colour = channelColor(channel);
    QColor tint = colour;
    tint.setAlphaF(0.12f);
    const QRect disc(row.left() + historySidePadding, row.center().y() - historyDisc / 2, historyDisc, historyDisc);
    painter->setPen(Qt::NoPen);
    painter->setBrush(tint);
    painter->drawEllipse(disc);
    painter->setPen(colour);
    painter->setFont(AppIcons::font(historyDiscIcon));
    painter->drawText(disc, Qt::AlignCenter, AppIcons::glyph(channelIcon(channel)));

    // Trimmed on the right only: a row 300 wide from 0 gives 0 to 285, and the pill ends at pixel
    // 285.
    const QRect trailing(row.left(), row.top(), row.width() - historySidePadding, row.height());
    const int pillWidth = paintHistoryStatus(painter, trailing, index.data(OmniHistoryModel::StatusRole).toString());

    const int textLeft = disc.right() + historyGap;
    // The text gets what the disc and pill leave. In that row the text starts at 57, so a pill 50
    // wide leaves 285 - 50 - 10 - 57 = 168. A very narrow row gives 0, not a negative width.
    const int textWidth = qMax(0, trailing.right() - pillWidth - historyGap - textLeft);
    const QFont nameFont = historyFont(historyNamePixels, QFont::DemiBold);
    const QFont lineFont = historyFont(historyLinePixels, QFont::Normal);
    const int nameHeight = QFontMetrics(nameFont).height();
    const int lineHeight = QFontMetrics(lineFont).height();
    // Centres both lines and the 2-pixel gap between them as one block.
    const int top = row.center().y() - (nameHeight + lineHeight + 2) / 2;
    painter->setFont(nameFont);
    painter->setPen(AppColors::text());
    painter->drawText(QRect(textLeft, top, textWidth, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(nameFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
    painter->setFont(lineFont);
    painter->setPen(AppColors::textMuted());
    painter->drawText(QRect(textLeft, top + nameHeight + 2, textWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(lineFont).elidedText(
            index.data(OmniHistoryModel::SecondLineRole).toString(), Qt::ElideRight, textWidth));
    painter->restore();
}

bool OmniHistoryDelegate::editorEvent(
    QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease) {
        return false;
    }
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint())) {
        return false;
    }
    // A directly connected receiver may call setItems() and invalidate the index, so nothing here
    // uses it after the signal.
    Q_EMIT rowTapped(index);
    return true;
}

} // namespace tervanis
