/*
 * Shows SMS sends in two panes: a list pane with count cards above the recent sends, and a detail
 * pane for the chosen one. SmsCenter, SmsDashboard and SmsDetail watch providers and fill their
 * widgets in refresh, so their constructors build the widgets first and call startWatching last. A
 * click on a row stores that message in selectedSmsProvider, which both the list (to mark the row)
 * and the detail pane (to show it) watch. Reloading invalidates the recent sends and the counts
 * together. A change of language schedules a refresh of each of the three.
 */
#include "features/sms/sms_view.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/providers/messaging_providers.h"
#include "features/sms/sms_dialogs.h"
#include "features/sms/sms_text.h"
#include "services/session/auth_controller.h"
#include "shared/async_view.h"
#include "shared/detail_widgets.h"
#include "shared/plain_label.h"
#include "shared/progress_ring.h"
#include "shared/state_views.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int kSmsDashboardLoadingPx = 96;
constexpr int kSmsHeaderIconPx = 20;
constexpr int kSmsCardGap = 8;
constexpr int kSmsRowRadius = 10;

QColor smsGreen()
{
    return AppColors::c(0xFF2E9E5B, 0xFF2E9E5B);
}

// Puts the text in the full colour on a 12 percent tint of it. The alpha is written as a whole
// number from 0 to 255, so 0.12 ends up as about 30.
QString smsChipStyle(const QColor &colour)
{
    QColor fill = colour;
    fill.setAlphaF(0.12);
    return QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, %5); border-radius: 9px; padding: 2px 8px;"
                          " font-size: 11px; font-weight: 600; }")
        .arg(colour.name())
        .arg(fill.red())
        .arg(fill.green())
        .arg(fill.blue())
        .arg(fill.alpha());
}

// Works on a copy of the base font, so the family stays that of the view and just size and weight
// change. Sizes are in pixels to fit the fixed pixel height of a row.
QFont smsPixelFont(const QFont &base, int pixels, QFont::Weight weight)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

} // namespace

// Watching the signed-in user makes the cell start over, empty, whenever that user changes.
const kit::StateProvider<std::optional<SmsMessage>> selectedSmsProvider {
    "selectedSmsProvider", [](kit::Ref &ref) -> std::optional<SmsMessage> {
        ref.watch(sessionUserKeyProvider);
        return std::nullopt;
    }};

// Compares the raw status exactly, so "Sent" with a capital falls through to the faint colour. The
// label is looked up before the comparison and is therefore asked for with unknown statuses too.
// Colours are read at the call, so a result should not be kept across a change of theme.
SmsStatusLook smsStatusLook(const QString &status)
{
    const QString label = AppLocalizations::current().smsStatusLabel(status);
    if (status == u"delivered" || status == u"sent") {
        return {label, smsGreen()};
    }
    if (status == u"failed") {
        return {label, AppColors::danger()};
    }
    if (status == u"sending") {
        return {label, AppColors::brand()};
    }
    return {label, AppColors::textFaint()};
}

SmsStatusChip::SmsStatusChip(const QString &status, QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("smsStatusChip"));
    // Without this, QLabel guesses the format and could take a label that looks like markup for
    // rich text.
    setTextFormat(Qt::PlainText);
    // The pill keeps the size its text needs; a stretching layout would otherwise widen the tinted
    // background.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setStatus(status);
}

// Text and style sheet are replaced together, since both depend on the status. The colour is
// written into the style sheet as a fixed value and stays until the next call.
void SmsStatusChip::setStatus(const QString &status)
{
    const SmsStatusLook look = smsStatusLook(status);
    setText(look.label);
    setStyleSheet(smsChipStyle(look.colour));
}

// Both labels are created without a parent and pass to the card when they are added to its layout.
// The colour goes into the style sheet once, here; later calls change just the texts.
SmsMetricCard::SmsMetricCard(const QString &label, QColor colour, QWidget *parent)
    : QFrame(parent), m_value(new QLabel(QStringLiteral("0"))), m_label(new QLabel(label))
{
    setObjectName(QStringLiteral("smsMetricCard"));
    setProperty("tvRole", QStringLiteral("tile"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(2);
    m_value->setObjectName(QStringLiteral("value"));
    m_value->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-size: 22px; font-weight: 700; background: transparent; border: none; }")
            .arg(colour.name()));
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setProperty("tvRole", QStringLiteral("muted"));
    m_label->setStyleSheet(QStringLiteral("QLabel { font-size: 11.5px; background: transparent; border: none; }"));
    column->addWidget(m_value);
    column->addWidget(m_label);
}

void SmsMetricCard::setValue(qint64 value)
{
    // Plain digits without grouping: 12500 shows as "12500".
    m_value->setText(QString::number(value));
}

void SmsMetricCard::setLabel(const QString &label)
{
    m_label->setText(label);
}

// Stacks three pages: the ring, the cards and the failure note. The first page added to a
// QStackedWidget becomes the current one, so the dashboard starts out loading. The cards have no
// labels until refresh sets them.
SmsDashboard::SmsDashboard(QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_pages(new QStackedWidget)
    , m_loading(new QWidget)
    , m_cardsPage(new QWidget)
    , m_failure(new QLabel)
{
    setObjectName(QStringLiteral("smsDashboard"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_pages);

    m_loading->setFixedHeight(kSmsDashboardLoadingPx);
    auto *loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->addWidget(new ProgressRing(18), 0, Qt::AlignCenter);
    m_pages->addWidget(m_loading);

    auto *grid = new QGridLayout(m_cardsPage);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(kSmsCardGap);
    // The order is today, this month, total, delivered, failed. It must match the lists of labels
    // and counts in refresh, because cards are matched to them by position alone.
    const QList<QColor> colours {AppColors::brand(), AppColors::brand(), AppColors::text(), smsGreen(),
        AppColors::danger()};
    for (int i = 0; i < 5; ++i) {
        auto *card = new SmsMetricCard(QString(), colours.at(i));
        m_cards.append(card);
        // Three cards in the first row, two in the second, each row shared equally.
        if (i < 3) {
            // The grid has six columns, which both two and three divide. A card of the first row
            // spans two: card 1 starts at column 2. A card of the second row spans three: card 4
            // starts at column (4 - 3) * 3 = 3.
            grid->addWidget(card, 0, i * 2, 1, 2);
        } else {
            grid->addWidget(card, 1, (i - 3) * 3, 1, 3);
        }
    }
    for (int column = 0; column < 6; ++column) {
        // Equal stretch keeps the six columns alike whatever the width of the numbers in them; the
        // spans above rely on it.
        grid->setColumnStretch(column, 1);
    }
    m_pages->addWidget(m_cardsPage);

    m_failure->setObjectName(QStringLiteral("countsFailed"));
    m_failure->setProperty("tvRole", QStringLiteral("muted"));
    m_failure->setWordWrap(true);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setMinimumHeight(kSmsDashboardLoadingPx / 2);
    m_pages->addWidget(m_failure);

    // The labels are set in refresh, so a change of language needs no more than another run of it.
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] { widgetRef().scheduleRefresh(); });
    startWatching();
}

// Reads the page on show instead of the provider, so it is also true before the first refresh has
// run.
bool SmsDashboard::isLoading() const
{
    return m_pages->currentWidget() == m_loading;
}

void SmsDashboard::refresh(kit::WidgetRef &ref)
{
    const AppLocalizations l10n = AppLocalizations::current();
    // Set ahead of the checks below, so that a new language reaches the cards even while the
    // counts are loading or have failed.
    const QStringList labels {l10n.smsToday(), l10n.smsThisMonth(), l10n.smsTotal(), l10n.smsDelivered(),
        l10n.smsFailed()};
    for (int i = 0; i < m_cards.size(); ++i) {
        m_cards.at(i)->setLabel(labels.at(i));
    }
    const auto stats = ref.watch(smsStatsProvider);
    // Tested before error and value: as long as the state says loading, the ring takes the place
    // of counts shown earlier.
    if (stats.isLoading()) {
        m_pages->setCurrentWidget(m_loading);
        return;
    }
    if (stats.hasError()) {
        // Zeros would read as "nothing sent"; say that the counts are not known instead.
        m_failure->setText(l10n.smsCountsFailed());
        m_pages->setCurrentWidget(m_failure);
        return;
    }
    const SmsStats &value = stats.value();
    // Same order as the labels above and the colours in the constructor.
    const QList<qint64> counts {value.today, value.month, value.total, value.delivered, value.failed};
    for (int i = 0; i < m_cards.size(); ++i) {
        m_cards.at(i)->setValue(counts.at(i));
    }
    // The page is switched after the cards are filled, so stale numbers do not come into view
    // first.
    m_pages->setCurrentWidget(m_cardsPage);
}

SmsListModel::SmsListModel(QObject *parent) : SelectableListModel(SelectedRole, parent) { }

void SmsListModel::setMessages(const QList<SmsMessage> &messages)
{
    resetRows([&] { m_messages = messages; });
}

QVariant SmsListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index or a row past the end, as a view may still hold after the list shrank,
    // gives an empty value.
    if (!index.isValid() || index.row() >= m_messages.size()) {
        return {};
    }
    const SmsMessage &message = m_messages.at(index.row());
    switch (role) {
    // Display and accessible text are the phone number too, so keyboard search and screen readers
    // have something to use although the delegate paints the row itself.
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case PhoneRole:
        return message.phoneNumber;
    case MessageRole:
        return message.message;
    case StatusRole:
        return message.status;
    case TimeRole:
        // Formatted on each read against the current time, not stored: a send shown as "14:05"
        // gets its date in front when the row is painted after midnight.
        return fmtSmsTime(message.sentAt);
    case SelectedRole:
        // The mark goes by the message id, not by the row, so it stays with the message when new
        // sends push it down the list.
        return isSelectedId(message.id);
    case IdRole:
        return message.id;
    default:
        return {};
    }
}

// Paints the whole row itself from the model's roles. It first measures the right column (status
// chip and time), then gives the number and the message preview the width that is left. The
// painter is shared between rows, so its state is saved here and restored at the end.
void SmsRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool selected = index.data(SmsListModel::SelectedRole).toBool();
    // The half pixels put the one-pixel border on the middle of the pixels, where it stays sharp
    // with antialiasing. Of a row of 72 the card takes 72 - 9 = 63, which leaves a gap of 9
    // between two cards.
    const QRectF card = QRectF(option.rect).adjusted(12.5, 4.5, -12.5, -4.5);
    QPainterPath path;
    path.addRoundedRect(card, kSmsRowRadius, kSmsRowRadius);
    // Selection wins over hover, so the chosen card does not change its fill under the mouse.
    painter->fillPath(path, selected ? AppColors::brandSoft()
                                     : (option.state & QStyle::State_MouseOver ? AppColors::surfaceSunken()
                                                                                : AppColors::surface()));
    painter->setPen(QPen(selected ? AppColors::brand() : AppColors::border(), 1));
    painter->drawPath(path);

    const QRect inner = card.toRect().adjusted(12, 9, -12, -9);
    const QFont phoneFont = smsPixelFont(option.font, 13, QFont::DemiBold);
    const QFont smallFont = smsPixelFont(option.font, 12, QFont::Normal);
    const QFont chipFont = smsPixelFont(option.font, 11, QFont::DemiBold);
    const SmsStatusLook look = smsStatusLook(index.data(SmsListModel::StatusRole).toString());
    const QFontMetrics chipMetrics(chipFont);
    // Adds 8 at either side and, below, 2 above and under the text: the same padding as in
    // smsChipStyle, so that the painted chip resembles the SmsStatusChip of the detail pane.
    const int chipWidth = chipMetrics.horizontalAdvance(look.label) + 16;
    const int chipHeight = chipMetrics.height() + 4;
    const QString time = index.data(SmsListModel::TimeRole).toString();
    // The wider of chip and time sets the right column, so the texts at the left run under
    // neither. With a chip of 60 and a time of 80, the left column ends 80 + 12 = 92 short of the
    // inner edge.
    const int rightWidth = qMax(chipWidth, QFontMetrics(smallFont).horizontalAdvance(time));
    const QRect left = inner.adjusted(0, 0, -(rightWidth + 12), 0);

    painter->setFont(phoneFont);
    painter->setPen(AppColors::text());
    const QFontMetrics phoneMetrics(phoneFont);
    painter->drawText(QRect(left.left(), left.top(), left.width(), phoneMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        phoneMetrics.elidedText(index.data(SmsListModel::PhoneRole).toString(), Qt::ElideRight, left.width()));
    painter->setFont(smallFont);
    painter->setPen(AppColors::textMuted());
    const QFontMetrics smallMetrics(smallFont);
    // Line breaks and runs of blanks become single spaces, as the preview has room for one line.
    const QString text = index.data(SmsListModel::MessageRole).toString().simplified();
    painter->drawText(QRect(left.left(), left.bottom() - smallMetrics.height(), left.width(), smallMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, smallMetrics.elidedText(text, Qt::ElideRight, left.width()));

    // The status chip over the time, both at the right.
    const QRectF chip(inner.right() - chipWidth, inner.top(), chipWidth, chipHeight);
    QColor fill = look.colour;
    // The same 12 percent tint as in smsChipStyle; change both together.
    fill.setAlphaF(0.12);
    QPainterPath chipPath;
    // A radius of half the height rounds the ends fully.
    chipPath.addRoundedRect(chip, chipHeight / 2.0, chipHeight / 2.0);
    painter->fillPath(chipPath, fill);
    painter->setFont(chipFont);
    painter->setPen(look.colour);
    painter->drawText(chip, Qt::AlignCenter, look.label);
    painter->setFont(smallFont);
    painter->setPen(AppColors::textFaint());
    painter->drawText(QRect(inner.right() - rightWidth, inner.bottom() - smallMetrics.height(), rightWidth,
                          smallMetrics.height()),
        Qt::AlignRight | Qt::AlignVCenter, time);
    painter->restore();
}

QSize SmsRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // SmsCenter::refresh multiplies this same constant by the number of rows to size the list, so
    // a height that differs from it would cut rows off or leave a gap.
    return QSize(option.rect.width(), rowHeight);
}

// Builds one scrolling column: the dashboard, the caption and the recent sends, under a header
// that stays in place. The list does not scroll by itself; refresh gives it the full height of its
// rows. Widgets made without a parent get one from the layout or container they are added to.
SmsCenter::SmsCenter(QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_new(new MiniButton(QString(), AppIcons::add, BtnKind::primary))
    , m_bulk(new QToolButton)
    , m_refresh(new QToolButton)
    , m_dashboard(new SmsDashboard)
    , m_caption(new QLabel)
    , m_async(new AsyncView(nullptr, this))
    , m_pages(new QStackedWidget)
    , m_empty(new ListEmpty(AppIcons::sms, QString()))
    , m_list(new QListView)
    , m_model(new SmsListModel(this))
{
    const AppLocalizations l10n = AppLocalizations::current();
    setObjectName(QStringLiteral("smsCenter"));
    auto *actions = new QWidget;
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(2);
    m_new->setObjectName(QStringLiteral("newSms"));
    m_new->setText(l10n.smsNew());
    connect(m_new, &QPushButton::clicked, this, [this] { showSmsCompose(this); });
    m_bulk->setObjectName(QStringLiteral("bulkSms"));
    m_bulk->setAutoRaise(true);
    m_bulk->setIcon(AppIcons::icon(AppIcons::group, AppColors::textMuted(), kSmsHeaderIconPx));
    setControlText(m_bulk, l10n.smsBulkSend());
    connect(m_bulk, &QToolButton::clicked, this, [this] { showSmsBulk(this); });
    m_refresh->setObjectName(QStringLiteral("refreshSms"));
    m_refresh->setAutoRaise(true);
    m_refresh->setIcon(AppIcons::icon(AppIcons::refresh, AppColors::textMuted(), kSmsHeaderIconPx));
    setControlText(m_refresh, l10n.smsRefresh());
    connect(m_refresh, &QToolButton::clicked, this, [this] { reload(); });
    actionRow->addWidget(m_new);
    actionRow->addWidget(m_bulk);
    actionRow->addWidget(m_refresh);
    m_header = new PanelHeader(l10n.smsTitle(), actions, this);

    m_list->setObjectName(QStringLiteral("smsList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new SmsRowDelegate(m_list));
    // Holds because sizeHint gives the same height for each row; the view can then skip measuring
    // them one by one.
    m_list->setUniformItemSizes(true);
    // The view's own selection is off. The chosen row comes from selectedSmsProvider through
    // SelectedRole, so there is one source for it.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    // Lets the view see the mouse move with no button pressed, which the hover fill of the
    // delegate depends on.
    m_list->setMouseTracking(true);
    // The rows scroll with the dashboard, in the pane's one scrolling column.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Fixed vertically, since refresh sets the height from the number of rows.
    m_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { selectRow(index.row()); });
    m_pages->addWidget(m_list);
    m_pages->addWidget(m_empty);
    m_async->setContent(m_pages);
    m_async->setKeepData(false);
    // Retry does the same as the refresh button, so the counts are fetched again along with the
    // list.
    m_async->setRetry([this] { reload(); });
    // Leaves room for the loading and error states, when there may be no rows to give the area a
    // height.
    m_async->setMinimumHeight(160);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("smsColumn"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(8);
    auto *dashboardRow = new QHBoxLayout;
    // The column has no side margins of its own because the delegate insets its cards by 12.5. The
    // dashboard gets 12 here to line up with them.
    dashboardRow->setContentsMargins(12, 0, 12, 0);
    dashboardRow->addWidget(m_dashboard);
    column->addLayout(dashboardRow);
    m_caption->setObjectName(QStringLiteral("recentCaption"));
    m_caption->setText(l10n.smsRecentCaption().toUpper());
    m_caption->setProperty("tvRole", QStringLiteral("faint"));
    m_caption->setContentsMargins(14, 8, 14, 0);
    column->addWidget(m_caption);
    column->addWidget(m_async);
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setWidget(content);
    // The content follows the width of the pane, which is what lets the horizontal scroll bar be
    // switched off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_header);
    outer->addWidget(scroll, 1);

    // Texts set once in the constructor are replaced here. The title of the empty state is set in
    // refresh, and the status labels are looked up while painting, hence the scheduled refresh.
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] {
        const AppLocalizations texts = AppLocalizations::current();
        m_header->setTitle(texts.smsTitle());
        m_new->setText(texts.smsNew());
        m_bulk->setToolTip(texts.smsBulkSend());
        m_refresh->setToolTip(texts.smsRefresh());
        m_caption->setText(texts.smsRecentCaption().toUpper());
        widgetRef().scheduleRefresh();
    });
    startWatching();
}

// Invalidates both providers so that list and counts do not drift apart; the dashboard watches the
// counts by itself. The selection is left alone, so the detail pane keeps its message.
void SmsCenter::reload()
{
    widgetRef().invalidate(smsRecentProvider);
    widgetRef().invalidate(smsStatsProvider);
}

void SmsCenter::selectRow(int row)
{
    // Rejects -1, the row of an invalid index, and rows past the end, since messageAt does not
    // check.
    if (row >= 0 && row < m_model->rowCount()) {
        // Stores a copy of the message, so the detail pane does not depend on the model, which a
        // later refresh refills.
        widgetRef().set(selectedSmsProvider, std::optional<SmsMessage>(m_model->messageAt(row)));
    }
}

// Brings the pane in line with the selection and the recent sends. Both providers are watched
// before the first early return, so a change of either leads back here whatever state is on show.
void SmsCenter::refresh(kit::WidgetRef &ref)
{
    const std::optional<SmsMessage> selected = ref.watch(selectedSmsProvider);
    // Done before the checks below, so the mark is right even while the list is loading. No
    // selection clears it.
    m_model->setSelectedId(selected ? std::optional<QString>(selected->id) : std::nullopt);
    const auto recent = ref.watch(smsRecentProvider);
    if (recent.isLoading()) {
        m_async->setStatus(AsyncStatus::loadingState());
        return;
    }
    if (recent.hasError()) {
        m_async->setStatus(AsyncStatus::error(failureKindOf(recent.error())));
        return;
    }
    m_model->setMessages(recent.value());
    m_empty->setTitle(AppLocalizations::current().smsNoneSent());
    // The cast gives both branches one pointer type, which the conditional operator needs.
    m_pages->setCurrentWidget(recent.value().isEmpty() ? static_cast<QWidget *>(m_empty) : m_list);
    // The list is as tall as its rows, so the surrounding column does the scrolling: 3 rows give 3
    // * 72 = 216 plus the frame. With none it keeps the height of one row instead of shrinking to
    // zero.
    m_list->setFixedHeight(qMax(1, m_model->rowCount()) * SmsRowDelegate::rowHeight + 2 * m_list->frameWidth());
    // Comes last, when the page, the rows and the height are ready to be shown.
    m_async->setStatus(AsyncStatus::data());
}

// Builds two pages: the placeholder at index 0 and the scrolling content at index 1. refresh picks
// the second by its index, so the order of the addWidget calls matters.
SmsDetail::SmsDetail(QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_pages(new QStackedWidget)
    , m_empty(new EmptyDetail(AppIcons::sms, QStringLiteral("SMS"), QString()))
    , m_phone(plainLabel())
    , m_status(new SmsStatusChip)
    , m_time(new QLabel)
    , m_message(plainLabel())
    , m_segments(new QLabel)
    , m_cost(new QLabel)
{
    setObjectName(QStringLiteral("smsDetail"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_pages);
    m_pages->addWidget(m_empty);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(8);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    m_phone->setObjectName(QStringLiteral("phone"));
    // Lets the number be marked and copied with the mouse; the message below gets the same.
    m_phone->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_phone->setStyleSheet(QStringLiteral("QLabel { font-size: 22px; font-weight: 700; }"));
    titleRow->addWidget(m_phone);
    titleRow->addWidget(m_status, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    m_time->setObjectName(QStringLiteral("time"));
    m_time->setProperty("tvRole", QStringLiteral("muted"));
    column->addWidget(m_time);
    column->addSpacing(8);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->setStyleSheet(QStringLiteral("QLabel { border: 1px solid %1; border-radius: 10px; padding: 12px; }")
                                 .arg(AppColors::border().name()));
    column->addWidget(m_message);
    auto *pills = new QHBoxLayout;
    pills->setSpacing(8);
    for (QLabel *pill : {m_segments, m_cost}) {
        // refresh writes the pills as HTML, with a muted caption and a bold value.
        pill->setTextFormat(Qt::RichText);
        pill->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 12px; padding: 4px 10px; }")
                                .arg(AppColors::surfaceSunken().name()));
        pills->addWidget(pill);
    }
    m_segments->setObjectName(QStringLiteral("segments"));
    m_cost->setObjectName(QStringLiteral("cost"));
    pills->addStretch(1);
    column->addLayout(pills);
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Becomes index 1, which refresh switches to.
    m_pages->addWidget(scroll);
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] { widgetRef().scheduleRefresh(); });
    startWatching();
}

// Shows either the placeholder or the stored copy of the clicked message. It runs again when the
// selection or the language changes, and it sets the texts of the page anew each time, so nothing
// of the last message stays behind.
void SmsDetail::refresh(kit::WidgetRef &ref)
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_empty->setSubtitle(l10n.smsDetailEmpty());
    const std::optional<SmsMessage> selected = ref.watch(selectedSmsProvider);
    if (!selected) {
        m_pages->setCurrentWidget(m_empty);
        return;
    }
    // Label and value are escaped because the result is read as rich text. The three go in with
    // one call of arg, which fills them in a single pass: a "%2" inside a label would not be taken
    // for a placeholder.
    const auto pill = [](const QString &label, const QString &value) {
        return QStringLiteral("<span style=\"color:%1\">%2: </span><b>%3</b>")
            .arg(AppColors::textMuted().name(), label.toHtmlEscaped(), value.toHtmlEscaped());
    };
    m_phone->setText(selected->phoneNumber);
    m_status->setStatus(selected->status);
    m_time->setText(fmtSmsFull(selected->sentAt));
    m_message->setText(selected->message);
    m_segments->setText(pill(l10n.smsSegments(), QString::number(selected->segmentCount)));
    m_cost->setText(pill(l10n.smsCost(), fmtSmsCost(selected->cost)));
    m_pages->setCurrentIndex(1);
}

} // namespace tervanis
