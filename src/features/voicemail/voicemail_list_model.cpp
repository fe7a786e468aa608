/*
 * Supplies the voicemail messages to a list view and paints their rows. The model holds a copy of
 * the messages and the id of the selected one, and derives the selected mark by comparing ids when
 * asked, so the mark stays with its message when the list is replaced. The delegate gets what it
 * draws about a message through the model's roles and takes only the hover state and the row's
 * rectangle from the view.
 */
#include "features/voicemail/voicemail_list_model.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "shared/state_views.h"

#include <QPainter>

namespace tervanis {

namespace {
constexpr int vmSidePadding = 12;
constexpr int vmTextGap = 10;
constexpr int vmDurationWidth = 44;
} // namespace

VoicemailListModel::VoicemailListModel(QObject *parent) : QAbstractListModel(parent) { }

void VoicemailListModel::setMessages(const QList<VoicemailMessage> &messages)
{
    // The list is swapped between the two reset calls, so that views drop their old indexes before
    // they read the new rows.
    beginResetModel();
    m_messages = messages;
    endResetModel();
}

void VoicemailListModel::setSelectedId(const std::optional<QString> &id)
{
    // The caller may pass the same id again on each refresh; an early return spares the view a
    // needless repaint.
    if (id == m_selectedId) {
        return;
    }
    m_selectedId = id;
    // One range over all rows covers both the row losing the mark and the one gaining it, without
    // looking up either: with three messages it runs from 0 to 2. An empty list has no last row
    // and must not be announced.
    if (!m_messages.isEmpty()) {
        Q_EMIT dataChanged(index(0), index(int(m_messages.size()) - 1), {SelectedRole});
    }
}

int VoicemailListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariant VoicemailListModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid, foreign and out-of-range indexes, so the row is within the list when at()
    // is called.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const VoicemailMessage &message = m_messages.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return message.displayName();
    case IdRole:
        return message.id;
    case SubtitleRole:
        return message.timeLabel;
    case DurationRole:
        return message.durationLabel();
    case UnheardRole:
        return message.unheard;
    case SelectedRole:
        return m_selectedId && *m_selectedId == message.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> VoicemailListModel::roleNames() const
{
    auto names = QAbstractListModel::roleNames();
    names.insert(IdRole, "messageId");
    names.insert(SubtitleRole, "subtitle");
    names.insert(DurationRole, "duration");
    names.insert(UnheardRole, "unheard");
    names.insert(SelectedRole, "selected");
    return names;
}

QSize VoicemailRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight};
}

void VoicemailRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The painter is shared with the rows drawn after this one, so its pen, brush, font and hints
    // are put back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    const bool selected = index.data(VoicemailListModel::SelectedRole).toBool();
    // The selected look wins over the hover look; a selected row does not change under the mouse.
    if (selected) {
        painter->fillRect(row, AppColors::brandSoft());
        painter->fillRect(QRect(row.left(), row.top(), SectionRow::barWidth, row.height()), AppColors::brand());
    } else if (option.state.testFlag(QStyle::State_MouseOver)) {
        painter->fillRect(row, AppColors::surfaceSunken());
    }

    const bool unheard = index.data(VoicemailListModel::UnheardRole).toBool();
    // The circle is centred on the row's middle pixel. In a row from y = 0 with height 54,
    // center() gives 26, so it spans 10.5 to 42.5.
    const QRectF bubble(row.left() + SectionRow::barWidth + vmSidePadding, row.center().y() - bubbleSize / 2.0 + 0.5,
        bubbleSize, bubbleSize);
    painter->setPen(Qt::NoPen);
    painter->setBrush(unheard ? AppColors::brandSoft() : AppColors::surfaceSunken());
    painter->drawEllipse(bubble);
    painter->setFont(AppIcons::font(16));
    painter->setPen(unheard ? AppColors::brand() : AppColors::textMuted());
    painter->drawText(bubble, Qt::AlignCenter, AppIcons::glyph(AppIcons::voicemail));

    // Text takes what the bubble and the duration leave over. In a row 300 wide starting at 0, the
    // duration begins at 299 - 12 - 44 = 243 and the text must end at 233. A very narrow row would
    // give a negative width, hence the lower limit of 0.
    const int textLeft = int(bubble.right()) + vmTextGap;
    const int durationLeft = row.right() - vmSidePadding - vmDurationWidth;
    const int width = qMax(0, durationLeft - vmTextGap - textLeft);
    const AppTextStyle titleStyle = AppTheme::labelLarge();
    const AppTextStyle subtitleStyle = AppTheme::bodySmall();
    const QFont titleFont = titleStyle.font();
    const QFont subtitleFont = subtitleStyle.font();
    // Title and subtitle are centred as one block, so the top lies half of their joint height
    // above the middle.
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
            .elidedText(index.data(VoicemailListModel::SubtitleRole).toString(), Qt::ElideRight, width));

    QFont durationFont = subtitleFont;
    durationFont.setPixelSize(11);
    painter->setFont(durationFont);
    painter->setPen(AppColors::textFaint());
    painter->drawText(QRect(durationLeft, row.top(), vmDurationWidth, row.height()), Qt::AlignRight | Qt::AlignVCenter,
        index.data(VoicemailListModel::DurationRole).toString());
    painter->restore();
}

} // namespace tervanis
