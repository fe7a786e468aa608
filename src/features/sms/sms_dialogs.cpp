/*
 * Collects and sends text messages, to one number or to many, and lets a message be filled from a
 * template. The two send dialogs check their own fields, then pass a repository request to the
 * shared runSend(), which shows the busy state, waits, refreshes the lists and reports on the
 * parent window. Their message field opens the template sheet through pickSmsTemplate() and takes
 * the chosen text. Dialogs may close or be deleted while a coroutine waits, so code after each
 * wait checks guarded pointers before touching a widget. Constructors call makeButtonRow() before
 * anything that uses the Send button.
 */
#include "features/sms/sms_dialogs.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/providers/messaging_providers.h"
#include "data/providers/repository_providers.h"
#include "domain/contracts/repositories.h"
#include "features/sms/sms_text.h"
#include "kit/async/fire_and_forget.h"
#include "shared/async_view.h"
#include "shared/detail_widgets.h"
#include "shared/dialog_result.h"
#include "shared/progress_ring.h"
#include "shared/snack_bar.h"
#include "shared/state_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTextCursor>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int kComposeWidth = 380;
constexpr int kBulkWidth = 420;
constexpr int kSmsButtonIconPx = 16;
constexpr int kMessageLines = 4;
constexpr int kSheetMaxWidth = 640;
constexpr double kSheetMaxShare = 0.7;
// Shared by the delegate's sizeHint() and the sheet's place(), which works out the sheet's height
// from it; both must use the same figure.
constexpr int kTemplateRowHeight = 64;

// SmsTemplateSheet::refresh() writes these roles and SmsTemplateDelegate reads them. They start
// above Qt::UserRole, clear of Qt's own roles.
enum SmsTemplateRole { SmsTemplateNameRole = Qt::UserRole + 1, SmsTemplateContentRole, SmsTemplateCategoryRole };

// Drops every character a phone number cannot hold, as it is typed or pasted.
class SmsPhoneValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override
    {
        // The new cursor position is the number of characters kept from the part before the
        // cursor, so it must be measured before input is overwritten. Dropping characters after
        // the cursor does not move it.
        const QString before = smsPhoneDigits(input.left(pos));
        input = smsPhoneDigits(input);
        pos = int(before.size());
        // An empty field is acceptable too; send() is what refuses a missing number.
        return Acceptable;
    }
};

QLabel *smsFieldLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setProperty("tvRole", QStringLiteral("muted"));
    return label;
}

// Height that shows the given number of lines without scrolling. Four lines at a spacing of 16,
// with a frame of 1 and a document margin of 4, need 4 * 16 + 2 * (1 + 4) = 74 pixels.
int smsTextLinesHeight(const QPlainTextEdit *edit, int lines)
{
    return lines * edit->fontMetrics().lineSpacing() + 2 * (edit->frameWidth() + int(edit->document()->documentMargin()));
}

// Builds Send with the busy ring laid out inside it, at the left where the icon is drawn. Adding
// the ring to the button's layout also gives it its parent, since SmsSendDialog creates it without
// one.
QPushButton *smsSendButton(const QString &text, ProgressRing *ring)
{
    auto *button = new MiniButton(text, AppIcons::send, BtnKind::primary);
    button->setObjectName(QStringLiteral("send"));
    // Keeps QDialog from picking Send as the button that Enter presses.
    button->setAutoDefault(false);
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(10, 0, 0, 0);
    ring->setColour(Qt::white);
    ring->hide();
    layout->addWidget(ring, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return button;
}

// Swaps the icon for the ring and back, so the two are not drawn over each other, and locks both
// buttons while a request runs. The dialog can still be dismissed in other ways, such as Escape,
// which runSend() allows for.
void setSmsSendBusy(QPushButton *send, QPushButton *cancel, ProgressRing *ring, bool busy)
{
    send->setEnabled(!busy);
    cancel->setEnabled(!busy);
    send->setIcon(busy ? QIcon() : AppIcons::icon(AppIcons::send, Qt::white, kSmsButtonIconPx));
    ring->setVisible(busy);
}

QHBoxLayout *smsTitleRow(const QString &title, QWidget *owner)
{
    auto *row = new QHBoxLayout;
    auto *text = new QLabel(title, owner);
    text->setObjectName(QStringLiteral("dialogTitle"));
    text->setStyleSheet(QStringLiteral("QLabel { font-size: 17px; font-weight: 600; padding-bottom: 6px; }"));
    row->addWidget(text, 1);
    return row;
}

// A template row: its name, up to two lines of its text, and its category at the right.
class SmsTemplateDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        const QRect box = option.rect.adjusted(16, 8, -16, -8);
        if (option.state & QStyle::State_MouseOver) {
            painter->fillRect(option.rect, AppColors::surfaceSunken());
        }
        QFont nameFont = option.font;
        nameFont.setWeight(QFont::DemiBold);
        QFont small = option.font;
        // pixelSize() is -1 for a font sized in points, and 12 is used then. Otherwise the text is
        // one pixel smaller than the row's font, but at least 10: 14 gives 13, and 10 stays 10.
        small.setPixelSize(qMax(10, option.font.pixelSize() > 0 ? option.font.pixelSize() - 1 : 12));
        const QString category = index.data(SmsTemplateCategoryRole).toString();
        // The extra 12 pixels keep the category apart from the name. Without a category the name
        // and text get the full width.
        const int categoryWidth = category.isEmpty() ? 0 : QFontMetrics(small).horizontalAdvance(category) + 12;
        const QRect textBox = box.adjusted(0, 0, -categoryWidth, 0);
        painter->setFont(nameFont);
        painter->setPen(AppColors::text());
        const QFontMetrics nameMetrics(nameFont);
        painter->drawText(QRect(textBox.left(), textBox.top(), textBox.width(), nameMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            nameMetrics.elidedText(index.data(SmsTemplateNameRole).toString(), Qt::ElideRight, textBox.width()));
        // The text: two lines at most, the second cut with an ellipsis.
        painter->setFont(small);
        painter->setPen(AppColors::textMuted());
        const QFontMetrics smallMetrics(small);
        // simplified() turns line breaks and runs of spaces into single spaces, so the text can be
        // split into lines by width alone.
        const QString content = index.data(SmsTemplateContentRole).toString().simplified();
        // Grow the first line one character at a time until the next would overflow; cut ends as
        // the count of characters that fit.
        int cut = 0;
        while (cut < content.size() && smallMetrics.horizontalAdvance(content.left(cut + 1)) <= textBox.width()) {
            ++cut;
        }
        if (cut < content.size()) {
            // Break at a space when there is one. In "Hola buen dia" with 7 characters fitting,
            // the search back from index 7 finds the space at 4, giving "Hola" and "buen dia".
            // With 9 fitting, index 9 is itself a space, so "Hola buen" stays whole. A first word
            // wider than the row is split where it stops fitting.
            const qsizetype space = content.lastIndexOf(QLatin1Char(' '), cut);
            if (space > 0) {
                cut = int(space);
            }
        }
        const int top = textBox.top() + nameMetrics.height() + 2;
        painter->drawText(QRect(textBox.left(), top, textBox.width(), smallMetrics.height()), Qt::AlignLeft,
            content.left(cut).trimmed());
        // When everything fitted on the first line, mid(cut) is empty and this draws nothing.
        painter->drawText(QRect(textBox.left(), top + smallMetrics.height(), textBox.width(), smallMetrics.height()),
            Qt::AlignLeft, smallMetrics.elidedText(content.mid(cut).trimmed(), Qt::ElideRight, textBox.width()));
        if (!category.isEmpty()) {
            painter->setPen(AppColors::textFaint());
            // Still in the small font set above, which is the one categoryWidth was measured with.
            painter->drawText(QRect(box.right() - categoryWidth, box.top(), categoryWidth, nameMetrics.height()),
                Qt::AlignRight | Qt::AlignVCenter, category);
        }
        painter->setPen(AppColors::border());
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return QSize(option.rect.width(), kTemplateRowHeight);
    }
};

} // namespace

SmsMessageField::SmsMessageField(QWidget *parent) : QWidget(parent), m_edit(new QPlainTextEdit), m_template(new QToolButton)
{
    const AppLocalizations l10n = AppLocalizations::current();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_edit->setObjectName(QStringLiteral("message"));
    m_edit->setAccessibleName(l10n.smsMessage());
    m_edit->setPlaceholderText(l10n.smsMessage());
    m_edit->setTabChangesFocus(true);
    m_edit->setFixedHeight(smsTextLinesHeight(m_edit, kMessageLines));
    row->addWidget(m_edit, 1);
    m_template->setObjectName(QStringLiteral("template"));
    m_template->setAutoRaise(true);
    m_template->setIcon(AppIcons::icon(AppIcons::description, AppColors::brand(), 20));
    setControlText(m_template, l10n.smsTemplate());
    row->addWidget(m_template, 0, Qt::AlignTop);
    connect(m_edit, &QPlainTextEdit::textChanged, this, [this] { enforceLimit(); });
    // The click handler cannot wait for the sheet, so the coroutine is started and left to finish
    // by itself.
    connect(m_template, &QToolButton::clicked, this, [this] { kit::fireAndForget(pickTemplate()); });
}

QString SmsMessageField::text() const
{
    return m_edit->toPlainText();
}

void SmsMessageField::setText(const QString &text)
{
    // Replaces the whole message. textChanged fires inside this call, so enforceLimit() has
    // already applied the limit when the cursor moves to the end.
    m_edit->setPlainText(text);
    m_edit->moveCursor(QTextCursor::End);
}

// Runs after each edit and puts the text back within smsMaxCharacters, then records it in
// m_accepted as the text to return to when a later edit is refused. changed() is emitted once per
// edit, after any correction, so listeners see the final text.
void SmsMessageField::enforceLimit()
{
    // setPlainText() below fires textChanged again; without this check the correction would
    // re-enter itself.
    if (m_enforcing) {
        return;
    }
    const QString text = m_edit->toPlainText();
    if (smsCharacterCount(text) > smsMaxCharacters) {
        // A message already full refuses more; a longer paste or template is cut at the limit.
        const bool wasFull = smsCharacterCount(m_accepted) >= smsMaxCharacters;
        // Read before setPlainText(), which sends the cursor back to the start.
        const int position = m_edit->textCursor().position();
        const QString kept = wasFull ? m_accepted : smsLeftCharacters(text, smsMaxCharacters);
        m_enforcing = true;
        m_edit->setPlainText(kept);
        QTextCursor cursor = m_edit->textCursor();
        // A refused edit moves the cursor back by what was inserted: typing one letter into a full
        // message leaves position 11, size one too many, and so 10. The sizes are in QString
        // units, so an emoji of two units moves it back two. A cut paste puts the cursor at the
        // end of the kept text.
        cursor.setPosition(qBound(0, wasFull ? position - int(text.size() - kept.size()) : int(kept.size()),
            int(kept.size())));
        m_edit->setTextCursor(cursor);
        m_enforcing = false;
    }
    m_accepted = m_edit->toPlainText();
    emit changed();
}

QCoro::Task<> SmsMessageField::pickTemplate()
{
    // The field may be destroyed with its dialog while the sheet is open, so it is checked again
    // after the wait. A dismissed sheet leaves the message as it was.
    QPointer<SmsMessageField> self(this);
    const std::optional<SmsTemplate> chosen = co_await pickSmsTemplate(this);
    if (self && chosen) {
        setText(chosen->content);
    }
}

SmsSendDialog::SmsSendDialog(QWidget *parent)
    : QDialog(parent)
    , kit::Consumer(this)
    , m_ring(new ProgressRing(15))
{
}

// Creates m_cancel and m_send, which are null until then. Subclasses must call it in their
// constructor, before setSending() or any code that relabels Send.
QLayout *SmsSendDialog::makeButtonRow(const QString &sendText)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(AppLocalizations::current().smsCancel());
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setFlat(true);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_send = smsSendButton(sendText, m_ring);
    connect(m_send, &QPushButton::clicked, this, [this] { kit::fireAndForget(send()); });
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_send);
    return buttons;
}

void SmsSendDialog::setSending(bool sending)
{
    m_sending = sending;
    setSmsSendBusy(m_send, m_cancel, m_ring, sending);
}

// Accepting, rejecting and closing the dialog all end here, which makes it the one place to record
// that the dialog is finished.
void SmsSendDialog::done(int result)
{
    m_closed = true;
    QDialog::done(result);
}

// Waits for a request that the caller has already created and handles its outcome. The texts are
// taken by value because they must outlive the caller's temporaries across the wait.
QCoro::Task<> SmsSendDialog::runSend(QCoro::Task<> request, QString sentText, QString failedText)
{
    QPointer<SmsSendDialog> self(this);
    // Host and container are captured now, because the dialog they are reached through may be gone
    // when the request ends. Both are weak, so a pending send does not keep either alive.
    QPointer<QWidget> host = parentWidget() ? parentWidget()->window() : nullptr;
    const kit::WeakContainer weak(widgetRef().container());
    setSending(true);
    bool sent = false;
    try {
        co_await std::move(request);
        sent = true;
    } catch (...) {
        // Any exception counts as a failed send; it stops here and becomes the failure text.
        sent = false;
    }
    // Done even if the dialog was dismissed, since the message went out and the lists are out of
    // date either way.
    if (auto *live = weak.get(); sent && live) {
        live->invalidate(smsRecentProvider);
        live->invalidate(smsStatsProvider);
    }
    // Both checks are needed: deletion on close is deferred, so a dismissed dialog can still exist
    // for a while, and accepting it then would finish it twice. After a failure the dialog stays
    // open with its text, ready for another try.
    if (self && !self->m_closed) {
        if (sent) {
            accept();
        } else {
            setSending(false);
        }
    }
    // Without a parent window there is nowhere to show the outcome, and it passes silently.
    if (host) {
        SnackBar::show(host, sent ? sentText : failedText);
    }
}

SmsComposeDialog::SmsComposeDialog(QWidget *parent)
    : SmsSendDialog(parent)
    , m_phone(new QLineEdit)
    , m_message(new SmsMessageField)
    , m_counter(new QLabel)
{
    const AppLocalizations l10n = AppLocalizations::current();
    setObjectName(QStringLiteral("smsComposeDialog"));
    setWindowTitle(l10n.smsNew());
    setModal(true);
    setFixedWidth(kComposeWidth);
    auto *column = new QVBoxLayout(this);
    column->addLayout(smsTitleRow(l10n.smsNew(), this));
    column->addWidget(smsFieldLabel(l10n.smsPhone()));
    m_phone->setObjectName(QStringLiteral("phone"));
    m_phone->setAccessibleName(l10n.smsPhone());
    m_phone->setPlaceholderText(QStringLiteral("5215512345678"));
    m_phone->addAction(
        AppIcons::icon(AppIcons::phone, AppColors::textMuted(), kSmsButtonIconPx), QLineEdit::LeadingPosition);
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_phone->setValidator(new SmsPhoneValidator(m_phone));
    column->addWidget(m_phone);
    column->addSpacing(6);
    column->addWidget(smsFieldLabel(l10n.smsMessage()));
    column->addWidget(m_message);
    m_counter->setObjectName(QStringLiteral("counter"));
    m_counter->setProperty("tvRole", QStringLiteral("faint"));
    m_counter->setAlignment(Qt::AlignRight);
    column->addWidget(m_counter);
    connect(m_message, &SmsMessageField::changed, this, [this] { updateCounter(); });

    column->addLayout(makeButtonRow(l10n.smsSend()));
    updateCounter();
    startWatching();
    m_phone->setFocus();
}

void SmsComposeDialog::updateCounter()
{
    const int characters = smsCharacterCount(m_message->text());
    m_counter->setText(AppLocalizations::current().smsCounter(characters, smsSegmentCount(characters)));
}

QCoro::Task<> SmsComposeDialog::send()
{
    const QString phone = m_phone->text().trimmed();
    const QString message = m_message->text().trimmed();
    // isSending() stops a second request while one is pending. An empty field, or one with nothing
    // but spaces, ends the attempt without a message.
    if (phone.isEmpty() || message.isEmpty() || isSending()) {
        co_return;
    }
    const AppLocalizations l10n = AppLocalizations::current();
    // This local keeps the repository alive in the coroutine's frame until the awaited send has
    // finished.
    const std::shared_ptr<SmsRepository> repository = widgetRef().container().read(smsRepositoryProvider);
    QCoro::Task<> sending = runSend(repository->send(message, phone), l10n.smsSent(), l10n.smsSendFailed());
    co_await std::move(sending);
}

SmsBulkDialog::SmsBulkDialog(QWidget *parent)
    : SmsSendDialog(parent)
    , m_numbers(new QPlainTextEdit)
    , m_message(new SmsMessageField)
    , m_count(new QLabel)
{
    const AppLocalizations l10n = AppLocalizations::current();
    setObjectName(QStringLiteral("smsBulkDialog"));
    setWindowTitle(l10n.smsBulkSend());
    setModal(true);
    setFixedWidth(kBulkWidth);
    auto *column = new QVBoxLayout(this);
    column->addLayout(smsTitleRow(l10n.smsBulkSend(), this));
    column->addWidget(smsFieldLabel(l10n.smsRecipients()));
    m_numbers->setObjectName(QStringLiteral("numbers"));
    m_numbers->setAccessibleName(l10n.smsRecipients());
    m_numbers->setPlaceholderText(l10n.smsRecipientsHint());
    m_numbers->setTabChangesFocus(true);
    // The field can be between three and six lines high; longer lists scroll.
    m_numbers->setMinimumHeight(smsTextLinesHeight(m_numbers, 3));
    m_numbers->setMaximumHeight(smsTextLinesHeight(m_numbers, 6));
    column->addWidget(m_numbers);
    m_count->setObjectName(QStringLiteral("numberCount"));
    m_count->setProperty("tvRole", QStringLiteral("faint"));
    column->addWidget(m_count);
    column->addSpacing(6);
    column->addWidget(smsFieldLabel(l10n.smsMessage()));
    column->addWidget(m_message);
    // Filter first, so the count and the Send label are worked out from the cleaned text.
    connect(m_numbers, &QPlainTextEdit::textChanged, this, [this] {
        filterNumbers();
        updateCount();
    });

    column->addLayout(makeButtonRow(l10n.smsSend()));
    // Must follow makeButtonRow(), because updateCount() also sets the text of m_send.
    updateCount();
    startWatching();
    m_numbers->setFocus();
}

QStringList SmsBulkDialog::numbers() const
{
    return parseSmsNumbers(m_numbers->toPlainText());
}

// Removes what smsNumbersInput() does not accept, after typing and pasting alike. Text that is
// already acceptable returns early, which leaves the cursor and the undo history alone;
// setPlainText() would reset both.
void SmsBulkDialog::filterNumbers()
{
    if (m_filtering) {
        return;
    }
    const QString text = m_numbers->toPlainText();
    const QString filtered = smsNumbersInput(text);
    if (filtered == text) {
        return;
    }
    // Keep the cursor where it was, less the characters dropped before it.
    const int position = m_numbers->textCursor().position();
    // Filtering just the part before the cursor tells how many characters remain ahead of it. With
    // the cursor at 10 and two characters dropped before it, it goes to 8.
    const int kept = int(smsNumbersInput(text.left(position)).size());
    m_filtering = true;
    m_numbers->setPlainText(filtered);
    QTextCursor cursor = m_numbers->textCursor();
    cursor.setPosition(qBound(0, kept, int(filtered.size())));
    m_numbers->setTextCursor(cursor);
    m_filtering = false;
}

void SmsBulkDialog::updateCount()
{
    const AppLocalizations l10n = AppLocalizations::current();
    const qsizetype count = numbers().size();
    m_count->setText(l10n.smsNumberCount(count));
    m_send->setText(l10n.smsSendTo(count));
}

QCoro::Task<> SmsBulkDialog::send()
{
    const AppLocalizations l10n = AppLocalizations::current();
    const QStringList phones = numbers();
    const QString message = m_message->text().trimmed();
    // Unlike an empty message, an empty list of recipients is explained to the user, on the window
    // behind the dialog.
    if (phones.isEmpty()) {
        if (QWidget *host = parentWidget() ? parentWidget()->window() : nullptr) {
            SnackBar::show(host, l10n.smsAddNumber());
        }
        co_return;
    }
    if (message.isEmpty() || isSending()) {
        co_return;
    }
    const std::shared_ptr<SmsRepository> repository = widgetRef().container().read(smsRepositoryProvider);
    QCoro::Task<> sending
        = runSend(repository->sendBulk(message, phones), l10n.smsBulkQueued(phones.size()), l10n.smsBulkFailed());
    co_await std::move(sending);
}

SmsTemplateSheet::SmsTemplateSheet(QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
    , kit::Consumer(this)
    , m_async(new AsyncView(nullptr, this))
    , m_empty(new ListEmpty(AppIcons::description, QString()))
    , m_list(new QListWidget)
{
    const AppLocalizations l10n = AppLocalizations::current();
    setObjectName(QStringLiteral("smsTemplateSheet"));
    setWindowTitle(l10n.smsChooseTemplate());
    setModal(true);
    setAutoFillBackground(true);
    QPalette sheetPalette = palette();
    sheetPalette.setColor(QPalette::Window, AppColors::surface());
    setPalette(sheetPalette);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    auto *handle = new QFrame;
    handle->setFixedSize(36, 4);
    handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(AppColors::borderStrong().name()));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(16, 8, 16, 4);
    auto *icon = new QLabel(AppIcons::glyph(AppIcons::description));
    icon->setFont(AppIcons::font(20));
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::brand().name()));
    titleRow->addWidget(icon);
    auto *title = new QLabel(l10n.smsChooseTemplate());
    title->setStyleSheet(QStringLiteral("QLabel { font-size: 16px; font-weight: 600; }"));
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);

    m_list->setObjectName(QStringLiteral("templateList"));
    m_list->setItemDelegate(new SmsTemplateDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setUniformItemSizes(true);
    // Rows are added in the order of m_templates, so the row number is also the index there.
    // m_chosen has to be set before accept(), because pickSmsTemplate() reads it once the sheet
    // has closed.
    connect(m_list, &QListWidget::clicked, this, [this](const QModelIndex &index) {
        if (index.row() >= 0 && index.row() < m_templates.size()) {
            m_chosen = m_templates.at(index.row());
            accept();
        }
    });
    m_empty->setTitle(l10n.smsNoTemplates());
    auto *pages = new QStackedWidget;
    pages->addWidget(m_list);
    pages->addWidget(m_empty);
    m_async->setContent(pages);
    m_async->setKeepData(false);
    // Retrying invalidates the provider, so the templates are requested again.
    m_async->setRetry([this] { widgetRef().invalidate(smsTemplatesProvider); });
    column->addWidget(m_async, 1);
    // Comes last, because refresh() relies on the list already sitting in the stacked pages.
    startWatching();
}

// Maps the provider's state onto the view: loading and error just set a status and return, while
// data rebuilds the rows and picks the list or the empty page.
void SmsTemplateSheet::refresh(kit::WidgetRef &ref)
{
    const auto templates = ref.watch(smsTemplatesProvider);
    if (templates.isLoading()) {
        m_async->setStatus(AsyncStatus::loadingState());
        return;
    }
    if (templates.hasError()) {
        m_async->setStatus(AsyncStatus::error(failureKindOf(templates.error())));
        return;
    }
    m_templates = templates.value();
    m_list->clear();
    for (const SmsTemplate &item : std::as_const(m_templates)) {
        auto *row = new QListWidgetItem(m_list);
        row->setData(SmsTemplateNameRole, item.name);
        row->setData(SmsTemplateContentRole, item.content);
        row->setData(SmsTemplateCategoryRole, item.category);
        row->setData(Qt::AccessibleTextRole, item.name);
    }
    // QStackedWidget became the list's parent when the page was added, which is what makes this
    // cast valid. Wrapping the list in another widget would break it.
    auto *pages = static_cast<QStackedWidget *>(m_list->parentWidget());
    pages->setCurrentWidget(m_templates.isEmpty() ? static_cast<QWidget *>(m_empty) : m_list);
    m_async->setStatus(AsyncStatus::data());
    // The height depends on the number of rows, so it is worked out again when data arrives.
    place();
}

void SmsTemplateSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    place();
}

// Called on showing and on new data, since either can come first.
void SmsTemplateSheet::place()
{
    // Over the foot of the window, growing with its rows up to 70% of the window's height.
    // The main window, also when the sheet was opened from a dialog over it.
    const QWidget *window = parentWidget() ? parentWidget()->window() : nullptr;
    // From a compose dialog the first window found is that dialog; following parents from there
    // leads to the main window.
    while (window && window->parentWidget()) {
        window = window->parentWidget()->window();
    }
    if (!window) {
        return;
    }
    const int width = qMin(window->width(), kSheetMaxWidth);
    // An empty list, which is also the case before data arrives, gets the height of three rows,
    // leaving room for the loading, error or empty view: 96 + 3 * 64 = 288.
    const int rows = m_templates.isEmpty() ? 3 : int(m_templates.size());
    const int wanted = 96 + rows * kTemplateRowHeight;
    const int height = qMin(wanted, int(window->height() * kSheetMaxShare));
    // A top-level widget is placed in screen coordinates. In a window of 900 by 800 with ten rows,
    // width is 640 and height is min(736, 560) = 560, so the corner is at (130, 240) before
    // mapping.
    const QPoint topLeft = window->mapToGlobal(QPoint((window->width() - width) / 2, window->height() - height));
    setGeometry(QRect(topLeft, QSize(width, height)));
}

void showSmsCompose(QWidget *context)
{
    auto *dialog = new SmsComposeDialog(context ? context->window() : nullptr);
    // Nobody keeps the pointer, so the dialog has to delete itself when closed; open() returns
    // without waiting for it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void showSmsBulk(QWidget *context)
{
    auto *dialog = new SmsBulkDialog(context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// The sheet is not set to delete itself on close, because its choice is read afterwards; this
// coroutine deletes it instead.
QCoro::Task<std::optional<SmsTemplate>> pickSmsTemplate(QWidget *context)
{
    QPointer<SmsTemplateSheet> sheet = new SmsTemplateSheet(context ? context->window() : nullptr);
    sheet->open();
    const int result = co_await DialogResult(sheet.data());
    std::optional<SmsTemplate> chosen;
    // The sheet is a child of the window it opened over and may have been destroyed with it; the
    // result is then empty, as for a dismissal.
    if (sheet) {
        if (result == QDialog::Accepted) {
            chosen = sheet->chosen();
        }
        // Closing drops the sheet and, with it, the last watcher of the templates: the next opening reloads.
        // Resumed from the event loop, not from the sheet's own handlers, so it can go at once.
        delete sheet.data();
    }
    co_return chosen;
}

} // namespace tervanis
