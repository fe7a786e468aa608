/*
 * Draws a pipeline as a row of stage columns whose deal cards can be dragged between columns,
 * tapped to edit or added. refresh() chooses between the loading, empty and board pages and passes
 * settled data to showBoard(), which rebuilds the columns when their structure changes and
 * otherwise just refills them. A dragged card travels as mime data holding its id: the list view
 * starts the drag, the column under the pointer takes the drop and calls back into the board.
 * move() then shows the new place at once through m_pending, before the repository answers. After
 * an await, the coroutines check that the board still exists before touching it.
 */
#include "features/leads/leads_board.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/repositories/api_pipeline_repository.h"
#include "domain/entities/session.h"
#include "features/leads/deal_form.h"
#include "features/leads/leads_center.h"
#include "kit/async/fire_and_forget.h"
#include "services/session/auth_controller.h"
#include "shared/plain_label.h"
#include "shared/progress_ring.h"
#include "shared/snack_bar.h"
#include "shared/state_views.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int boardColumnGap = 12;
constexpr int boardCardGap = 8;
constexpr int boardCardHeight = 68;
constexpr int boardLiftedWidth = 262;
constexpr int boardShadow = 12;

// Paints a deal card: a short bar in the stage colour, the title (two lines at most) and the value.
class DealCardDelegate : public QStyledItemDelegate
{
public:
    explicit DealCardDelegate(QObject *parent) : QStyledItemDelegate(parent) { }
    QColor stageColour;

    // The gap between cards is part of the row: 68 + 8 gives rows 76 pixels high, and paint()
    // takes the 8 off again at the bottom. The width of 1 is nominal, since a vertical list
    // stretches its rows to the viewport.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return QSize(1, boardCardHeight + boardCardGap);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        // The card being dragged stays in its row, faded, while the lifted copy follows the
        // pointer.
        if (index.data(DealListModel::DraggingRole).toBool()) {
            painter->setOpacity(0.4);
        }
        paintCard(painter, QRectF(option.rect).adjusted(0, 0, 0, -boardCardGap), index.data().toString(),
            index.data(DealListModel::ValueLabelRole).toString(), stageColour, AppColors::border(),
            option.state.testFlag(QStyle::State_MouseOver));
        painter->restore();
    }

    // Static and free of model access, so that dragCard() can draw the lifted copy with the same
    // code but another border colour.
    static void paintCard(QPainter *painter, const QRectF &rect, const QString &title, const QString &value,
        const QColor &stage, const QColor &border, bool hovered)
    {
        painter->setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards puts the one pixel border on pixel centres, which keeps its
        // straight edges sharp under antialiasing.
        const QRectF card = rect.adjusted(0.5, 0.5, -0.5, -0.5);
        painter->setPen(QPen(border, 1));
        painter->setBrush(hovered ? AppColors::surfaceSunken() : AppColors::surface());
        painter->drawRoundedRect(card, 10, 10);
        painter->setPen(Qt::NoPen);
        painter->setBrush(stage);
        painter->drawRoundedRect(QRectF(card.left() + 10, card.top() + 12, 4, 22), 2, 2);
        QFont titleFont = AppTheme::bodyMedium().font();
        titleFont.setWeight(QFont::DemiBold);
        const QFontMetrics metrics(titleFont);
        // The text starts 22 pixels in, past the stage bar, and ends 10 before the right edge,
        // hence the 32 taken off the width.
        const QRectF textBox(card.left() + 22, card.top() + 8, card.width() - 32, metrics.lineSpacing() * 2);
        // Two lines at most, the second cut with an ellipsis.
        QString shown;
        const QStringList words = title.split(u' ');
        QString line;
        int lines = 0;
        // Words are added while they fit. The first one that does not fit closes line one, and
        // everything from it onwards becomes line two, uncut for now. If "Annual support contract
        // renewal" has room for "Annual support", line two starts as "contract renewal". An empty
        // line takes any word, however wide, so the first line is not left blank.
        for (int i = 0; i < words.size(); ++i) {
            const QString candidate = line.isEmpty() ? words.at(i) : line + u' ' + words.at(i);
            if (metrics.horizontalAdvance(candidate) <= textBox.width() || line.isEmpty()) {
                line = candidate;
                continue;
            }
            shown += (shown.isEmpty() ? QString() : QStringLiteral("\n")) + line;
            line = words.at(i);
            if (++lines == 1) {
                line = words.mid(i).join(u' ');
                break;
            }
        }
        // This adds the last line, which is the whole title when it fitted on one line. Text that
        // fits passes through elidedText unchanged.
        shown += (shown.isEmpty() ? QString() : QStringLiteral("\n"))
            + metrics.elidedText(line, Qt::ElideRight, int(textBox.width()));
        painter->setFont(titleFont);
        painter->setPen(AppColors::text());
        painter->drawText(textBox, Qt::AlignLeft | Qt::AlignTop, shown);
        QFont valueFont = AppTheme::bodySmall().font();
        valueFont.setBold(true);
        painter->setFont(valueFont);
        painter->setPen(AppColors::brevGreen());
        painter->drawText(QRectF(card.left() + 22, card.bottom() - 24, card.width() - 32, 18),
            Qt::AlignLeft | Qt::AlignVCenter, value);
    }
};

} // namespace

// A flat list: a valid parent has no children.
int DealListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_deals.size());
}

QVariant DealListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const KanbanDeal &deal = m_deals.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return deal.title;
    case DealIdRole:
        return deal.id;
    case ValueLabelRole:
        return deal.valueLabel();
    case DraggingRole:
        // An empty m_dragging means that no drag is running, so it must not match a deal whose id
        // is empty too.
        return !m_dragging.isEmpty() && deal.id == m_dragging;
    default:
        return {};
    }
}

// The drag flag is what DealListView checks before it starts a drag, so a list filled with
// draggable set to false still reacts to taps but its cards stay put.
Qt::ItemFlags DealListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractListModel::flags(index);
    if (index.isValid() && m_draggable) {
        flags |= Qt::ItemIsDragEnabled;
    }
    return flags;
}

QStringList DealListModel::mimeTypes() const
{
    return {QString::fromLatin1(dealMimeType)};
}

// Carries the id of the first index only, as UTF-8, which StageColumn::dropEvent decodes the same
// way. The caller owns the returned object; dragCard() gives it to its QDrag.
QMimeData *DealListModel::mimeData(const QModelIndexList &indexes) const
{
    if (indexes.isEmpty() || !indexes.first().isValid()) {
        return nullptr;
    }
    auto *mime = new QMimeData();
    mime->setData(QString::fromLatin1(dealMimeType), indexes.first().data(DealIdRole).toString().toUtf8());
    return mime;
}

Qt::DropActions DealListModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

// The reset invalidates persistent indexes, including the pressed card held by the view. A refill
// between press and release therefore cancels the tap instead of opening whichever deal has moved
// into that row.
void DealListModel::setDeals(const QList<KanbanDeal> &deals, bool draggable)
{
    beginResetModel();
    m_deals = deals;
    m_draggable = draggable;
    endResetModel();
}

void DealListModel::setDragging(const QString &dealId)
{
    m_dragging = dealId;
    // Announces a change of one role instead of a reset, so the rows and the scroll position
    // survive. An empty list is skipped because it has no first and last index to name.
    if (!m_deals.isEmpty()) {
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {DraggingRole});
    }
}

DealListView::DealListView(QWidget *parent) : QListView(parent)
{
    setItemDelegate(new DealCardDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list and its viewport refuse drops so that drag events over the cards reach the
    // StageColumn around them, which makes the whole column one target.
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

void DealListView::setStageColor(const QColor &colour)
{
    m_colour = colour;
    // The cast relies on the delegate installed in the constructor; putting another kind of
    // delegate on this view would make it invalid.
    static_cast<DealCardDelegate *>(itemDelegate())->stageColour = colour;
    viewport()->update();
}

// Remembers both the point and the card. The point measures the drag distance and later places the
// grabbed card under the pointer. The card is a persistent index, so it follows model changes or
// turns invalid.
void DealListView::mousePressEvent(QMouseEvent *event)
{
    m_pressAt = event->position().toPoint();
    m_pressed = indexAt(m_pressAt);
    QListView::mousePressEvent(event);
}

// Starts the drag itself once the left button has moved far enough from the press point; shorter
// moves go to the base class, so a slightly shaky click still counts as a tap.
void DealListView::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons().testFlag(Qt::LeftButton) && m_pressed.isValid()
        && (event->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()
        && m_pressed.flags().testFlag(Qt::ItemIsDragEnabled)) {
        const QModelIndex index = m_pressed;
        // Cleared before the drag because dragCard() blocks until the drop. Neither a later move
        // nor the release can then act on the same press, so a drag does not also open the deal.
        m_pressed = QPersistentModelIndex();
        dragCard(index);
        return;
    }
    QListView::mouseMoveEvent(event);
}

void DealListView::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // A tap needs press and release on the same card. A press on empty space leaves m_pressed
    // invalid and is ignored.
    if (event->button() == Qt::LeftButton && m_pressed.isValid() && index == m_pressed) {
        Q_EMIT dealTapped(index.data(DealListModel::DealIdRole).toString());
    }
    m_pressed = QPersistentModelIndex();
    QListView::mouseReleaseEvent(event);
}

void DealListView::dragCard(const QModelIndex &index)
{
    auto *deals = static_cast<DealListModel *>(model());
    // visualRect() covers the whole row, so the gap is removed to get the card alone.
    const QRect source = visualRect(index).adjusted(0, 0, 0, -boardCardGap);
    // The lifted copy: 262 px wide, a brand border and a soft shadow, held where it was grabbed.
    const qreal dpr = devicePixelRatioF();
    // The margin of 12 on each side leaves room for the shadow: a card 68 high needs 286 by 92
    // logical pixels. Multiplying by the device pixel ratio, 572 by 184 at a ratio of 2, keeps the
    // copy sharp on dense screens.
    QPixmap pixmap(QSize(boardLiftedWidth + 2 * boardShadow, source.height() + 2 * boardShadow) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF card(boardShadow, boardShadow, boardLiftedWidth, source.height());
        // The shadow is a stack of translucent rounded rectangles, shifted 4 pixels down and drawn
        // from the widest to the narrowest. As i goes 12, 10, 8, 6, 4, 2, the spread shrinks from
        // 6 pixels to 1 and the alpha grows 0, 1, 3, 4, 5, 7. The layers add up, so the shadow is
        // darkest near the card and fades outwards.
        for (int i = boardShadow; i > 0; i -= 2) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, int(0.18 * 255 / boardShadow * 2 * (boardShadow - i + 1) / boardShadow)));
            painter.drawRoundedRect(card.translated(0, 4).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0), 10 + i / 2.0,
                10 + i / 2.0);
        }
        DealCardDelegate::paintCard(&painter, card, index.data().toString(),
            index.data(DealListModel::ValueLabelRole).toString(), m_colour, AppColors::brand(), false);
    }
    auto *drag = new QDrag(this);
    // The drag object takes ownership of the mime data.
    drag->setMimeData(deals->mimeData({index}));
    drag->setPixmap(pixmap);
    const QPoint grabbed = m_pressAt - source.topLeft();
    // The hot spot is the grabbed point within the card, moved by the shadow margin: a grab at
    // (30, 20) gives (42, 32). The lifted copy may be narrower than the row, so x stops at 261 and
    // the pointer stays on the card.
    drag->setHotSpot(QPoint(boardShadow + qMin(grabbed.x(), boardLiftedWidth - 1), boardShadow + grabbed.y()));
    deals->setDragging(index.data(DealListModel::DealIdRole).toString());
    // exec() runs its own event loop, in which a refresh may rebuild the board and delete this
    // view and its model. After it returns, only the guarded model is touched and no member of the
    // view.
    QPointer<DealListModel> guard(deals);
    drag->exec(Qt::MoveAction);
    if (guard) {
        guard->setDragging(QString());
    }
}

// The actions decide what the column offers: without a drop action it neither takes drops nor lets
// its cards be dragged, without an add action it has no button, and without an open action taps do
// nothing.
StageColumn::StageColumn(const PipelineStage &stage, Actions actions, QWidget *parent)
    : QFrame(parent), m_stage(stage), m_actions(std::move(actions)), m_model(new DealListModel(this))
{
    setObjectName(QStringLiteral("stage-") + stage.id);
    setFixedWidth(columnWidth);
    setAcceptDrops(bool(m_actions.drop));
    const auto &l10n = AppLocalizations::current();
    const QColor colour = QColor::fromRgba(stage.colorValue());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 6);
    column->setSpacing(6);
    auto *header = new QHBoxLayout();
    header->setSpacing(6);
    auto *dot = new QLabel(this);
    dot->setFixedSize(10, 10);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(colour.name()));
    header->addWidget(dot);
    auto *name = plainLabel(stage.name, this);
    name->setObjectName(QStringLiteral("stageName"));
    QFont nameFont = name->font();
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    // Ignoring the name's own width hint lets a long stage name be cut off instead of pushing the
    // count and the add button out of the fixed width.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(name, 1);
    m_count = plainLabel(QStringLiteral("0"), this);
    m_count->setObjectName(QStringLiteral("stageCount"));
    QColor pill = colour;
    pill.setAlphaF(0.14);
    // The background is written with its alpha channel, because the plain colour name would drop
    // the 14 percent opacity and hide the text of the same colour.
    m_count->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 9px; padding: 1px 8px; font-weight: 600;")
                               .arg(colour.name(), pill.name(QColor::HexArgb)));
    header->addWidget(m_count);
    if (m_actions.add) {
        m_add = new QToolButton(this);
        m_add->setObjectName(QStringLiteral("addDeal"));
        m_add->setProperty("tvRole", QStringLiteral("iconButton"));
        m_add->setIcon(AppIcons::icon(AppIcons::add, AppColors::textMuted(), 18));
        m_add->setToolTip(l10n.leadsAddDeal());
        m_add->setCursor(Qt::PointingHandCursor);
        connect(m_add, &QToolButton::clicked, this, [this] { m_actions.add(); });
        header->addWidget(m_add);
    }
    column->addLayout(header);
    m_total = plainLabel(QString(), this);
    m_total->setObjectName(QStringLiteral("stageTotal"));
    m_total->setProperty("tvRole", QStringLiteral("muted"));
    m_total->setFont(AppTheme::bodySmall().font());
    column->addWidget(m_total);
    m_body = new QStackedWidget(this);
    m_noDeals = plainLabel(l10n.leadsNoDeals(), m_body);
    m_noDeals->setObjectName(QStringLiteral("noDeals"));
    m_noDeals->setProperty("tvRole", QStringLiteral("muted"));
    m_noDeals->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_noDeals->setContentsMargins(0, 24, 0, 0);
    m_list = new DealListView(m_body);
    m_list->setObjectName(QStringLiteral("deals"));
    m_list->setModel(m_model);
    // The model may be attached before or after this call, but the list must already have its
    // delegate, which holds the colour.
    m_list->setStageColor(colour);
    m_body->addWidget(m_noDeals);
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);
    if (m_actions.open) {
        connect(m_list, &DealListView::dealTapped, this, [this](const QString &id) { m_actions.open(id); });
    }
}

// Returns empty text while the total is hidden, whether or not the column itself is on screen.
QString StageColumn::totalText() const
{
    return m_total->isHidden() ? QString() : m_total->text();
}

// Refills an existing column in place. The total is shown only when positive: deals of 1500 and
// 500 show the amount for 2000, while 1500 and -1500 leave the line hidden although the count
// reads 2.
void StageColumn::setDeals(const QList<KanbanDeal> &deals)
{
    m_model->setDeals(deals, bool(m_actions.drop));
    m_count->setText(QString::number(deals.size()));
    double sum = 0;
    for (const KanbanDeal &deal : deals) {
        sum += deal.value;
    }
    m_total->setVisible(sum > 0);
    m_total->setText(sum > 0 ? leadsMoney(sum) : QString());
    m_body->setCurrentWidget(deals.isEmpty() ? static_cast<QWidget *>(m_noDeals) : m_list);
}

// Accepting here is what makes Qt send the later move and drop events. Anything without the deal
// format, such as dragged text, is left unaccepted and causes no highlight.
void StageColumn::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_actions.drop && event->mimeData()->hasFormat(QString::fromLatin1(dealMimeType))) {
        event->acceptProposedAction();
        setHighlighted(true);
    }
}

void StageColumn::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_actions.drop && event->mimeData()->hasFormat(QString::fromLatin1(dealMimeType))) {
        event->acceptProposedAction();
    }
}

void StageColumn::dragLeaveEvent(QDragLeaveEvent *)
{
    setHighlighted(false);
}

void StageColumn::dropEvent(QDropEvent *event)
{
    // Qt sends no leave event after a drop, so the highlight has to be cleared here, even when the
    // drop is then turned down.
    setHighlighted(false);
    if (!m_actions.drop || !event->mimeData()->hasFormat(QString::fromLatin1(dealMimeType))) {
        return;
    }
    event->acceptProposedAction();
    const QString dealId = QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(dealMimeType)));
    // The drop action may rebuild this column; it runs once the drag has finished.
    const auto drop = m_actions.drop;
    // The closure owns copies of the action and the id, so it depends on neither the event nor
    // m_actions. With the column as context, Qt discards the queued call if the column is
    // destroyed first.
    QMetaObject::invokeMethod(this, [drop, dealId] { drop(dealId); }, Qt::QueuedConnection);
}

void StageColumn::setHighlighted(bool on)
{
    // Repaints on a real change only.
    if (m_highlighted != on) {
        m_highlighted = on;
        update();
    }
}

void StageColumn::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal width = m_highlighted ? 1.4 : 1.0;
    painter.setPen(QPen(m_highlighted ? AppColors::brand() : AppColors::border(), width));
    painter.setBrush(m_highlighted ? AppColors::brandSoft() : AppColors::surfaceSunken());
    // Insetting by half the pen width, 0.7 when highlighted and 0.5 otherwise, keeps the whole
    // border inside the widget, where it is not clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), 12, 12);
}

LeadsBoard::LeadsBoard(QWidget *parent) : QWidget(parent), kit::Consumer(this)
{
    setObjectName(QStringLiteral("leadsBoard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    m_loading = new QWidget(m_pages);
    auto *loadingBox = new QVBoxLayout(m_loading);
    loadingBox->addStretch(1);
    loadingBox->addWidget(new ProgressRing(22, m_loading), 0, Qt::AlignHCenter);
    loadingBox->addStretch(1);
    m_empty = new EmptyDetail(AppIcons::viewColumn, QString(), QString(), m_pages);
    m_empty->setObjectName(QStringLiteral("boardEmpty"));
    m_scroll = new QScrollArea(m_pages);
    m_scroll->setObjectName(QStringLiteral("boardScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pages->addWidget(m_loading);
    m_pages->addWidget(m_empty);
    m_pages->addWidget(m_scroll);
    layout->addWidget(m_pages);
    // Columns take their texts and colours when they are built, and neither language nor theme is
    // part of the structure key. Clearing the key makes the next showBoard() build them anew.
    const auto again = [this] {
        m_structureKey.clear();
        widgetRef().scheduleRefresh();
    };
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, again);
    connect(AppColors::notifier(), &AppColorsNotifier::modeChanged, this, again);
    // Comes last because refresh() uses the pages created above.
    startWatching();
}

LeadsBoard::~LeadsBoard() = default;

// Returns null when no column has this stage id. The pointer is valid only until the next rebuild
// of the columns.
StageColumn *LeadsBoard::column(const QString &stageId) const
{
    for (StageColumn *column : m_columns) {
        if (column->stageId() == stageId) {
            return column;
        }
    }
    return nullptr;
}

bool LeadsBoard::showsBoard() const
{
    return m_pages->currentWidget() == m_scroll;
}

void LeadsBoard::refresh(kit::WidgetRef &ref)
{
    // Set on each refresh, so the text follows a language change.
    m_empty->setTitle(AppLocalizations::current().leadsNoPipelines());
    const auto pipelines = ref.watch(pipelinesProvider);
    const std::optional<QString> selected = ref.watch(selectedPipelineProvider);
    // Neither a value nor an error means that the first answer is still awaited.
    if (!pipelines.hasValue() && !pipelines.hasError()) {
        m_pages->setCurrentWidget(m_loading);
        return;
    }
    // An error wins over a value and leads to the empty page, as does a list from which no active
    // pipeline can be chosen.
    const std::optional<QString> active
        = pipelines.hasError() ? std::nullopt : activePipelineId(selected, pipelines.value());
    if (!active) {
        m_pages->setCurrentWidget(m_empty);
        return;
    }
    const auto stages = ref.watch(pipelineStagesProvider(*active));
    const auto deals = ref.watch(pipelineDealsProvider(*active));
    // The session is watched as well because its permissions shape the columns; a change in them
    // gives another structure key.
    const std::optional<Session> session = ref.watch(sessionProvider);
    if (stages.isLoading() || deals.isLoading()) {
        m_pages->setCurrentWidget(m_loading);
        return;
    }
    // A pipeline without stages has no columns to show, so it shares the empty page with failed
    // loads.
    if (stages.hasError() || deals.hasError() || stages.value().isEmpty()) {
        m_pages->setCurrentWidget(m_empty);
        return;
    }
    showBoard(*active, stages.value(), deals.value(), SessionRbac::can(session, QStringLiteral("crm_deal:create")),
        SessionRbac::can(session, QStringLiteral("crm_deal:update")));
    m_pages->setCurrentWidget(m_scroll);
}

void LeadsBoard::showBoard(const QString &pipelineId, const QList<PipelineStage> &stages,
    const QList<KanbanDeal> &deals, bool canCreate, bool canUpdate)
{
    // Stored before the columns are touched, since their callbacks look deals up here by id.
    m_deals = deals;
    // The key holds what a column fixes when it is built: the pipeline, both permissions and each
    // stage's id, name and colour, in order. Deals are left out, so moving or editing one keeps
    // the columns and their scroll positions. Anything new that is read during the build must be
    // added here, or changes to it will not show.
    QStringList keyParts {pipelineId, QString::number(canCreate), QString::number(canUpdate)};
    for (const PipelineStage &stage : stages) {
        keyParts << stage.id << stage.name << stage.color;
    }
    // Joining with a control character keeps the parts apart; without it, "ab" and "c" would give
    // the same key as "a" and "bc".
    const QString key = keyParts.join(QChar(0x1f));
    if (key != m_structureKey) {
        m_structureKey = key;
        // The pointers are dropped before setWidget() deletes the columns they refer to.
        m_columns.clear();
        m_row = new QWidget();
        m_row->setObjectName(QStringLiteral("boardRow"));
        auto *row = new QHBoxLayout(m_row);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(boardColumnGap);
        for (const PipelineStage &stage : stages) {
            const QString stageId = stage.id;
            StageColumn::Actions actions;
            if (canUpdate) {
                actions.drop = [this, pipelineId, stageId](const QString &dealId) { dropOn(pipelineId, stageId, dealId); };
                // Looks the deal up when the card is tapped, because the column can outlive many
                // refreshes and a deal captured at build time would be stale. editDeal() takes its
                // own copy, so a later change of m_deals does not affect it.
                actions.open = [this, pipelineId](const QString &dealId) {
                    for (const KanbanDeal &deal : m_deals) {
                        if (deal.id == dealId) {
                            kit::fireAndForget(editDeal(pipelineId, deal));
                            return;
                        }
                    }
                };
            }
            if (canCreate) {
                actions.add = [this, pipelineId, stageId] { kit::fireAndForget(createDeal(pipelineId, stageId)); };
            }
            auto *column = new StageColumn(stage, actions, m_row);
            m_columns.append(column);
            row->addWidget(column);
        }
        row->addStretch(1);
        // Replacing the scroll area's widget deletes the old columns.
        m_scroll->setWidget(m_row);
    }
    QHash<QString, QList<KanbanDeal>> buckets;
    for (const PipelineStage &stage : stages) {
        buckets.insert(stage.id, {});
    }
    // A pending move overrides the stage in the loaded data: a deal stored in A with a pending
    // move to B is shown in B. A deal whose stage is not among the columns finds no bucket and is
    // left out of the board. Within a bucket, the incoming order is kept.
    for (const KanbanDeal &deal : deals) {
        const QString stage = m_pending.value(deal.id, deal.stageId);
        const auto bucket = buckets.find(stage);
        if (bucket != buckets.end()) {
            bucket->append(deal);
        }
    }
    for (StageColumn *column : m_columns) {
        column->setDeals(buckets.value(column->stageId()));
    }
}

// Resolves the dropped id against the current deals and ignores an id that is no longer there.
void LeadsBoard::dropOn(const QString &pipelineId, const QString &stageId, const QString &dealId)
{
    for (const KanbanDeal &deal : m_deals) {
        if (deal.id != dealId) {
            continue;
        }
        // Compares with the stage in which the card is shown, pending moves included, so dropping
        // a card back on its own column sends no request.
        if (m_pending.value(deal.id, deal.stageId) == stageId) {
            return;
        }
        kit::fireAndForget(move(pipelineId, deal, stageId));
        return;
    }
}

// Takes its arguments by value, because the references held by the caller may be gone by the time
// the request completes.
QCoro::Task<> LeadsBoard::move(QString pipelineId, KanbanDeal deal, QString stageId)
{
    QPointer<LeadsBoard> self(this);
    kit::ProviderContainer *container = &widgetRef().container();
    // The plain container pointer is used up to the request; after it, the weak one tells whether
    // the container still exists.
    const kit::WeakContainer weak(*container);
    const QString failed = AppLocalizations::current().leadsMoveFailed();
    // Permission is read again at the moment of the drop, since the session may have changed after
    // the columns were built.
    if (!SessionRbac::can(container->read(sessionProvider), QStringLiteral("crm_deal:update"))) {
        co_return;
    }
    // The entry must be in place before the refresh, which is what moves the card to its new
    // column. m_pending is not part of the structure key, so no column is rebuilt.
    m_pending.insert(deal.id, stageId);
    widgetRef().refreshNow();
    bool ok = true;
    // Any failure, including one from obtaining the repository, ends up in the same flag, so the
    // pending entry is still removed below.
    try {
        const auto repository = container->read(pipelineRepositoryProvider);
        co_await repository->moveDeal(deal.id, stageId);
    } catch (...) {
        ok = false;
    }
    if (!self) {
        co_return;
    }
    // From here the loaded data decides the stage again. On success the deals are invalidated so
    // that fresh data brings the new stage; on failure the refresh puts the card back where it
    // was, and a message is shown.
    m_pending.remove(deal.id);
    if (ok) {
        if (auto *live = weak.get()) {
            live->invalidate(pipelineDealsProvider(pipelineId));
        }
    } else {
        if (weak.get()) {
            widgetRef().refreshNow();
        }
        SnackBar::show(window(), failed);
    }
}

// Asks for a title and a value, then creates the deal in the stage whose button was clicked. The
// permission is checked first, so a user without it does not get to see the form.
QCoro::Task<> LeadsBoard::createDeal(QString pipelineId, QString stageId)
{
    QPointer<LeadsBoard> self(this);
    kit::ProviderContainer *container = &widgetRef().container();
    const kit::WeakContainer weak(*container);
    const auto &l10n = AppLocalizations::current();
    const QString saved = l10n.leadsDealSaved();
    const QString failed = l10n.leadsDealSaveFailed();
    if (!SessionRbac::can(container->read(sessionProvider), QStringLiteral("crm_deal:create"))) {
        co_return;
    }
    const std::optional<DealFormResult> result = co_await DealForm::ask(this, l10n.leadsNewDeal());
    // The form may stay open for a long time, so everything is checked again: the board may be
    // gone, the user may have cancelled, or the container may have been destroyed. Each case ends
    // quietly without a request.
    if (!self || !result || !weak.get()) {
        co_return;
    }
    bool ok = true;
    try {
        const auto repository = weak.get()->read(pipelineRepositoryProvider);
        co_await repository->createDeal(pipelineId, stageId, result->title, result->value);
    } catch (...) {
        ok = false;
    }
    if (!self) {
        co_return;
    }
    // The deals are invalidated only after a successful save; the new card appears through the
    // reload and is not inserted by hand.
    if (auto *live = weak.get(); ok && live) {
        live->invalidate(pipelineDealsProvider(pipelineId));
    }
    SnackBar::show(window(), ok ? saved : failed);
}

// Works like createDeal(), with the form filled from the deal as it was when tapped. The copy
// keeps the id valid while the form is open, even if m_deals is replaced meanwhile.
QCoro::Task<> LeadsBoard::editDeal(QString pipelineId, KanbanDeal deal)
{
    QPointer<LeadsBoard> self(this);
    kit::ProviderContainer *container = &widgetRef().container();
    const kit::WeakContainer weak(*container);
    const auto &l10n = AppLocalizations::current();
    const QString saved = l10n.leadsDealSaved();
    const QString failed = l10n.leadsDealSaveFailed();
    if (!SessionRbac::can(container->read(sessionProvider), QStringLiteral("crm_deal:update"))) {
        co_return;
    }
    const std::optional<DealFormResult> result = co_await DealForm::ask(this, l10n.leadsEditDeal(), deal.title, deal.value);
    if (!self || !result || !weak.get()) {
        co_return;
    }
    bool ok = true;
    try {
        const auto repository = weak.get()->read(pipelineRepositoryProvider);
        // Sends the title and the value but no stage, so saving an edit does not undo a move made
        // in the meantime.
        co_await repository->updateDeal(deal.id, result->title, result->value);
    } catch (...) {
        ok = false;
    }
    if (!self) {
        co_return;
    }
    if (auto *live = weak.get(); ok && live) {
        live->invalidate(pipelineDealsProvider(pipelineId));
    }
    // The message is shown on the window rather than the board, and for both outcomes, even if the
    // container has gone and nothing could be invalidated.
    SnackBar::show(window(), ok ? saved : failed);
}

} // namespace tervanis
