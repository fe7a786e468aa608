/*
 * Feeds the inbox list from a complete conversation list plus a list of indexes that says which
 * rows show and in what order, and paints those rows. Both setConversations() overloads end in the
 * same comparison, which decides between a repaint and a full reset. The delegate reads a row only
 * through the model's roles, so a value needs a role before it can be painted. The selection is
 * stored as an id, apart from the rows, so it survives resets and filters that hide the
 * conversation.
 */
#include "features/chat/inbox_model.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "features/chat/channel_keys.h"
#include "features/chat/conversation_text.h"

#include <QPainter>

#include <numeric>

namespace tervanis {

namespace {

constexpr int sidePadding = 14;
constexpr int circleSize = 32;
constexpr int circleIconSize = 16;
constexpr int selectionBar = 3;
constexpr int gap = 10;
constexpr int titlePixels = 13;
constexpr int subtitlePixels = 11;
constexpr int timePixels = 10;
constexpr int badgePixels = 9;
constexpr int badgeRadius = 5;
constexpr int warningSize = 14;
const QColor busyRed = QColor::fromRgba(0xFFE5484F);

// Compares only the ids of the shown rows, in order. A changed status or name still counts as the
// same rows, while the same ids in another order do not.
bool sameRows(const QList<AgentConversation> &a, const QList<qsizetype> &aShown, const QList<AgentConversation> &b,
    const QList<qsizetype> &bShown)
{
    if (aShown.size() != bShown.size()) {
        return false;
    }
    for (qsizetype i = 0; i < aShown.size(); ++i) {
        if (a.at(aShown.at(i)).id != b.at(bShown.at(i)).id) {
            return false;
        }
    }
    return true;
}

} // namespace

InboxModel::InboxModel(QObject *parent) : QAbstractListModel(parent) { }

int InboxModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant InboxModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid and out-of-range indexes, so conversationAt() is reached only with a row
    // that exists.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const AgentConversation &row = conversationAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.displayName();
    case IdRole:
        return row.id;
    case SubtitleRole: {
        const AppLocalizations &l10n = AppLocalizations::current();
        const QString agent = row.assignedAgentName.isEmpty() ? l10n.convUnassigned() : row.assignedAgentName;
        return channelLabel(l10n, row.channel) + QStringLiteral(" · ") + agent;
    }
    case ChannelRole:
        return row.channel;
    case TimeRole:
        return row.startedAt;
    case StatusRole:
        return row.status;
    case SlaRole:
        return row.slaBreached;
    case SelectedRole:
        return m_selected.has_value() && *m_selected == row.id;
    default:
        return {};
    }
}

void InboxModel::setConversations(const QList<AgentConversation> &conversations)
{
    // Without a filter the index list is the identity: three conversations give 0, 1, 2.
    QList<qsizetype> all(conversations.size());
    std::iota(all.begin(), all.end(), qsizetype(0));
    setConversations(conversations, std::move(all));
}

// Each entry of `shown` must be a valid index into `source`, because later lookups use it
// unchecked.
void InboxModel::setConversations(const QList<AgentConversation> &source, QList<qsizetype> shown)
{
    if (sameRows(source, shown, m_source, m_shown)) {
        // Same rows in the same order: repaint them and keep scroll position and current index.
        m_source = source;
        m_shown = std::move(shown);
        // Two empty lists also count as equal, and then there is no last row to name in the
        // signal.
        if (!m_shown.isEmpty()) {
            // Names no roles, so views treat all data of these rows as changed.
            Q_EMIT dataChanged(index(0), index(int(m_shown.size()) - 1));
        }
        return;
    }
    // Views drop their current index here. Both members change inside the reset because the
    // indexes fit only the source they came with.
    beginResetModel();
    m_source = source;
    m_shown = std::move(shown);
    endResetModel();
}

QList<AgentConversation> InboxModel::conversations() const
{
    QList<AgentConversation> rows;
    rows.reserve(m_shown.size());
    for (const qsizetype index : m_shown) {
        rows.append(m_source.at(index));
    }
    return rows;
}

void InboxModel::setSelectedId(const std::optional<QString> &id)
{
    if (id == m_selected) {
        return;
    }
    m_selected = id;
    // Signals all rows rather than looking up the old and the new one; the role list tells views
    // that only the selection changed.
    if (!m_shown.isEmpty()) {
        Q_EMIT dataChanged(index(0), index(int(m_shown.size()) - 1), {SelectedRole});
    }
}

// Returns the position among the shown rows, not the index into the source: with shown indexes 4,
// 1, the conversation at source index 1 is row 1. A conversation that is filtered out gives -1.
int InboxModel::rowOf(const QString &id) const
{
    for (qsizetype i = 0; i < m_shown.size(); ++i) {
        if (m_source.at(m_shown.at(i)).id == id) {
            return int(i);
        }
    }
    return -1;
}

// The trailing column is measured before the texts, since its width decides where name and
// subtitle must be elided.
void InboxRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    if (index.data(InboxModel::SelectedRole).toBool()) {
        painter->fillRect(r, AppColors::brandSoft());
        painter->fillRect(QRect(r.left(), r.top(), selectionBar, r.height()), AppColors::brand());
    } else if (option.state & QStyle::State_MouseOver) {
        painter->fillRect(r, AppColors::surfaceSunken());
    }

    const QString channel = index.data(InboxModel::ChannelRole).toString();
    // QRect::center() rounds down for even heights, hence the added pixel. In a row 58 high
    // starting at 0 the centre is 28, so the circle covers 13 to 44 with 13 pixels free on both
    // sides.
    const QRect circle(r.left() + sidePadding, r.center().y() - circleSize / 2 + 1, circleSize, circleSize);
    painter->setPen(Qt::NoPen);
    painter->setBrush(channelColor(channel));
    painter->drawEllipse(circle);
    painter->setPen(Qt::white);
    painter->setFont(AppIcons::font(circleIconSize));
    painter->drawText(circle, Qt::AlignCenter, AppIcons::glyph(channelIcon(channel)));

    // Trailing column: start time over the status badge.
    const AppLocalizations &l10n = AppLocalizations::current();
    const StatusLook look = statusLook(l10n, index.data(InboxModel::StatusRole).toString());
    AppTextStyle timeStyle;
    timeStyle.pixelSize = timePixels;
    timeStyle.tabularFigures = true;
    const QFont timeFont = timeStyle.font();
    const QFont badgeFont = themeFont(badgePixels + 0.5, QFont::DemiBold);
    const QFontMetrics badgeMetrics(badgeFont);
    const int badgeWidth = badgeMetrics.horizontalAdvance(look.label) + 12;
    const int badgeHeight = badgeMetrics.height() + 4;
    const QString time = index.data(InboxModel::TimeRole).toString();
    const int timeWidth = QFontMetrics(timeFont).horizontalAdvance(time);
    // The wider of time and badge sets the column, so neither runs into the texts.
    const int trailingWidth = qMax(badgeWidth, timeWidth);
    // QRect::right() is the last pixel inside, not the edge after it, which is why the badge adds
    // one: with `right` at 285 and a width of 50 it covers 236 to 285.
    const int right = r.right() - sidePadding;
    const int timeHeight = QFontMetrics(timeFont).height();
    const int trailingTop = r.center().y() - (timeHeight + 3 + badgeHeight) / 2;
    painter->setPen(AppColors::textMuted());
    painter->setFont(timeFont);
    painter->drawText(QRect(right - trailingWidth, trailingTop, trailingWidth, timeHeight),
        Qt::AlignRight | Qt::AlignVCenter, time);
    const QRect badge(right - badgeWidth + 1, trailingTop + timeHeight + 3, badgeWidth, badgeHeight);
    painter->setPen(Qt::NoPen);
    painter->setBrush(look.background);
    painter->drawRoundedRect(badge, badgeRadius, badgeRadius);
    painter->setPen(look.text);
    painter->setFont(badgeFont);
    painter->drawText(badge, Qt::AlignCenter, look.label);

    // For a row starting at 0 this is 45 + 1 + 10 = 56.
    int left = circle.right() + 1 + gap;
    const int textRight = right - trailingWidth - gap;
    const QFont titleFont = themeFont(titlePixels, QFont::DemiBold);
    const QFont subtitleFont = themeFont(subtitlePixels);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int subtitleHeight = QFontMetrics(subtitleFont).height();
    const int top = r.center().y() - (titleHeight + 2 + subtitleHeight) / 2;
    // Kept before the warning icon moves `left`, so only the name shifts, from 56 to 74, and the
    // subtitle stays in line with other rows.
    const int subtitleLeft = left;
    if (index.data(InboxModel::SlaRole).toBool()) {
        painter->setPen(busyRed);
        painter->setFont(AppIcons::font(warningSize));
        painter->drawText(
            QRect(left, top, warningSize, titleHeight), Qt::AlignCenter, AppIcons::glyph(AppIcons::warning));
        left += warningSize + 4;
    }
    // In a very narrow row the space can turn negative, so it is held at zero here and in the
    // rectangles below.
    const QString title = QFontMetrics(titleFont).elidedText(
        index.data(Qt::DisplayRole).toString(), Qt::ElideRight, qMax(0, textRight - left));
    painter->setPen(AppColors::text());
    painter->setFont(titleFont);
    painter->drawText(QRect(left, top, qMax(0, textRight - left), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
        title);
    const QString subtitle = QFontMetrics(subtitleFont).elidedText(
        index.data(InboxModel::SubtitleRole).toString(), Qt::ElideRight, qMax(0, textRight - subtitleLeft));
    painter->setPen(AppColors::textMuted());
    painter->setFont(subtitleFont);
    painter->drawText(QRect(subtitleLeft, top + titleHeight + 2, qMax(0, textRight - subtitleLeft), subtitleHeight),
        Qt::AlignLeft | Qt::AlignVCenter, subtitle);
    painter->restore();
}

// The height is fixed and ignores font metrics; paint() centres its text blocks within it.
QSize InboxRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight};
}

} // namespace tervanis
