/*
 * Runs the follow-up actions of a recent call as coroutines that prompt, call a repository and
 * report the outcome in a snack bar. The pane or the provider container may go away during a wait,
 * so guards are taken before the first co_await and tested after the prompt. sendSms(),
 * addContact() and addNote() report on the window even if the pane closes during the repository
 * call, while dial() then stays silent.
 */
#include "features/recents/recent_call_actions.h"

#include "core/i18n/app_localizations.h"
#include "data/providers/repository_providers.h"
#include "domain/contracts/repositories.h"
#include "kit/reactive/reactive.h"
#include "services/telephony/call_controller.h"
#include "shared/dialog_result.h"
#include "shared/snack_bar.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace tervanis::recentactions {

namespace {

constexpr int promptWidth = 380;
constexpr int promptMaxLines = 4;

// The pane's window, taken before the first wait so that an outcome is still shown after the pane closed.
QPointer<QWidget> noticeHost(QWidget *view)
{
    return view ? QPointer<QWidget>(view->window()) : QPointer<QWidget>();
}

// Does nothing once the window is gone, so callers need no check of their own.
void notice(const QPointer<QWidget> &host, const QString &text)
{
    if (host) {
        SnackBar::show(host, text);
    }
}

// The prompt's answer when it should go on: given, not blank, and the pane still shown.
std::optional<QString> usable(const std::optional<QString> &answer, const QPointer<QWidget> &view)
{
    // Cancelling, a blank answer and a closed pane all give nullopt, on which the callers stop
    // without a notice.
    if (!answer || answer->trimmed().isEmpty() || !view) {
        return std::nullopt;
    }
    return answer->trimmed();
}

} // namespace

// Accepts an optional plus followed by digits alone: "+4420" matches, "44 20" and an empty text do
// not.
bool isNumberLike(const QString &name)
{
    static const QRegularExpression number(QStringLiteral("^\\+?\\d+$"));
    return number.match(name).hasMatch();
}

std::pair<QString, QString> splitName(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = text.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return {};
    }
    // The first word is the first name and the rest the last: "Ana  Maria Silva" gives "Ana" and
    // "Maria Silva". A single word leaves the last name empty.
    return {words.first(), words.mid(1).join(QLatin1Char(' '))};
}

// The texts are taken by value because the coroutine outlives the caller's full expression;
// references could dangle after the wait. Cancelling gives nullopt, while OK on an empty field
// gives an empty string.
QCoro::Task<std::optional<QString>> promptText(
    QWidget *parent, QString hint, QString title, QString initial, bool multiline)
{
    const auto &l10n = AppLocalizations::current();
    QPointer<QDialog> dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("promptText"));
    // The dialog deletes itself on closing, so neither it nor its fields may be read after the
    // wait.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setMinimumWidth(promptWidth);
    auto *column = new QVBoxLayout(dialog);
    QLineEdit *line = nullptr;
    QPlainTextEdit *area = nullptr;
    if (multiline) {
        area = new QPlainTextEdit(dialog);
        area->setObjectName(QStringLiteral("promptField"));
        area->setPlaceholderText(hint);
        area->setPlainText(initial);
        // Tab moves on to the buttons instead of typing a tab character.
        area->setTabChangesFocus(true);
        // Four lines plus 16 pixels: a line spacing of 17 gives 84.
        area->setFixedHeight(area->fontMetrics().lineSpacing() * promptMaxLines + 16);
        column->addWidget(area);
        area->setFocus();
    } else {
        line = new QLineEdit(dialog);
        line->setObjectName(QStringLiteral("promptField"));
        line->setPlaceholderText(hint);
        line->setText(initial);
        column->addWidget(line);
        line->setFocus();
    }
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *cancel = buttons->addButton(l10n.recentsPromptCancel(), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("promptCancel"));
    QPushButton *ok = buttons->addButton(l10n.recentsPromptOk(), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("promptOk"));
    ok->setProperty("tvRole", QStringLiteral("primary"));
    // In the single-line prompt Enter presses OK; in the text area Enter starts a new line.
    ok->setDefault(!multiline);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    // The text is read when the dialog closes, before it is deleted.
    auto text = std::make_shared<QString>();
    // The string is shared with the coroutine so that it outlives the dialog. Just one of line and
    // area is set, depending on multiline.
    QObject::connect(dialog, &QDialog::accepted, dialog, [line, area, text] {
        *text = line ? line->text() : area->toPlainText();
    });
    // open() returns at once, unlike exec(), so no nested event loop runs while the coroutine
    // waits.
    dialog->open();
    const int result = co_await DialogResult(dialog);
    if (result != QDialog::Accepted) {
        co_return std::nullopt;
    }
    co_return *text;
}

QCoro::Task<> sendSms(QWidget *view, kit::ProviderContainer *container, QString number)
{
    const QPointer<QWidget> pane(view);
    const QPointer<QWidget> host = noticeHost(view);
    // The container must not be null here. From now on only the weak handle is used, as the
    // container may be destroyed during the prompt.
    const kit::WeakContainer weak(*container);
    const auto &l10n = AppLocalizations::current();
    if (number.isEmpty()) {
        notice(host, l10n.recentsSmsNoNumber());
        co_return;
    }
    // Both outcome texts are fetched before the wait, so the notice needs no localisation lookup
    // afterwards.
    const QString sent = l10n.recentsSmsSent();
    const QString failed = l10n.recentsSmsFailed();
    const auto answer
        = usable(co_await promptText(view, l10n.recentsSmsHint(), l10n.recentsSmsTitle() + number, {}, true), pane);
    // Nothing waits between this check and the next get(), so the container cannot vanish in
    // between on this thread.
    if (!answer || !weak.get()) {
        co_return;
    }
    try {
        co_await weak.get()->read(smsRepositoryProvider)->send(*answer, number);
        notice(host, sent);
    } catch (...) {
        notice(host, failed);
    }
}

QCoro::Task<> addContact(QWidget *view, kit::ProviderContainer *container, QString number, QString name)
{
    const QPointer<QWidget> pane(view);
    const QPointer<QWidget> host = noticeHost(view);
    const kit::WeakContainer weak(*container);
    const auto &l10n = AppLocalizations::current();
    const QString added = l10n.recentsContactAdded();
    const QString failed = l10n.recentsContactFailed();
    // A caller known only by number has that number as name; the field then starts blank instead
    // of offering digits as a name.
    const QString initial = isNumberLike(name) ? QString() : name;
    const auto answer = usable(
        co_await promptText(view, l10n.recentsContactHint(), l10n.recentsAddContactValue(), initial, false), pane);
    if (!answer || !weak.get()) {
        co_return;
    }
    const auto [first, last] = splitName(*answer);
    try {
        co_await weak.get()->read(crmRepositoryProvider)->createContact(first, number, last);
        notice(host, added);
    } catch (...) {
        notice(host, failed);
    }
}

QCoro::Task<> addNote(QWidget *view, kit::ProviderContainer *container, QString number, QString name)
{
    const QPointer<QWidget> pane(view);
    const QPointer<QWidget> host = noticeHost(view);
    const kit::WeakContainer weak(*container);
    const auto &l10n = AppLocalizations::current();
    const QString saved = l10n.recentsNoteSaved();
    const QString noContact = l10n.recentsNoteNoContact();
    const QString failed = l10n.recentsNoteFailed();
    const auto answer
        = usable(co_await promptText(view, l10n.recentsNoteHint(), l10n.recentsNoteValue(), {}, true), pane);
    if (!answer || !weak.get()) {
        co_return;
    }
    // Fetched once, so the container is not needed again across the waits below.
    const auto crm = weak.get()->read(crmRepositoryProvider);
    try {
        QString contactId;
        if (!number.isEmpty()) {
            const auto brief = co_await crm->briefByPhone(number);
            // An empty id means no contact was found and leads to creating one.
            contactId = brief ? brief->id : QString();
        }
        if (contactId.isEmpty() && !number.isEmpty()) {
            // The contact is named after the number when the name is itself just digits.
            contactId = co_await crm->createContact(isNumberLike(name) ? number : name, number);
        }
        // Still empty when there was no number to search by or creation returned no id; a note
        // needs a contact to belong to.
        if (contactId.isEmpty()) {
            notice(host, noContact);
            co_return;
        }
        co_await crm->createNote(contactId, *answer);
        notice(host, saved);
    } catch (...) {
        // A failure in the lookup, the creation or the note ends here with the same message. A
        // contact already created stays.
        notice(host, failed);
    }
}

// Takes over the task and awaits it to its end. Success shows nothing here.
QCoro::Task<> dial(QWidget *view, QCoro::Task<> dialling)
{
    const QPointer<QWidget> pane(view);
    const QPointer<QWidget> host = noticeHost(view);
    std::exception_ptr error;
    try {
        co_await std::move(dialling);
    } catch (...) {
        // Keeps the exception alive beyond the handler, so that its text can be built after the
        // pane has been checked.
        error = std::current_exception();
    }
    if (!error || !pane) {
        co_return;
    }
    const auto &l10n = AppLocalizations::current();
    notice(host, l10n.recentsDialFailed() + dialErrorText(l10n, error));
}

} // namespace tervanis::recentactions
