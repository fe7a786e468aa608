/*
 * Draws list rows as cards, turns a click on a card's button or Enter on the card into a request
 * for its actions, and shows an empty state when there are no cards. SupervisorCardModel answers
 * the view from cardCount, cardLabel and cardId, while SupervisorCardDelegate paints the frame and
 * leaves the inside to paintContent. Painting, click test, tooltip and keyboard path all take the
 * button's place from actionsRect, so they agree on where it is. SupervisorListPane joins model
 * and delegate in a list view and puts it inside an AsyncView.
 */
#include "features/supervisor/supervisor_list.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "features/supervisor/supervisor_style.h"
#include "shared/painted_list.h"
#include "shared/state_views.h"

#include <QAbstractListModel>
#include <QHelpEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>

namespace tervanis {

namespace {
constexpr int cardRadius = 10;
constexpr int actionsGlyph = 18;
} // namespace

SupervisorCardDelegate::SupervisorCardDelegate(int cardHeight, QObject *parent)
    : QStyledItemDelegate(parent), m_cardHeight(cardHeight)
{ }

// The gap is taken off the bottom only, so a card starts at the very top of its row. A 400 x 80
// row at the origin gives a card of 376 x 72 at x = 12.
QRect SupervisorCardDelegate::cardRect(const QRect &row)
{
    return row.adjusted(margin, 0, -margin, -gap);
}

QRect SupervisorCardDelegate::actionsRect(const QRect &row)
{
    const QRect card = cardRect(row);
    // QRect::right() is the last pixel inside, not the edge after it. For a 400 x 80 row the
    // card's right is 387 and its centre y is 35, which puts the button at (349, 20).
    return {card.right() - 8 - buttonSize, card.center().y() - buttonSize / 2, buttonSize, buttonSize};
}

QSize SupervisorCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // Adds the gap that cardRect takes off again, so the visible card is exactly m_cardHeight
    // tall.
    return {200, m_cardHeight + gap};
}

void SupervisorCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = cardRect(option.rect);
    painter->setPen(QPen(AppColors::border(), 1));
    painter->setBrush(AppColors::surface());
    // A one-pixel pen is centred on its path; the half-pixel inset puts it on whole pixels, where
    // antialiasing would otherwise smear the border over two.
    painter->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), cardRadius, cardRadius);
    const QRect button = actionsRect(option.rect);
    // The hover state belongs to the whole row, so the button lights up wherever the pointer is on
    // it.
    if (option.state.testFlag(QStyle::State_MouseOver)) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(withAlpha(AppColors::brand(), 0.08));
        painter->drawRoundedRect(button, 6, 6);
    }
    painter->setFont(AppIcons::font(actionsGlyph));
    painter->setPen(AppColors::textMuted());
    painter->drawText(button, Qt::AlignCenter, AppIcons::glyph(AppIcons::moreVert));
    // Starts 12 pixels inside the card and stops 8 before the button: with the button at x = 349
    // and the card at 12, the content is 349 - 12 - 20 = 317 wide and covers 24 to 340.
    const QRect content(card.left() + 12, card.top() + 8, button.left() - card.left() - 20, card.height() - 16);
    paintContent(*painter, content, index);
    painter->restore();
}

bool SupervisorCardDelegate::editorEvent(
    QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease) {
        return false;
    }
    auto *mouse = static_cast<QMouseEvent *>(event);
    // Only a left release inside the button is consumed; returning false leaves the rest to the
    // view's normal handling.
    if (mouse->button() != Qt::LeftButton || !actionsRect(option.rect).contains(mouse->position().toPoint())) {
        return false;
    }
    const QRect button = actionsRect(option.rect);
    const QWidget *viewport = option.widget ? option.widget : nullptr;
    const QPoint global = viewport ? viewport->mapToGlobal(button.bottomLeft()) : mouse->globalPosition().toPoint();
    Q_EMIT actionsRequested(index, global);
    return true;
}

bool SupervisorCardDelegate::helpEvent(
    QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && actionsRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), m_actionsTip, view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

int SupervisorCardModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has to report no children for a valid parent.
    return parent.isValid() ? 0 : cardCount();
}

QVariant SupervisorCardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= cardCount()) {
        return {};
    }
    // The cards are painted, so this label is the text that assistive tools can read.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        return cardLabel(index.row());
    }
    if (role == Qt::UserRole) {
        return cardId(index.row());
    }
    return {};
}

// The assign callback has to store the new cards so that cardCount() becomes newCount; it runs
// once on either path. Going from 5 cards to 5 only reports rows 0 to 4 as changed, going from 5
// to 4 resets the model. Zero cards take the reset as well, since there is no first or last row to
// name. On the in-place path a selection stays on its row number, even if another card now sits
// there.
void SupervisorCardModel::replaceCards(int newCount, const std::function<void()> &assign)
{
    if (newCount == cardCount() && newCount > 0) {
        // Same number of cards: repaint them in place, so the list keeps its scroll position.
        assign();
        Q_EMIT dataChanged(index(0), index(newCount - 1));
        return;
    }
    beginResetModel();
    assign();
    endResetModel();
}

SupervisorListPane::SupervisorListPane(QAbstractListModel *model, SupervisorCardDelegate *delegate,
    char16_t emptyIcon, std::function<void()> retry, std::function<QString()> emptyText, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    m_stack = new QStackedWidget(this);
    m_list = new QListView(m_stack);
    setUpPaintedList(m_list, model, delegate);
    m_list->setSpacing(0);
    column->setContentsMargins(0, SupervisorCardDelegate::margin, 0, 0);
    m_empty = new ListEmpty(emptyIcon, QString(), m_stack);
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_empty);
    // Enter on a card opens its menu too, so every action is reachable from the keyboard.
    connect(m_list, &QListView::activated, this, [this, delegate](const QModelIndex &index) {
        const QRect button = SupervisorCardDelegate::actionsRect(m_list->visualRect(index));
        Q_EMIT delegate->actionsRequested(index, m_list->viewport()->mapToGlobal(button.bottomLeft()));
    });
    m_async = new AsyncView(m_stack, this);
    m_async->setKeepData(true);
    m_async->setRetry(std::move(retry));
    column->addWidget(m_async);

    // The empty text comes as a function so that it can be asked for again in the new language.
    const auto retranslate = [this, delegate, emptyText = std::move(emptyText)] {
        setEmptyText(emptyText());
        delegate->setActionsTip(AppLocalizations::current().supActions());
    };
    retranslate();
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, retranslate);
    // The colours are looked up while painting, so a repaint is enough to follow the theme.
    connect(AppColors::notifier(), &AppColorsNotifier::modeChanged, this, [this] { m_list->viewport()->update(); });
}

void SupervisorListPane::setEmptyText(const QString &text)
{
    m_empty->setTitle(text);
}

void SupervisorListPane::setStatus(const AsyncStatus &status, bool empty)
{
    // The choice is made whatever the status is; whether the stack is visible at all is up to the
    // AsyncView.
    m_stack->setCurrentWidget(empty ? static_cast<QWidget *>(m_empty) : m_list);
    m_async->setStatus(status);
}

bool SupervisorListPane::showsEmpty() const
{
    // Both tests are needed, because setStatus may already have chosen the empty page while
    // loading or a failure is shown.
    return m_async->page() == AsyncView::Page::data && m_stack->currentWidget() == m_empty;
}

} // namespace tervanis
