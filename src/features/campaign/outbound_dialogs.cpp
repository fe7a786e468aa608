/*
 * Builds three dialogs that each ask one question and hand back an optional answer: a list to pick
 * a disposition from, a transfer form and a reason prompt. Each static coroutine (pick or ask)
 * creates its dialog, opens it, awaits the result, copies the answer out and only then schedules
 * the dialog for deletion; an empty optional means that nothing was confirmed. The disposition
 * list is fed by a watched provider: refresh() passes its rows to the model, and the delegate
 * paints them from the model's roles. The small helpers at the top give the dialogs their shared
 * titles, buttons and fields.
 */
#include "features/campaign/outbound_dialogs.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/repositories/outbound_agent_repository.h"
#include "shared/async_view.h"
#include "shared/dialog_result.h"
#include "shared/painted_list.h"
#include "shared/plain_label.h"
#include "shared/state_views.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int outDialogWidth = 420;
// Share of the parent window's height given to the disposition sheet: a window 1000 pixels high
// gives a sheet of 700.
constexpr qreal outSheetShare = 0.7;

QLabel *outTitle(const QString &text, QWidget *parent)
{
    auto *title = plainLabel({}, parent);
    title->setText(text);
    QFont font = AppTheme::titleLarge().font();
    font.setPointSizeF(15);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    return title;
}

QPushButton *outButton(const QString &text, const QString &role, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setProperty("tvRole", role);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLineEdit *outField(const QString &hint, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setProperty("tvRole", QStringLiteral("authField"));
    field->setPlaceholderText(hint);
    return field;
}

constexpr int outRowHeight = 40;
constexpr int outRowWithCategoryHeight = 52;

// Paints one disposition: its colour as a dot, the label over the category, and the end mark (added to
// do-not-call or success).
class DispositionRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Picks the height by the same test paint() uses for its second line, an empty category or
    // not, so the two must change together: 40 pixels for a label alone, 52 with a category.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool twoLines = !index.data(DispositionListModel::CategoryRole).toString().isEmpty();
        return {option.rect.width(), twoLines ? outRowWithCategoryHeight : outRowHeight};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The view hands the same painter to row after row, so the pen, brush, font and render
        // hint set here must be restored at the end or they would leak into the next row.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // Taking one pixel off the top and bottom leaves a gap of two between the hover fills of
        // neighbouring rows; a 52 pixel row is drawn in 50.
        const QRect row = option.rect.adjusted(0, 1, 0, -1);
        if (option.state & QStyle::State_MouseOver) {
            p->setPen(Qt::NoPen);
            p->setBrush(AppColors::surfaceSunken());
            p->drawRoundedRect(row, 6, 6);
        }
        const QColor colour = index.data(DispositionListModel::ColorRole).value<QColor>();
        p->setPen(Qt::NoPen);
        p->setBrush(colour);
        // The dot spans 11 to 21 pixels from the row's left edge, which leaves 11 free before the
        // text starts at 32.
        p->drawEllipse(QRectF(row.left() + 11, row.center().y() - 4.5, 10, 10));

        const QString mark = index.data(DispositionListModel::MarkRole).toString();
        // Tracks where the text must stop. In a row 400 wide starting at 0, right() is 399, so the
        // text may run to 391; with a mark, its 22 pixel box starts at 369 and the text ends at
        // 361.
        int right = row.right() - 8;
        if (!mark.isEmpty()) {
            const QRect markRect(right - 22, row.top(), 22, row.height());
            p->setFont(AppIcons::font(18));
            p->setPen(mark == u"dnc" ? AppColors::danger() : QColor(0x10, 0xA7, 0x6D));
            p->drawText(
                markRect, Qt::AlignCenter, AppIcons::glyph(mark == u"dnc" ? AppIcons::block : AppIcons::checkCircle));
            right = markRect.left() - 8;
        }

        const int left = row.left() + 32;
        // A very narrow row could put the right limit before the left one; the clamp keeps a
        // negative width out of the eliding and the rectangles below.
        const int width = std::max(0, right - left);
        const QString category = index.data(DispositionListModel::CategoryRole).toString();
        QFont title = option.font;
        title.setPixelSize(14);
        QFont subtitle = option.font;
        subtitle.setPixelSize(12);
        const QFontMetrics titleMetrics(title);
        const QFontMetrics subtitleMetrics(subtitle);
        // Label and category are centred as one block. With line heights of 17 and 14 the block is
        // 17 + 14 + 2 = 33, so in a 50 pixel row it starts 8 below the top; without a category
        // only the label's height counts.
        const int textHeight = titleMetrics.height() + (category.isEmpty() ? 0 : subtitleMetrics.height() + 2);
        const int top = row.top() + (row.height() - textHeight) / 2;
        p->setFont(title);
        p->setPen(AppColors::text());
        p->drawText(QRect(left, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
        if (!category.isEmpty()) {
            p->setFont(subtitle);
            p->setPen(AppColors::textMuted());
            p->drawText(QRect(left, top + titleMetrics.height() + 2, width, subtitleMetrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter, subtitleMetrics.elidedText(category, Qt::ElideRight, width));
        }
        p->restore();
    }
};

} // namespace

// Turns "#1A2B3C" into 0x1A2B3C and sets the top byte to 0xFF to make it opaque. Text that is not
// six characters long after the clean-up, such as the short form "FFF", or that does not parse as
// hexadecimal gets the brand colour.
QColor dispositionColor(const QString &colorText)
{
    const QString hex = QString(colorText).remove(u'#').trimmed();
    bool ok = false;
    const uint rgb = hex.toUInt(&ok, 16);
    if (hex.size() == 6 && ok) {
        return QColor::fromRgba(0xFF000000u | rgb);
    }
    return AppColors::brand();
}

DispositionListModel::DispositionListModel(QObject *parent) : QAbstractListModel(parent) { }

int DispositionListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent must report zero.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DispositionListModel::data(const QModelIndex &index, int role) const
{
    // Turns away indexes that are invalid, out of range, nested or from another model before
    // m_rows.at() is reached, since at() requires a row that exists.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const outbound::Disposition &d = m_rows.at(index.row());
    // The end mark: added to do-not-call wins over success.
    const QString mark = d.addToDnc ? QStringLiteral("dnc") : d.isSuccess ? QStringLiteral("success") : QString();
    switch (role) {
    case Qt::DisplayRole:
        return d.label();
    case Qt::ToolTipRole:
        // An invalid QVariant means no tooltip, so only rows that add to do-not-call explain their
        // mark on hover.
        return d.addToDnc ? QVariant(AppLocalizations::current().campAddDnc()) : QVariant();
    case CodeRole:
        return d.code;
    case CategoryRole:
        return d.category;
    case ColorRole:
        return dispositionColor(d.color);
    case MarkRole:
        return mark;
    default:
        return {};
    }
}

void DispositionListModel::setDispositions(const QList<outbound::Disposition> &dispositions)
{
    // The same rows again (a refresh) leave the list, its hover and scroll position alone.
    if (dispositions == m_rows) {
        return;
    }
    // The rows may change only between these two calls: views drop their indexes and re-read the
    // model on a reset, and a swap outside it would leave them with stale rows.
    beginResetModel();
    m_rows = dispositions;
    endResetModel();
}

DispositionSheet::DispositionSheet(QWidget *parent) : QDialog(parent), kit::Consumer(this)
{
    const auto &l10n = AppLocalizations::current();
    setObjectName(QStringLiteral("dispositionSheet"));
    setWindowTitle(l10n.campDisposition());
    setAttribute(Qt::WA_StyledBackground, true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 10, 18, 16);
    column->setSpacing(10);
    auto *handle = new QFrame(this);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(AppColors::border().name()));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    auto *titleRow = new QHBoxLayout();
    auto *flag = new QLabel(AppIcons::glyph(AppIcons::flag), this);
    flag->setFont(AppIcons::font(20));
    flag->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::brand().name()));
    titleRow->addWidget(flag);
    titleRow->addWidget(outTitle(l10n.campDisposition(), this), 1);
    column->addLayout(titleRow);

    m_stack = new QStackedWidget(this);
    m_list = new QListView(m_stack);
    m_list->setObjectName(QStringLiteral("dispositions"));
    m_model = new DispositionListModel(this);
    setUpPaintedList(m_list, m_model, new DispositionRowDelegate(m_list), false);
    m_list->setCursor(Qt::PointingHandCursor);
    m_empty = new ListEmpty(AppIcons::flag, l10n.campNoDispositions(), m_stack);
    m_empty->setObjectName(QStringLiteral("noDispositions"));
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_empty);
    m_async = new AsyncView(m_stack, this);
    m_async->setKeepData(true);
    // Retry invalidates the same provider that refresh() watches, so a reloaded value arrives by
    // the usual path.
    m_async->setRetry([this] { widgetRef().invalidate(campaignDispositionsProvider); });
    column->addWidget(m_async, 1);
    // The code has to be stored before accept(), because pick() reads m_chosen once the dialog
    // reports that it was accepted.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        m_chosen = index.data(DispositionListModel::CodeRole).toString();
        accept();
    });
    setMinimumWidth(outDialogWidth);
    // The same height serves as the starting size and the upper limit, so the sheet can be made
    // smaller but not taller. Without a parent there is no window to measure, and the height is
    // left to the layout.
    if (parent && parent->window()) {
        setMaximumHeight(int(parent->window()->height() * outSheetShare));
        resize(outDialogWidth, int(parent->window()->height() * outSheetShare));
    }
    // Comes last because refresh() uses m_model, m_stack, m_empty and m_async, which must all
    // exist by the time watching can call it.
    startWatching();
}

// Rows and page change only when there is a value, so a loading or failed state without one leaves
// the list as it was. Loading, data and failure are then reported side by side, as they can hold
// together: a reload that still has its old rows is both loading and has data.
void DispositionSheet::refresh(kit::WidgetRef &ref)
{
    const auto dispositions = ref.watch(campaignDispositionsProvider);
    if (dispositions.hasValue()) {
        m_model->setDispositions(dispositions.value());
        // The cast gives both branches a common type; ListEmpty and QListView pointers would not
        // convert to each other.
        m_stack->setCurrentWidget(dispositions.value().isEmpty() ? static_cast<QWidget *>(m_empty) : m_list);
    }
    AsyncStatus status;
    status.loading = dispositions.isLoading();
    status.hasData = dispositions.hasValue();
    if (dispositions.hasError()) {
        status.failure = failureKindOf(dispositions.error());
    }
    m_async->setStatus(status);
}

// The parent is used only before the wait, so it need not outlive it. The sheet may be destroyed
// with its parent meanwhile, which is why a QPointer holds it and is tested after co_await; that
// case returns the same empty optional as a dismissal.
QCoro::Task<std::optional<QString>> DispositionSheet::pick(QWidget *parent)
{
    QPointer<DispositionSheet> sheet = new DispositionSheet(parent);
    sheet->open();
    const int result = co_await DialogResult(sheet.data());
    if (!sheet) {
        co_return std::nullopt;
    }
    std::optional<QString> code;
    if (result == QDialog::Accepted) {
        code = sheet->m_chosen;
    }
    // Deferred deletion, after the code was copied, lets any event handler of the sheet that is
    // still on the stack finish first.
    sheet->deleteLater();
    co_return code;
}

OutboundTransferDialog::OutboundTransferDialog(QWidget *parent) : QDialog(parent)
{
    const auto &l10n = AppLocalizations::current();
    setObjectName(QStringLiteral("outboundTransferDialog"));
    setWindowTitle(l10n.campTransfer());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(10);
    column->addWidget(outTitle(l10n.campTransfer(), this));
    auto *text = new QLabel(l10n.campTransferText(), this);
    text->setWordWrap(true);
    text->setProperty("tvRole", QStringLiteral("muted"));
    column->addWidget(text);
    m_destination = outField(l10n.campTransferHint(), this);
    m_destination->setObjectName(QStringLiteral("destination"));
    m_destination->addAction(AppIcons::icon(AppIcons::dialpad, AppColors::textMuted(), 18), QLineEdit::LeadingPosition);
    column->addWidget(m_destination);
    m_attended = new QCheckBox(l10n.campAttended(), this);
    m_attended->setObjectName(QStringLiteral("attended"));
    column->addWidget(m_attended);
    m_subtitle = new QLabel(l10n.campAttendedOff(), this);
    m_subtitle->setObjectName(QStringLiteral("attendedSubtitle"));
    m_subtitle->setProperty("tvRole", QStringLiteral("muted"));
    column->addWidget(m_subtitle);
    // The subtitle starts with the "off" text to match the unchecked box, and this handler keeps
    // the two in step. It asks for the current localization at each toggle instead of holding on
    // to the constructor's reference.
    connect(m_attended, &QCheckBox::toggled, this, [this](bool on) {
        m_subtitle->setText(on ? AppLocalizations::current().campAttendedOn() : AppLocalizations::current().campAttendedOff());
    });
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto *cancel = outButton(l10n.campCancel(), QStringLiteral("textButton"), this);
    m_transfer = outButton(l10n.campTransfer(), QStringLiteral("primary"), this);
    m_transfer->setObjectName(QStringLiteral("transfer"));
    m_transfer->setIcon(AppIcons::icon(AppIcons::phoneForwarded, Qt::white, 16));
    buttons->addWidget(cancel);
    buttons->addWidget(m_transfer);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_transfer, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumWidth(outDialogWidth);
    m_destination->setFocus();
}

// Reads the widgets at the moment of the call: " 1002 " with the box ticked gives "1002" and
// "attended", unticked gives "blind". A blank field gives an empty destination.
OutboundTransferChoice OutboundTransferDialog::choice() const
{
    return {m_destination->text().trimmed(), m_attended->isChecked() ? QStringLiteral("attended") : QStringLiteral("blind")};
}

// Follows the same pattern as DispositionSheet::pick(); choice() reads live widgets, so it must
// run after the null test and before the deletion.
QCoro::Task<std::optional<OutboundTransferChoice>> OutboundTransferDialog::ask(QWidget *parent)
{
    QPointer<OutboundTransferDialog> dialog = new OutboundTransferDialog(parent);
    dialog->open();
    const int result = co_await DialogResult(dialog.data());
    if (!dialog) {
        co_return std::nullopt;
    }
    std::optional<OutboundTransferChoice> choice;
    if (result == QDialog::Accepted) {
        choice = dialog->choice();
    }
    dialog->deleteLater();
    co_return choice;
}

OutboundReasonDialog::OutboundReasonDialog(
    const QString &title, const QString &message, const QString &confirmLabel, const QString &hint, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("outboundReasonDialog"));
    setWindowTitle(title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(10);
    column->addWidget(outTitle(title, this));
    auto *text = plainLabel({}, this);
    text->setText(message);
    text->setWordWrap(true);
    text->setProperty("tvRole", QStringLiteral("muted"));
    column->addWidget(text);
    m_reason = outField(hint, this);
    m_reason->setObjectName(QStringLiteral("reason"));
    column->addWidget(m_reason);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto *cancel = outButton(AppLocalizations::current().campCancel(), QStringLiteral("textButton"), this);
    m_confirm = outButton(confirmLabel, QStringLiteral("primary"), this);
    m_confirm->setObjectName(QStringLiteral("confirm"));
    // A widget's own style sheet wins over inherited rules, so the button keeps the "primary" role
    // but gets the danger colour as its background.
    m_confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; }").arg(AppColors::danger().name()));
    buttons->addWidget(cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumWidth(outDialogWidth);
    m_reason->setFocus();
}

// The strings are taken by value so that the coroutine frame owns them, whatever the caller does
// with its own. As the reason is optional, confirming with a blank field returns an empty string
// while cancelling returns no value; callers must test the optional, not the text.
QCoro::Task<std::optional<QString>> OutboundReasonDialog::ask(
    QString title, QString message, QString confirmLabel, QString hint, QWidget *parent)
{
    QPointer<OutboundReasonDialog> dialog = new OutboundReasonDialog(title, message, confirmLabel, hint, parent);
    dialog->open();
    const int result = co_await DialogResult(dialog.data());
    if (!dialog) {
        co_return std::nullopt;
    }
    std::optional<QString> reason;
    if (result == QDialog::Accepted) {
        reason = dialog->m_reason->text().trimmed();
    }
    dialog->deleteLater();
    co_return reason;
}

} // namespace tervanis
