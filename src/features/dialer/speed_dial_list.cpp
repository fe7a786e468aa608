/*
 * Holds the speed-dial rows, paints them and turns mouse input into signals or moves. The model
 * keeps each speed dial with its optional contact, and the delegate reads the texts and colours
 * through the model's roles. Painting, clicks, tooltips and the start of a drag share one layout
 * function, SpeedDialTileDelegate::geometry(), so what is drawn and what reacts stay in the same
 * place. A drag starts at the handle and ends in moveRows(), which changes the order only after
 * the mover has agreed.
 */
#include "features/dialer/speed_dial_list.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "core/theme/call_state_colors.h"
#include "shared/avatar.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace tervanis {

namespace {

// Entries that link to no directory contact are drawn in this neutral grey.
constexpr quint32 unlinkedAvatarColor = 0xFF8A93A1;
constexpr int avatarSize = 30;
constexpr int buttonSize = 32;
constexpr int handleWidth = 24;
constexpr int speedDialListSidePadding = 4;
constexpr qreal hoverRadius = 8;

AppTextStyle speedDialListTextStyle(int pixelSize, int weight)
{
    AppTextStyle style;
    style.pixelSize = pixelSize;
    style.weight = weight;
    return style;
}

// Leaves its font and pen set on the painter, so the caller has to set its own before drawing
// other text.
void drawGlyph(QPainter *painter, const QRect &rect, char16_t icon, const QColor &colour, int pixelSize)
{
    painter->setFont(AppIcons::font(pixelSize));
    painter->setPen(colour);
    painter->drawText(rect, Qt::AlignCenter, AppIcons::glyph(icon));
}

} // namespace

// The directory name comes before the stored label, so a renamed contact shows correctly without
// an edit of the entry.
QString SpeedDialRow::title() const
{
    return contact ? contact->name : dial.label;
}

// Goes by the kind of the entry, not by the contact, so an extension missing from the directory
// still has its prefix.
QString SpeedDialRow::subtitle() const
{
    return dial.isExtension() ? AppLocalizations::speedDialExtensionPrefix() + dial.number : dial.number;
}

QString SpeedDialRow::initials() const
{
    return contact ? contact->initials() : dial.initials();
}

quint32 SpeedDialRow::avatarColor() const
{
    return contact ? contact->color : unlinkedAvatarColor;
}

QString SpeedDialRow::presence() const
{
    return contact ? contact->presence : QString();
}

bool SpeedDialRow::operator==(const SpeedDialRow &other) const
{
    // Compares the entry itself and what the row draws from the contact. has_value() is compared
    // before the last test, so other.contact is read only when both rows have a contact.
    return dial.id == other.dial.id && dial.label == other.dial.label && dial.number == other.dial.number
        && dial.extensionId == other.dial.extensionId && contact.has_value() == other.contact.has_value()
        && title() == other.title() && initials() == other.initials() && avatarColor() == other.avatarColor()
        && presence() == other.presence() && (!contact || contact->id == other.contact->id);
}

SpeedDialListModel::SpeedDialListModel(QObject *parent) : QAbstractListModel(parent) { }

// Announces the smallest change that fits. Equal rows give no signal; ids 4, 7, 9 again with a new
// name give dataChanged; ids 7, 4, 9 give a full reset, which clears the selection.
void SpeedDialListModel::setRows(const QList<SpeedDialRow> &rows)
{
    if (rows == m_rows) {
        return;
    }
    bool sameEntries = rows.size() == m_rows.size();
    // The sizes were compared first, and the loop does not start if they differ, so m_rows[i]
    // stays in range.
    for (int i = 0; sameEntries && i < rows.size(); ++i) {
        sameEntries = rows[i].dial.id == m_rows[i].dial.id;
    }
    if (sameEntries) {
        // Same entries in the same order: a changed name or presence must not lose the view's selection.
        m_rows = rows;
        // The last index is at least 0 here, because two empty lists are equal and have already
        // returned above.
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
        return;
    }
    // The rows must change between these two calls, so that views drop their old indexes before
    // they read the new rows.
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int SpeedDialListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row of the list, and rows have no children. Answering with the full
    // count there would make the model look like a tree.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SpeedDialListModel::data(const QModelIndex &index, int role) const
{
    // Turns away an invalid index, an index of another model and a row out of range, so at() below
    // gets a row that exists.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const SpeedDialRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.title();
    case IdRole:
        return row.dial.id;
    case SubtitleRole:
        return row.subtitle();
    case InitialsRole:
        return row.initials();
    case AvatarColorRole:
        return row.avatarColor();
    case PresenceRole:
        return row.presence();
    default:
        return {};
    }
}

Qt::ItemFlags SpeedDialListModel::flags(const QModelIndex &index) const
{
    // Drops land between entries (on the list itself), never onto an entry.
    if (!index.isValid()) {
        return Qt::ItemIsDropEnabled;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

Qt::DropActions SpeedDialListModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions SpeedDialListModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

// The view calls this when a dragged entry is dropped. destinationChild is the row to insert
// before, counted with the entry still in place, so it may equal the number of rows, which means
// the end.
bool SpeedDialListModel::moveRows(const QModelIndex &sourceParent, int sourceRow, int count,
    const QModelIndex &destinationParent, int destinationChild)
{
    const int size = int(m_rows.size());
    if (sourceParent.isValid() || destinationParent.isValid() || count != 1 || sourceRow < 0 || sourceRow >= size
        || destinationChild < 0 || destinationChild > size) {
        return false;
    }
    // Dropping an entry just before or just after itself leaves the order as it is.
    if (destinationChild == sourceRow || destinationChild == sourceRow + 1) {
        return false;
    }
    // The mover stores the new order first. If it refuses, or none is set, the rows stay
    // untouched, so the list does not show an order that was not stored.
    if (!m_mover || !m_mover(sourceRow, destinationChild)) {
        return false;
    }
    // Counts the destination the same way as destinationChild. The two places that leave the order
    // unchanged are not allowed in this call, and they were turned away above.
    beginMoveRows(QModelIndex(), sourceRow, sourceRow, QModelIndex(), destinationChild);
    // QList::move() wants the final index, counted after the entry has been taken out. In A B C D,
    // moving row 0 before row 3 uses index 2 and gives B C A D. Moving row 3 up before row 1 needs
    // no correction and gives A D B C.
    m_rows.move(sourceRow, destinationChild > sourceRow ? destinationChild - 1 : destinationChild);
    endMoveRows();
    return true;
}

// A single avatar widget without a parent serves the rows in turn; paint() fills it with the data
// of the row before drawing.
SpeedDialTileDelegate::SpeedDialTileDelegate(QObject *parent)
    : QStyledItemDelegate(parent), m_avatar(std::make_unique<Avatar>(QString(), 0, avatarSize))
{ }

// Defined here because std::unique_ptr needs the complete Avatar type to delete it.
SpeedDialTileDelegate::~SpeedDialTileDelegate() = default;

// Places the handle and avatar from the left, the two buttons from the right, and gives the text
// what is left. For a row 300 pixels wide starting at 0, the handle covers 4 to 27, the avatar 34
// to 64, the text 77 to 222, call 230 to 261 and options 264 to 295.
SpeedDialTileDelegate::Geometry SpeedDialTileDelegate::geometry(const QRect &row)
{
    Geometry g;
    const int centreY = row.center().y();
    g.handle = QRect(row.left() + speedDialListSidePadding, row.top(), handleWidth, row.height());
    const int avatarExtent = avatarSize + 1;
    g.avatar = QRect(g.handle.right() + 1 + 6, centreY - avatarExtent / 2, avatarExtent, avatarExtent);
    // QRect::right() is the last pixel inside the rectangle, not the one after it, which is why
    // the + 1 appears in these sums.
    g.options = QRect(row.right() - speedDialListSidePadding - buttonSize + 1, centreY - buttonSize / 2, buttonSize, buttonSize);
    g.call = g.options.translated(-(buttonSize + 2), 0);
    // The width of 0 only fills the place until setRight() below sets the real one.
    g.text = QRect(g.avatar.right() + 1 + 12, row.top(), 0, row.height());
    g.text.setRight(g.call.left() - 8);
    return g;
}

void SpeedDialTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The view goes on painting with the same painter, so the font, pen, brush and hints set here
    // have to be undone at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const Geometry g = geometry(option.rect);
    if (option.state & QStyle::State_MouseOver) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(AppTheme::focusColour());
        painter->drawRoundedRect(QRectF(option.rect).adjusted(1, 1, -1, -1), hoverRadius, hoverRadius);
    }
    drawGlyph(painter, g.handle, AppIcons::dragIndicator, AppColors::textFaint(), 20);

    // All three values are set for each row, as the shared avatar would otherwise keep those of
    // the row painted before.
    m_avatar->setInitials(index.data(SpeedDialListModel::InitialsRole).toString());
    m_avatar->setColor(index.data(SpeedDialListModel::AvatarColorRole).toUInt());
    m_avatar->setStatus(index.data(SpeedDialListModel::PresenceRole).toString());
    // Drawn through a picture of the shared avatar: rendering it straight onto the view's painter shows nothing.
    painter->drawPixmap(g.avatar.topLeft(), m_avatar->grab());

    const QFont titleFont = speedDialListTextStyle(14, 500).font();
    const QFont subtitleFont = speedDialListTextStyle(12, 400).font();
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    // Title, a gap of 2 pixels and subtitle are centred in the row as one block; the same 2
    // returns in the subtitle's position.
    const int blockHeight = titleMetrics.height() + 2 + subtitleMetrics.height();
    const int top = g.text.top() + (g.text.height() - blockHeight) / 2;
    painter->setFont(titleFont);
    painter->setPen(AppColors::text());
    painter->drawText(QRect(g.text.left(), top, g.text.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, g.text.width()));
    painter->setFont(subtitleFont);
    painter->setPen(AppColors::textMuted());
    painter->drawText(
        QRect(g.text.left(), top + titleMetrics.height() + 2, g.text.width(), subtitleMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        subtitleMetrics.elidedText(
            index.data(SpeedDialListModel::SubtitleRole).toString(), Qt::ElideRight, g.text.width()));

    drawGlyph(painter, g.call, AppIcons::call, callColors().available, 18);
    drawGlyph(painter, g.options, AppIcons::moreVert, AppColors::textMuted(), 20);
    painter->restore();
}

QSize SpeedDialTileDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight};
}

// The buttons are only painted, so a click is recognised by testing the release point against
// geometry(). Returning true marks the event as handled; everything else goes to the base class.
bool SpeedDialTileDelegate::editorEvent(
    QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const Geometry g = geometry(option.rect);
        const QPoint pos = mouse->position().toPoint();
        if (mouse->button() == Qt::LeftButton && g.call.contains(pos)) {
            Q_EMIT callClicked(index.row());
            return true;
        }
        if (mouse->button() == Qt::LeftButton && g.options.contains(pos)) {
            const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
            // The rectangle is in viewport coordinates, so it is mapped through the viewport to
            // open the menu below the button. Without a view the pointer position serves instead.
            const QPoint anchor = view ? view->viewport()->mapToGlobal(g.options.bottomLeft()) : mouse->globalPosition().toPoint();
            Q_EMIT optionsClicked(index.row(), anchor);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool SpeedDialTileDelegate::helpEvent(
    QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip) {
        const Geometry g = geometry(option.rect);
        const AppLocalizations &l10n = AppLocalizations::current();
        if (g.call.contains(event->pos())) {
            QToolTip::showText(event->globalPos(), l10n.dialerCall(), view);
            return true;
        }
        if (g.options.contains(event->pos())) {
            QToolTip::showText(event->globalPos(), l10n.speedDialOptions(), view);
            return true;
        }
        // Elsewhere on the row there is no tip, so one still showing from a button is removed.
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

SpeedDialListView::SpeedDialListView(QWidget *parent) : QListView(parent)
{
    setObjectName(QStringLiteral("speedDialList"));
    // Lets the view measure one row and use its height for the others, which fits because
    // sizeHint() gives the same rowHeight for each.
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    // Keeps a drag to one entry, the only count that moveRows() accepts.
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Limits drag and drop to reordering within this list. It also turns dragging on, which
    // mousePressEvent() then decides anew for each press.
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setDragDropOverwriteMode(false);
    setDropIndicatorShown(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
}

// Gives a point in viewport coordinates, like the two methods below. A model must be set, because
// model() is used without a check.
QPoint SpeedDialListView::handleCentre(int row) const
{
    return SpeedDialTileDelegate::geometry(visualRect(model()->index(row, 0))).handle.center();
}

QPoint SpeedDialListView::callCentre(int row) const
{
    return SpeedDialTileDelegate::geometry(visualRect(model()->index(row, 0))).call.center();
}

QPoint SpeedDialListView::optionsCentre(int row) const
{
    return SpeedDialTileDelegate::geometry(visualRect(model()->index(row, 0))).options.center();
}

void SpeedDialListView::mousePressEvent(QMouseEvent *event)
{
    // Only the handle starts a drag, so a press on the row's buttons never moves the entry.
    const QModelIndex index = indexAt(event->position().toPoint());
    // Set before the base class handles the press, so it holds for the gesture that begins there.
    // In a row starting at 0, a press at x = 10 is on the handle and allows a drag; one at x = 100
    // is on the text and does not.
    setDragEnabled(index.isValid()
        && SpeedDialTileDelegate::geometry(visualRect(index)).handle.contains(event->position().toPoint()));
    QListView::mousePressEvent(event);
}

} // namespace tervanis
