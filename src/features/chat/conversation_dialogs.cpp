/*
 * Builds the dialogs opened from a conversation and turns each into an awaitable question. An
 * ask() coroutine creates its dialog, opens it without blocking, waits for DialogResult, reads the
 * answer while the dialog still exists and then schedules its deletion. The dialog can be
 * destroyed during the wait, so a QPointer is checked before it is touched again. The dialogs that
 * show or change provider data also watch a container: loaded values rebuild their contents, and a
 * saved or deleted quick reply invalidates the provider so that the list is loaded again.
 */
#include "features/chat/conversation_dialogs.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "kit/async/fire_and_forget.h"
#include "shared/async_status.h"
#include "data/providers/call_providers.h"
#include "data/providers/conversation_providers.h"
#include "data/providers/repository_providers.h"
#include "domain/contracts/repositories.h"
#include "shared/dialog_result.h"
#include "shared/plain_label.h"
#include "shared/snack_bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int cannedRowHeight = 62;
// Width of the strip at the right of a row. The delegate draws the glyph in it and CannedSheet
// tests clicks against it, so both must use this one value.
constexpr int moreArea = 36;

// Adds a title line to the column and returns its label still empty, for the caller to fill. An
// icon of 0 leaves the glyph out, and the colour is then unused.
QLabel *titleRow(QWidget *parent, QVBoxLayout *column, char16_t icon, const QColor &colour)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    if (icon != 0) {
        auto *glyph = new QLabel(AppIcons::glyph(icon), parent);
        glyph->setFont(AppIcons::font(20));
        glyph->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
        row->addWidget(glyph);
    }
    auto *title = plainLabel({}, parent);
    title->setFont(themeFont(16, QFont::DemiBold));
    row->addWidget(title, 1);
    column->addLayout(row);
    return title;
}

QPushButton *button(const QString &text, const QString &role, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setProperty("tvRole", role);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The leading stretch takes the spare width, so buttons added afterwards line up at the right.
QHBoxLayout *buttonRow(QVBoxLayout *column)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    column->addLayout(row);
    return row;
}

QPlainTextEdit *textArea(const QString &hint, int lines, QWidget *parent)
{
    auto *field = new QPlainTextEdit(parent);
    field->setPlaceholderText(hint);
    // Tab moves on to the next control instead of inserting a tab character into the text.
    field->setTabChangesFocus(true);
    const int line = field->fontMetrics().lineSpacing();
    // Room for the given number of lines plus 16 pixels for frame and margins: with a line spacing
    // of 15, four lines give 76. Longer text scrolls.
    field->setFixedHeight(line * lines + 16);
    return field;
}

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = plainLabel(text, parent);
    label->setProperty("tvRole", QStringLiteral("muted"));
    return label;
}

// Title over a two-line cut of the content, and the "more" glyph at the right.
class CannedRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        // The text area stops short of the strip kept for the glyph, while the hover fill above
        // uses the whole row.
        const QRect r = option.rect.adjusted(14, 6, -moreArea, -6);
        if (option.state & QStyle::State_MouseOver) {
            p->fillRect(option.rect, AppColors::surfaceSunken());
        }
        const QFont titleFont = themeFont(13, QFont::DemiBold);
        const QFont bodyFont = themeFont(11.5);
        const int titleHeight = QFontMetrics(titleFont).height();
        p->setPen(AppColors::text());
        p->setFont(titleFont);
        p->drawText(QRect(r.left(), r.top(), r.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(titleFont).elidedText(index.data().toString(), Qt::ElideRight, r.width()));
        p->setPen(AppColors::textMuted());
        p->setFont(bodyFont);
        const QFontMetrics body(bodyFont);
        // simplified() turns line breaks and runs of blanks into single spaces, so the content can
        // be laid out as one running text.
        const QString content = index.data(CannedListModel::ContentRole).toString().simplified();
        // Two lines at most, the second cut with an ellipsis.
        QString first = content;
        QString second;
        // Finds the longest prefix that fits the width by dropping one character at a time from
        // the end. Empty content skips the loop and leaves both lines empty.
        int fit = content.size();
        while (fit > 0 && body.horizontalAdvance(content.left(fit)) > r.width()) {
            --fit;
        }
        if (fit < content.size()) {
            // Breaks at the last space inside the fitting prefix, or in mid-word when there is
            // none. If 14 characters of "Hello there friend" fit, the last space is at 11, so the
            // lines become "Hello there" and "friend".
            const qsizetype space = content.left(fit).lastIndexOf(QLatin1Char(' '));
            const qsizetype cut = space > 0 ? space : fit;
            first = content.left(cut);
            second = body.elidedText(content.mid(cut).trimmed(), Qt::ElideRight, r.width());
        }
        const int y = r.top() + titleHeight + 2;
        p->drawText(QRect(r.left(), y, r.width(), body.height()), Qt::AlignLeft | Qt::AlignVCenter, first);
        if (!second.isEmpty()) {
            p->drawText(QRect(r.left(), y + body.height(), r.width(), body.height()), Qt::AlignLeft | Qt::AlignVCenter,
                second);
        }
        p->setPen(AppColors::textMuted());
        p->setFont(AppIcons::font(20));
        p->drawText(QRect(option.rect.right() - moreArea, option.rect.top(), moreArea, option.rect.height()),
            Qt::AlignCenter, AppIcons::glyph(AppIcons::moreVert));
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // The same height for every row, which is what lets the list use uniform item sizes.
        return {option.rect.width(), cannedRowHeight};
    }
};

} // namespace

// ---- PromptTextDialog

PromptTextDialog::PromptTextDialog(const QString &title, const QString &hint, QWidget *parent)
    : QDialog(parent), m_field(nullptr), m_save(nullptr)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    setWindowTitle(title);
    auto *column = new QVBoxLayout(this);
    titleRow(this, column, 0, QColor())->setText(title);
    m_field = textArea(hint, 4, this);
    column->addWidget(m_field);
    auto *buttons = buttonRow(column);
    auto *cancel = button(l10n.convCancel(), QStringLiteral("textButton"), this);
    m_save = button(l10n.convSave(), QStringLiteral("primary"), this);
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumWidth(400);
    m_field->setFocus();
}

// The strings are taken by value so that the coroutine owns them. The other ask() methods follow
// the same steps as this one.
QCoro::Task<std::optional<QString>> PromptTextDialog::ask(QString title, QString hint, QWidget *parent)
{
    QPointer<PromptTextDialog> dialog = new PromptTextDialog(title, hint, parent);
    // The text is read after the dialog has closed, so closing must not delete it.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->open();
    const int result = co_await DialogResult(dialog.data());
    // The dialog goes when its parent window is destroyed during the wait; there is then nothing
    // to read, and the caller gets the same answer as for a cancel.
    if (!dialog) {
        co_return std::nullopt;
    }
    // Saving an empty field gives an empty string, which callers can tell apart from the nullopt
    // of a cancel. The text is not trimmed here.
    const std::optional<QString> answer
        = result == QDialog::Accepted ? std::optional<QString>(dialog->m_field->toPlainText()) : std::nullopt;
    // Deletion waits for the event loop, since this code may be running inside a signal that the
    // dialog itself is still emitting.
    dialog->deleteLater();
    co_return answer;
}

// ---- PriorityDialog

PriorityDialog::PriorityDialog(int current, QWidget *parent) : QDialog(parent)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    setWindowTitle(l10n.convPriority());
    auto *column = new QVBoxLayout(this);
    titleRow(this, column, 0, QColor())->setText(l10n.convPriority());
    // One row for each level from 1 to 5, with the current one marked. A current value outside
    // that range marks none.
    for (int level = 1; level <= 5; ++level) {
        const bool marked = level == current;
        auto *row = new QPushButton(AppIcons::icon(marked ? AppIcons::radioButtonChecked : AppIcons::radioButtonOff,
                                        marked ? AppColors::brand() : AppColors::textMuted(), 20),
            priorityLabel(l10n, level), this);
        row->setProperty("tvRole", QStringLiteral("textButton"));
        row->setProperty("marked", marked);
        row->setStyleSheet(QStringLiteral("text-align: left; padding: 8px 12px;"));
        row->setCursor(Qt::PointingHandCursor);
        // A click on a row is the whole answer, so there is no separate save button. The level is
        // captured by value because the loop variable is gone by the time of the click.
        connect(row, &QPushButton::clicked, this, [this, level] { choose(level); });
        column->addWidget(row);
        m_rows.append(row);
    }
    setMinimumWidth(300);
}

void PriorityDialog::choose(int level)
{
    // The level has to be stored before accept(), which ends the wait in ask() and lets it read
    // the answer.
    m_answer = level;
    accept();
}

QCoro::Task<std::optional<int>> PriorityDialog::ask(int current, QWidget *parent)
{
    QPointer<PriorityDialog> dialog = new PriorityDialog(current, parent);
    dialog->open();
    // The result code is not looked at: what counts is whether choose() stored a level.
    co_await DialogResult(dialog.data());
    if (!dialog) {
        co_return std::nullopt;
    }
    const std::optional<int> answer = dialog->answer();
    dialog->deleteLater();
    co_return answer;
}

// ---- TransferDialog

TransferDialog::TransferDialog(const QList<TransferAgent> &agents, const QList<TransferTeam> &teams, QWidget *parent)
    : QDialog(parent)
    , m_agents(agents)
    , m_teams(teams)
    , m_mode(agents.isEmpty() ? QStringLiteral("team") : QStringLiteral("agent"))
    , m_agentMode(new QToolButton(this))
    , m_teamMode(new QToolButton(this))
    , m_agentLabel(nullptr)
    , m_teamLabel(nullptr)
    , m_agentBox(new QComboBox(this))
    , m_teamBox(new QComboBox(this))
    , m_reason(nullptr)
    , m_transfer(nullptr)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    setWindowTitle(l10n.convTransferTitle());
    setFixedWidth(380);
    auto *column = new QVBoxLayout(this);
    titleRow(this, column, 0, QColor())->setText(l10n.convTransferTitle());

    auto *modes = new QHBoxLayout;
    for (auto [b, text, icon] : {std::tuple {m_agentMode, l10n.convAgent(), AppIcons::person},
             std::tuple {m_teamMode, l10n.convTeam(), AppIcons::group}}) {
        b->setText(text);
        b->setIcon(AppIcons::icon(icon, AppColors::textMuted(), 16));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setCheckable(true);
        // Checkable siblings with this flag act like radio buttons, so a click on the active mode
        // cannot switch it off.
        b->setAutoExclusive(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setCursor(Qt::PointingHandCursor);
        modes->addWidget(b);
    }
    column->addLayout(modes);
    // With one kind of destination there is nothing to switch, and the initial mode already points
    // to the kind that has entries. With neither, the mode is "team" and the transfer button ends
    // up disabled.
    const bool both = !agents.isEmpty() && !teams.isEmpty();
    m_agentMode->setVisible(both);
    m_teamMode->setVisible(both);

    m_agentLabel = fieldLabel(l10n.convDestinationAgent(), this);
    m_teamLabel = fieldLabel(l10n.convDestinationTeam(), this);
    for (const TransferAgent &agent : agents) {
        // The name is what the user sees; the id travels as item data, and choice() reads it from
        // there.
        m_agentBox->addItem(agent.name, agent.id);
    }
    for (const TransferTeam &team : teams) {
        m_teamBox->addItem(team.name, team.id);
    }
    // Keeps a long name from widening the box beyond the dialog's fixed width.
    m_agentBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_teamBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    column->addWidget(m_agentLabel);
    column->addWidget(m_agentBox);
    column->addWidget(m_teamLabel);
    column->addWidget(m_teamBox);
    column->addWidget(fieldLabel(l10n.convReasonOptional(), this));
    m_reason = textArea(QString(), 2, this);
    column->addWidget(m_reason);
    auto *buttons = buttonRow(column);
    auto *cancel = button(l10n.convCancel(), QStringLiteral("textButton"), this);
    m_transfer = button(l10n.convTransfer(), QStringLiteral("primary"), this);
    buttons->addWidget(cancel);
    buttons->addWidget(m_transfer);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_transfer, &QPushButton::clicked, this, &QDialog::accept);
    // Bound to clicked rather than toggled: update() calls setChecked, which emits toggled, and
    // that would lead straight back into setMode.
    connect(m_agentMode, &QToolButton::clicked, this, [this] { setMode(QStringLiteral("agent")); });
    connect(m_teamMode, &QToolButton::clicked, this, [this] { setMode(QStringLiteral("team")); });
    // Brings the controls in line with the initial mode; it needs the boxes filled and m_transfer
    // created.
    update();
}

void TransferDialog::setMode(const QString &mode)
{
    m_mode = mode;
    update();
}

// Makes buttons, labels and boxes follow m_mode. It hides QWidget::update(), so a plain update()
// call inside this class runs this and does not request a repaint. An empty box has the current
// index -1, which keeps the transfer button disabled.
void TransferDialog::update()
{
    const bool agent = m_mode == u"agent";
    m_agentMode->setChecked(agent);
    m_teamMode->setChecked(!agent);
    m_agentLabel->setVisible(agent);
    m_agentBox->setVisible(agent);
    m_teamLabel->setVisible(!agent);
    m_teamBox->setVisible(!agent);
    m_transfer->setEnabled(agent ? m_agentBox->currentIndex() >= 0 : m_teamBox->currentIndex() >= 0);
}

ConversationTransferChoice TransferDialog::choice() const
{
    const bool agent = m_mode == u"agent";
    // Both boxes keep their own selection while hidden, so the id must come from the one that
    // belongs to the mode. The reason may be empty.
    const QComboBox *box = agent ? m_agentBox : m_teamBox;
    return {m_reason->toPlainText().trimmed(), box->currentData().toString(), m_mode};
}

QCoro::Task<std::optional<ConversationTransferChoice>> TransferDialog::ask(
    QList<TransferAgent> agents, QList<TransferTeam> teams, QWidget *parent)
{
    QPointer<TransferDialog> dialog = new TransferDialog(agents, teams, parent);
    dialog->open();
    const int result = co_await DialogResult(dialog.data());
    if (!dialog) {
        co_return std::nullopt;
    }
    const std::optional<ConversationTransferChoice> answer
        = result == QDialog::Accepted ? std::optional<ConversationTransferChoice>(dialog->choice()) : std::nullopt;
    dialog->deleteLater();
    co_return answer;
}

// ---- CloseConversationDialog

CloseConversationDialog::CloseConversationDialog(kit::ProviderContainer *container, QWidget *parent)
    : QDialog(parent)
    , kit::Consumer(this, container)
    , m_chipBox(new QWidget(this))
    , m_notes(nullptr)
    , m_survey(new QCheckBox(this))
    , m_close(nullptr)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    setWindowTitle(l10n.convCloseTitle());
    setFixedWidth(460);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(10);
    titleRow(this, column, AppIcons::checkCircle, AppColors::brand())->setText(l10n.convCloseTitle());
    auto *heading = new QLabel(l10n.convCloseReason(), this);
    heading->setFont(themeFont(12.5, QFont::DemiBold));
    column->addWidget(heading);
    // A layout constructed with a widget installs itself there; refresh() fetches it back through
    // layout() and relies on it being a grid.
    new QGridLayout(m_chipBox);
    column->addWidget(m_chipBox);
    column->addWidget(fieldLabel(l10n.convCloseNotes(), this));
    m_notes = textArea(l10n.convCloseNotesHint(), 3, this);
    column->addWidget(m_notes);
    auto *surveyRow = new QHBoxLayout;
    auto *star = new QLabel(AppIcons::glyph(AppIcons::star), this);
    star->setFont(AppIcons::font(18));
    surveyRow->addWidget(m_survey);
    surveyRow->addWidget(star);
    auto *surveyTexts = new QVBoxLayout;
    auto *surveyTitle = new QLabel(l10n.convSendSurvey(), this);
    auto *surveyHelp = new QLabel(l10n.convSendSurveyHelp(), this);
    surveyHelp->setProperty("tvRole", QStringLiteral("muted"));
    surveyHelp->setWordWrap(true);
    surveyTexts->addWidget(surveyTitle);
    surveyTexts->addWidget(surveyHelp);
    surveyRow->addLayout(surveyTexts, 1);
    column->addLayout(surveyRow);
    auto *buttons = buttonRow(column);
    auto *cancel = button(l10n.convCancel(), QStringLiteral("textButton"), this);
    m_close = button(l10n.convCloseTitle(), QStringLiteral("primary"), this);
    m_close->setIcon(AppIcons::icon(AppIcons::check, Qt::white, 16));
    // Stays disabled until choose() receives a code, so the dialog cannot be accepted from this
    // button without a reason.
    m_close->setEnabled(false);
    buttons->addWidget(cancel);
    buttons->addWidget(m_close);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    // Comes last because a refresh fills the grid and ends in choose(), which uses m_close.
    startWatching();
}

void CloseConversationDialog::refresh(kit::WidgetRef &ref)
{
    const auto loaded = ref.watch(dispositionsProvider);
    QList<DispositionChoice> offered;
    // Loaded dispositions are used once they have arrived without error and are not empty. In the
    // other cases, a reload in progress included, the fallback list keeps the dialog usable.
    if (loaded.hasValue() && !loaded.isLoading() && !loaded.hasError() && !loaded.value().isEmpty()) {
        offered = loadedDispositions(loaded.value());
    } else {
        offered = fallbackDispositions(AppLocalizations::current());
    }
    // Compares code and label in order, and leaves the chips alone when nothing changed.
    // Rebuilding on every refresh would destroy buttons the user may be pressing or have focused.
    bool same = offered.size() == m_offered.size();
    for (qsizetype i = 0; same && i < offered.size(); ++i) {
        same = offered.at(i).code == m_offered.at(i).code && offered.at(i).label == m_offered.at(i).label;
    }
    if (same) {
        return;
    }
    m_offered = offered;
    // Deleted widgets leave their layout by themselves, but the list would keep dangling pointers,
    // so it is cleared right after.
    qDeleteAll(m_chips);
    m_chips.clear();
    auto *grid = static_cast<QGridLayout *>(m_chipBox->layout());
    grid->setSpacing(8);
    int i = 0;
    for (const DispositionChoice &d : std::as_const(m_offered)) {
        auto *chip = new QToolButton(m_chipBox);
        chip->setText(d.label);
        // The code and glyph are kept on the chip so that choose() can compare and recolour it
        // without going back to m_offered.
        chip->setProperty("code", d.code);
        chip->setProperty("iconGlyph", int(d.icon));
        chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The code is captured by value, since the entry it comes from goes away when m_offered is
        // replaced.
        connect(chip, &QToolButton::clicked, this, [this, code = d.code] { choose(code); });
        // Fills two columns row by row: the chip with i = 3 lands in row 1, column 1.
        grid->addWidget(chip, i / 2, i % 2);
        m_chips.append(chip);
        ++i;
    }
    // The new chips start unchecked and unstyled; this applies the earlier choice to them, or the
    // plain look when there is none yet.
    choose(m_chosen);
}

// Makes the given code the single selection and restyles all chips to match. A click on the
// selected chip first unchecks it in Qt, and setChecked here turns it on again, so a reason can be
// changed but not withdrawn.
void CloseConversationDialog::choose(const QString &code)
{
    m_chosen = code;
    for (QToolButton *chip : std::as_const(m_chips)) {
        const bool selected = !code.isEmpty() && chip->property("code").toString() == code;
        chip->setChecked(selected);
        chip->setIcon(AppIcons::icon(char16_t(chip->property("iconGlyph").toInt()),
            selected ? Qt::white : AppColors::textMuted(), 16));
        chip->setStyleSheet(selected ? QStringLiteral("QToolButton { background: %1; color: white; border-radius: 8px;"
                                                      " padding: 6px 10px; }")
                                           .arg(AppColors::brand().name())
                                     : QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 8px;"
                                                      " padding: 6px 10px; }")
                                           .arg(AppColors::border().name()));
    }
    m_close->setEnabled(!m_chosen.isEmpty());
}

CloseChoice CloseConversationDialog::choice() const
{
    // The notes are optional and may come back empty; the code cannot be empty when the close
    // button was used.
    return {m_chosen, m_notes->toPlainText().trimmed(), m_survey->isChecked()};
}

QCoro::Task<std::optional<CloseChoice>> CloseConversationDialog::ask(kit::ProviderContainer *container, QWidget *parent)
{
    QPointer<CloseConversationDialog> dialog = new CloseConversationDialog(container, parent);
    dialog->open();
    const int result = co_await DialogResult(dialog.data());
    if (!dialog) {
        co_return std::nullopt;
    }
    const std::optional<CloseChoice> answer
        = result == QDialog::Accepted ? std::optional<CloseChoice>(dialog->choice()) : std::nullopt;
    dialog->deleteLater();
    co_return answer;
}

// ---- CannedFormDialog

CannedFormDialog::CannedFormDialog(
    kit::ProviderContainer *container, std::optional<CannedResponse> response, QWidget *parent)
    : QDialog(parent)
    , kit::Consumer(this, container)
    , m_response(std::move(response))
    , m_title(new QLineEdit(this))
    , m_content(nullptr)
    , m_category(new QLineEdit(this))
    , m_save(nullptr)
    , m_cancel(nullptr)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    // A given response means editing it, none means creating a new one; save() makes the same
    // distinction.
    const QString title = m_response ? l10n.convEditReply() : l10n.convNewQuickReply();
    setWindowTitle(title);
    setFixedWidth(420);
    auto *column = new QVBoxLayout(this);
    titleRow(this, column, 0, QColor())->setText(title);
    column->addWidget(fieldLabel(l10n.convFieldTitle(), this));
    column->addWidget(m_title);
    column->addWidget(fieldLabel(l10n.convFieldContent(), this));
    m_content = textArea(QString(), 4, this);
    column->addWidget(m_content);
    column->addWidget(fieldLabel(l10n.convFieldCategory(), this));
    column->addWidget(m_category);
    m_title->setText(m_response ? m_response->title : QString());
    m_content->setPlainText(m_response ? m_response->content : QString());
    m_category->setText(m_response ? m_response->category : QStringLiteral("general"));
    auto *buttons = buttonRow(column);
    m_cancel = button(l10n.convCancel(), QStringLiteral("textButton"), this);
    m_save = button(l10n.convSave(), QStringLiteral("primary"), this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // save() is a coroutine and a click handler cannot await it, so it is started here and left to
    // finish on its own.
    connect(m_save, &QPushButton::clicked, this, [this] { kit::fireAndForget(save()); });
    m_title->setFocus();
    startWatching();
}

// Both buttons are locked while a request runs, so a second click cannot start another save.
void CannedFormDialog::setSaving(bool saving)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    m_save->setEnabled(!saving);
    m_cancel->setEnabled(!saving);
    m_save->setText(saving ? l10n.convSaving() : l10n.convSave());
}

QCoro::Task<> CannedFormDialog::save()
{
    // A copy, not a reference as elsewhere, because the failure text is still needed after the
    // wait, when the current language may have changed.
    const AppLocalizations l10n = AppLocalizations::current();
    const QString title = m_title->text().trimmed();
    const QString content = m_content->toPlainText().trimmed();
    // Fields holding only blanks count as empty after trimming. The dialog stays open with what
    // was typed.
    if (title.isEmpty() || content.isEmpty()) {
        SnackBar::show(this, l10n.convEnterTitleContent());
        co_return;
    }
    QString category = m_category->text().trimmed();
    if (category.isEmpty()) {
        category = QStringLiteral("general");
    }
    // The dialog can be destroyed while the request runs. This must be set up before the first
    // wait, as `this` may not be used afterwards until it has been checked.
    QPointer<CannedFormDialog> self(this);
    const auto repository = widgetRef().read(conversationRepositoryProvider);
    setSaving(true);
    // A failure of any kind is reduced to this flag, so that the dialog is touched in one place,
    // after the check that it still exists.
    bool saved = false;
    try {
        if (m_response) {
            auto pending = repository->updateCanned(m_response->id, title, content, category);
            co_await std::move(pending);
        } else {
            auto pending = repository->createCanned(title, content, category);
            co_await std::move(pending);
        }
        saved = true;
    } catch (...) {
    }
    if (!self) {
        co_return;
    }
    // Accepting ends the wait in ask() with true. After a failure the buttons come back and the
    // typed text stays, so the user can try again.
    if (saved) {
        accept();
    } else {
        setSaving(false);
        SnackBar::show(this, l10n.convSaveFailed());
    }
}

QCoro::Task<bool> CannedFormDialog::ask(
    kit::ProviderContainer *container, std::optional<CannedResponse> response, QWidget *parent)
{
    QPointer<CannedFormDialog> dialog = new CannedFormDialog(container, std::move(response), parent);
    dialog->open();
    const int result = co_await DialogResult(dialog.data());
    // The answer is the result code alone, so a dialog that is already gone only means there is
    // nothing left to delete.
    if (dialog) {
        dialog->deleteLater();
    }
    co_return result == QDialog::Accepted;
}

// ---- CannedSheet

int CannedListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows exist under the invalid root index, and a row has no children of its own.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CannedListModel::data(const QModelIndex &index, int role) const
{
    // Rejects indexes that are invalid, out of range or from another model, so the at() below
    // stays within bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const CannedResponse &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // A reply without a title shows its content in the title line; the delegate gets this
        // through the default role.
        return row.title.isEmpty() ? row.content : row.title;
    case ContentRole:
        return row.content;
    default:
        return {};
    }
}

void CannedListModel::setResponses(const QList<CannedResponse> &responses)
{
    // The rows must change between these two calls, so that attached views drop their old indexes
    // and read everything anew.
    beginResetModel();
    m_rows = responses;
    endResetModel();
}

CannedSheet::CannedSheet(kit::ProviderContainer *container, const QString &channel, QWidget *parent)
    : QDialog(parent)
    , kit::Consumer(this, container)
    , m_channel(channel)
    , m_model(new CannedListModel(this))
    , m_list(new QListView(this))
    , m_empty(plainLabel({}, this))
    , m_new(nullptr)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    setWindowTitle(l10n.convQuickReplies());
    resize(520, 420);
    auto *column = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    auto *title = new QLabel(l10n.convQuickReplies(), this);
    title->setFont(themeFont(15, QFont::DemiBold));
    head->addWidget(title, 1);
    m_new = button(l10n.convNew(), QStringLiteral("textButton"), this);
    m_new->setIcon(AppIcons::icon(AppIcons::add, AppColors::brand(), 16));
    head->addWidget(m_new);
    column->addLayout(head);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new CannedRowDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    column->addWidget(m_list, 1);
    m_empty->setText(l10n.convNoQuickReplies());
    m_empty->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setProperty("tvRole", QStringLiteral("muted"));
    column->addWidget(m_empty, 1);
    connect(m_new, &QPushButton::clicked, this, [this] { kit::fireAndForget(edit(std::nullopt)); });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        // The clicked signal carries an index but no position, so the cursor is asked where in the
        // row the click fell. In a viewport 500 pixels wide, x from 464 on opens the menu, and
        // anything left of it picks the reply.
        const QPoint at = m_list->viewport()->mapFromGlobal(QCursor::pos());
        if (at.x() >= m_list->viewport()->width() - moreArea) {
            openRowMenu(index.row(), m_list->viewport()->mapToGlobal(at));
        } else {
            pick(index.row());
        }
    });
    // Started after the model, list and empty label are in place, since refresh() writes to all
    // three.
    startWatching();
}

void CannedSheet::refresh(kit::WidgetRef &ref)
{
    const QList<CannedResponse> all = loadedOrEmpty(ref.watch(cannedResponsesProvider));
    QList<CannedResponse> shown;
    for (const CannedResponse &response : all) {
        if (response.appliesTo(m_channel)) {
            shown.append(response);
        }
    }
    // When no reply applies to this channel, all of them are offered instead, so the empty message
    // appears only when there are no loaded replies at all.
    if (shown.isEmpty()) {
        shown = all;
    }
    m_model->setResponses(shown);
    m_list->setVisible(!shown.isEmpty());
    m_empty->setVisible(shown.isEmpty());
}

void CannedSheet::pick(int row)
{
    // The row comes from a view index, and a refresh may have shortened the list, so it is checked
    // before at().
    if (row < 0 || row >= m_model->rowCount()) {
        return;
    }
    // Stored before accept() for the same reason as in PriorityDialog: ask() reads it once the
    // wait ends.
    m_answer = m_model->responses().at(row);
    accept();
}

void CannedSheet::openRowMenu(int row, const QPoint &at)
{
    if (row < 0 || row >= m_model->rowCount()) {
        return;
    }
    // A copy, because a refresh can replace the model's rows while the menu is open. The actions
    // then still refer to the reply that was clicked, not to whatever now stands in that row.
    const CannedResponse response = m_model->responses().at(row);
    const AppLocalizations &l10n = AppLocalizations::current();
    auto *menu = new QMenu(this);
    // popup() returns at once, so the menu has to outlive this method and deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(AppIcons::icon(AppIcons::edit, AppColors::textMuted(), 17), l10n.convEdit(), this,
        [this, response] { kit::fireAndForget(edit(response)); });
    menu->addAction(AppIcons::icon(AppIcons::trash, AppColors::textMuted(), 17), l10n.convDelete(), this,
        [this, response] { kit::fireAndForget(remove(response)); });
    menu->popup(at);
}

// Opens the form for a new reply when none is given, or for changing the given one, and has the
// list reloaded after a save.
QCoro::Task<> CannedSheet::edit(std::optional<CannedResponse> response)
{
    QPointer<CannedSheet> self(this);
    kit::ProviderContainer *container = &widgetRef().container();
    // The container may be gone by the time the form is answered. The raw pointer serves only to
    // open the form; after the wait the weak handle is asked instead.
    const kit::WeakContainer weak(*container);
    auto asking = CannedFormDialog::ask(container, std::move(response), this);
    const bool saved = co_await std::move(asking);
    if (auto *live = weak.get(); saved && live) {
        // Marks the cached replies as outdated; the sheet watches this provider, so its refresh()
        // receives the new list.
        live->invalidate(cannedResponsesProvider);
    }
}

QCoro::Task<> CannedSheet::remove(CannedResponse response)
{
    const kit::WeakContainer container(widgetRef().container());
    // Fetched before the wait, after which nothing here touches the sheet, so the delete can
    // finish even if the sheet has been closed meanwhile.
    const auto repository = widgetRef().read(conversationRepositoryProvider);
    try {
        auto pending = repository->deleteCanned(response.id);
        co_await std::move(pending);
        if (auto *live = container.get()) {
            live->invalidate(cannedResponsesProvider);
        }
    } catch (...) {
        // A failed delete leaves the list as it was, without a message.
    }
}

QCoro::Task<std::optional<CannedResponse>> CannedSheet::ask(
    kit::ProviderContainer *container, QString channel, QWidget *parent)
{
    QPointer<CannedSheet> sheet = new CannedSheet(container, channel, parent);
    sheet->open();
    // As in PriorityDialog, the result code is ignored: closing the sheet without a pick leaves no
    // stored answer.
    co_await DialogResult(sheet.data());
    if (!sheet) {
        co_return std::nullopt;
    }
    const std::optional<CannedResponse> answer = sheet->answer();
    sheet->deleteLater();
    co_return answer;
}

} // namespace tervanis
