/*
 * Shows the signed-in user's call-backs in a card and lets them cancel one or schedule another.
 * The card watches the session and myCallbacksProvider; refresh picks one page from their state
 * and rebuildRows redraws the rows. Cancelling and scheduling are coroutines that call the
 * repository and then invalidate myCallbacksProvider, so rows change through refresh and not by
 * direct edits. Scheduling opens ScheduleCallbackDialog, whose pickWhen runs a date step and then
 * a time step. Windows, dialogs and the container may go away while a coroutine waits, so weak
 * handles to them are tested after the wait.
 */
#include "features/contactcenter/my_callbacks_card.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "data/providers/call_providers.h"
#include "data/providers/repository_providers.h"
#include "domain/contracts/repositories.h"
#include "domain/entities/phone_callback.h"
#include "domain/entities/session.h"
#include "kit/async/fire_and_forget.h"
#include "shared/async_status.h"
#include "features/contactcenter/cc_widgets.h"
#include "services/session/auth_controller.h"
#include "shared/dialog_result.h"
#include "shared/plain_label.h"
#include "shared/progress_ring.h"
#include "shared/snack_bar.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int maxDaysAhead = 30;
// Minutes added to the current time for the first proposal of the time step: at 14:50 it offers
// 15:05.
constexpr int defaultLeadMinutes = 15;
constexpr int rowIcon = 18;
const QString viewPermission = QStringLiteral("callback:view");
// Matches one character that is not a digit, a plus or a space. QString::remove takes out each
// match, so "(55) 12-34" becomes "55 1234".
const QRegularExpression notDialable(QStringLiteral("[^0-9+ ]"));

QString callbackSubtitle(const PhoneCallback &callback)
{
    QString subtitle = callback.number + QStringLiteral(" · ") + callback.whenLabel();
    // A limit below 1 leaves the attempt part out. With attemptCount 1 and maxAttempts 3 the line
    // ends in "1/3".
    if (callback.maxAttempts >= 1) {
        subtitle += QStringLiteral(" · ") + AppLocalizations::current().cbAttempt()
            + QString::number(callback.attemptCount) + QLatin1Char('/') + QString::number(callback.maxAttempts);
    }
    return subtitle;
}

// Started from a row's button with nobody awaiting it, so a failure is caught here and shown as a
// snack bar. The row stays in place until a reloaded list without it reaches rebuildRows.
QCoro::Task<> cancelCallback(QPointer<QWidget> view, kit::ProviderContainer *container, QString id)
{
    // The window is looked up before the wait, because the message belongs to it and the card
    // itself may be gone by then.
    const QPointer<QWidget> host = view ? view->window() : nullptr;
    const QString failedText = AppLocalizations::current().cbCancelFailed();
    const kit::WeakContainer weak(*container);
    try {
        co_await container->read(callbackRepositoryProvider)->cancel(id);
    } catch (...) {
        if (host) {
            SnackBar::show(host, failedText);
        }
        co_return;
    }
    // Reached only when the repository call succeeded. The container may have been destroyed
    // during the wait, and then there is no list left to reload.
    if (auto *live = weak.get()) {
        live->invalidate(myCallbacksProvider);
    }
}

// No value means "as soon as possible", which has its own wording in place of a date.
QString whenText(const std::optional<QDateTime> &when)
{
    const auto &l10n = AppLocalizations::current();
    return l10n.cbWhen() + (when ? when->toString(QStringLiteral("dd/MM HH:mm")) : l10n.cbAsap());
}

// A small modal step of the date-then-time choice, with OK and Cancel.
QDialog *pickerDialog(QWidget *parent, const QString &title, QWidget *content, const QString &name)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    auto *column = new QVBoxLayout(dialog);
    // The callers create the content without a parent. Adding it to the layout makes the dialog
    // its owner, so deleting the dialog deletes the calendar or clock too.
    column->addWidget(content);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(AppLocalizations::current().cbPickOk());
    buttons->button(QDialogButtonBox::Cancel)->setText(AppLocalizations::current().cbCancel());
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    return dialog;
}

} // namespace

// Converts to UTC before formatting, which is what makes Qt append the "Z". A local 09:30 at UTC-6
// ends in "T15:30:00.000Z".
QString callbackScheduleText(const QDateTime &localTime)
{
    return localTime.toUTC().toString(Qt::ISODateWithMs);
}

MyCallbacksCard::MyCallbacksCard(QWidget *parent) : QFrame(parent), kit::Consumer(this)
{
    setObjectName(QStringLiteral("myCallbacksCard"));
    setProperty("tvRole", QStringLiteral("card"));
    const auto &l10n = AppLocalizations::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 12);
    column->setSpacing(6);
    auto *head = new QHBoxLayout();
    m_caption = plainLabel(l10n.cbCaption(), this);
    QFont captionFont = m_caption->font();
    captionFont.setPixelSize(11);
    captionFont.setWeight(QFont::Bold);
    m_caption->setFont(captionFont);
    m_caption->setProperty("tvRole", QStringLiteral("faint"));
    head->addWidget(m_caption, 1);
    m_new = new QPushButton(AppIcons::icon(AppIcons::add, AppColors::brand(), 16), l10n.cbNew(), this);
    m_new->setObjectName(QStringLiteral("newCallback"));
    m_new->setFlat(true);
    m_new->setCursor(Qt::PointingHandCursor);
    m_new->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 4px 6px; }")
                             .arg(AppColors::brand().name()));
    // Passing no number makes the dialog open with an empty number field and the focus in it.
    connect(m_new, &QPushButton::clicked, this,
        [this] { kit::fireAndForget(scheduleCallback(this, &widgetRef().container(), std::nullopt)); });
    head->addWidget(m_new);
    column->addLayout(head);

    m_pages = new QStackedWidget(this);
    auto *loading = new QWidget(m_pages);
    auto *loadingRow = new QHBoxLayout(loading);
    loadingRow->addWidget(new ProgressRing(16, loading), 0, Qt::AlignCenter);
    // The spinner must stay the first page added: refresh selects it by index 0, while the other
    // pages are selected by pointer.
    m_pages->addWidget(loading);
    m_failurePage = new QWidget(m_pages);
    auto *failureRow = new QHBoxLayout(m_failurePage);
    failureRow->setContentsMargins(0, 0, 0, 0);
    m_failure = plainLabel(QString(), m_failurePage);
    m_failure->setObjectName(QStringLiteral("callbacksFailure"));
    m_failure->setProperty("tvRole", QStringLiteral("muted"));
    m_failure->setWordWrap(true);
    failureRow->addWidget(m_failure, 1);
    m_retry = new QPushButton(AppIcons::icon(AppIcons::refresh, AppColors::brand(), 14), l10n.retry(), m_failurePage);
    m_retry->setObjectName(QStringLiteral("callbacksRetry"));
    m_retry->setFlat(true);
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; }").arg(AppColors::brand().name()));
    connect(m_retry, &QPushButton::clicked, this, [this] { widgetRef().invalidate(myCallbacksProvider); });
    failureRow->addWidget(m_retry);
    m_pages->addWidget(m_failurePage);
    m_empty = plainLabel(l10n.cbEmpty(), m_pages);
    m_empty->setObjectName(QStringLiteral("callbacksEmpty"));
    m_empty->setProperty("tvRole", QStringLiteral("muted"));
    m_pages->addWidget(m_empty);
    m_list = new QWidget(m_pages);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(2);
    m_pages->addWidget(m_list);
    column->addWidget(m_pages);

    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] {
        const auto &now = AppLocalizations::current();
        m_caption->setText(now.cbCaption());
        m_new->setText(now.cbNew());
        m_retry->setText(now.retry());
        m_empty->setText(now.cbEmpty());
        // The cancel button's tooltip is translated but is not part of the key. Without clearing
        // the key, an unchanged list would be skipped and keep the old language.
        m_rowsKey.clear();
        widgetRef().scheduleRefresh();
    });
    // Icons and link colours are drawn for the mode they were made in.
    connect(AppColors::notifier(), &AppColorsNotifier::modeChanged, this, [this] {
        const QString link = QStringLiteral("QPushButton { color: %1; border: none; padding: 4px 6px; }");
        m_new->setIcon(AppIcons::icon(AppIcons::add, AppColors::brand(), 16));
        m_new->setStyleSheet(link.arg(AppColors::brand().name()));
        m_retry->setIcon(AppIcons::icon(AppIcons::refresh, AppColors::brand(), 14));
        m_retry->setStyleSheet(link.arg(AppColors::brand().name()));
        // The key holds no colours either, so it is cleared to make the next refresh draw the row
        // icons again.
        m_rowsKey.clear();
        widgetRef().scheduleRefresh();
    });
    // Kept last because refresh uses the pages, labels and row layout created above, and those
    // pointers have no value before that.
    startWatching();
}

MyCallbacksCard::~MyCallbacksCard() = default;

// Picks the page in a fixed order: rows if there are any, then loading, then failure, then the
// empty text. A list that still has entries therefore stays on screen even while the state reports
// loading or an error.
void MyCallbacksCard::refresh(kit::WidgetRef &ref)
{
    const bool allowed = SessionRbac::can(ref.watch(sessionProvider), viewPermission);
    setVisible(allowed);
    // Returning here means the call-backs are not watched in this pass. The session was watched
    // first, so that a change of permission can bring the card back.
    if (!allowed) {
        return;
    }
    const auto callbacks = ref.watch(myCallbacksProvider);
    const QList<PhoneCallback> list = callbacks.valueOr({});
    if (list.isEmpty() && callbacks.isLoading()) {
        m_pages->setCurrentIndex(0);
        return;
    }
    if (list.isEmpty() && callbacks.hasError()) {
        m_failure->setText(AppLocalizations::failureMessage(failureKindOf(callbacks.error())));
        m_pages->setCurrentWidget(m_failurePage);
        return;
    }
    if (list.isEmpty()) {
        m_pages->setCurrentWidget(m_empty);
        return;
    }
    m_pages->setCurrentWidget(m_list);
    rebuildRows(list);
}

// Rebuilds all rows, but only when something they display has changed, so an equal list from a
// reload leaves the existing widgets alone.
void MyCallbacksCard::rebuildRows(const QList<PhoneCallback> &callbacks)
{
    QString key;
    for (const PhoneCallback &callback : callbacks) {
        // The separators keep neighbouring fields apart: "ab" with "c" and "a" with "bc" give
        // different keys. They also make the key of a non-empty list non-empty, so a cleared
        // m_rowsKey forces a rebuild.
        key += callback.id + QChar(0x1f) + callback.name + QChar(0x1f) + callbackSubtitle(callback) + QChar(0x1e);
    }
    if (key == m_rowsKey) {
        return;
    }
    m_rowsKey = key;
    // takeAt returns null once the layout is empty, which ends the loop. Deleting a layout item
    // does not delete its widget, so the widget is deleted separately.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const PhoneCallback &callback : callbacks) {
        auto *row = new QWidget(m_list);
        row->setObjectName(QStringLiteral("callbackRow-") + callback.id);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(10);
        auto *icon = new QLabel(AppIcons::glyph(AppIcons::call), row);
        icon->setFont(AppIcons::font(rowIcon));
        icon->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::brand().name()));
        line->addWidget(icon);
        auto *texts = new QVBoxLayout();
        texts->setSpacing(1);
        // Without a name the number becomes the title; it then also appears in the subtitle, which
        // starts with the number in either case.
        auto *title = plainLabel(callback.name.isEmpty() ? callback.number : callback.name, row);
        title->setObjectName(QStringLiteral("callbackTitle"));
        QFont titleFont = title->font();
        titleFont.setPixelSize(13);
        titleFont.setWeight(QFont::Medium);
        title->setFont(titleFont);
        texts->addWidget(title);
        auto *subtitle = plainLabel(callbackSubtitle(callback), row);
        subtitle->setObjectName(QStringLiteral("callbackSubtitle"));
        subtitle->setProperty("tvRole", QStringLiteral("muted"));
        texts->addWidget(subtitle);
        line->addLayout(texts, 1);
        auto *cancel = new QToolButton(row);
        cancel->setObjectName(QStringLiteral("cancelCallback"));
        cancel->setIcon(AppIcons::icon(AppIcons::close, AppColors::textMuted(), 16));
        cancel->setToolTip(AppLocalizations::current().cbCancel());
        cancel->setAutoRaise(true);
        cancel->setCursor(Qt::PointingHandCursor);
        // Copied for the click handler, because the loop's reference does not outlive this call.
        const QString id = callback.id;
        connect(cancel, &QToolButton::clicked, this,
            [this, id] { kit::fireAndForget(cancelCallback(this, &widgetRef().container(), id)); });
        line->addWidget(cancel);
        m_rows->addWidget(row);
    }
}

ScheduleCallbackDialog::ScheduleCallbackDialog(const QString &number, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("scheduleCallbackDialog"));
    const auto &l10n = AppLocalizations::current();
    setWindowTitle(l10n.cbDialogTitle());
    setMinimumWidth(380);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(8);
    auto *title = plainLabel(l10n.cbDialogTitle(), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    column->addWidget(title);

    column->addWidget(plainLabel(l10n.cbNumberLabel(), this));
    m_number = new QLineEdit(number, this);
    m_number->setObjectName(QStringLiteral("callbackNumber"));
    m_number->setPlaceholderText(QStringLiteral("55 1234 5678"));
    m_number->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // Filters what the user types or pastes. textEdited is not emitted by setText, so writing the
    // filtered text back does not call this handler again.
    connect(m_number, &QLineEdit::textEdited, this, [this](const QString &text) {
        QString kept = text;
        kept.remove(notDialable);
        if (kept != text) {
            // Moves the cursor back by the number of characters removed. Typing "a" after "55"
            // gives "55a" with the cursor at 3; one character goes, so it returns to 2.
            const int cursor = m_number->cursorPosition() - int(text.size() - kept.size());
            m_number->setText(kept);
            m_number->setCursorPosition(qMax(0, cursor));
        }
    });
    column->addWidget(m_number);
    column->addWidget(plainLabel(l10n.cbNameLabel(), this));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("callbackName"));
    m_name->setPlaceholderText(l10n.cbNameHint());
    column->addWidget(m_name);

    auto *whenLine = new QHBoxLayout();
    whenLine->setSpacing(4);
    m_whenRow = new QPushButton(AppIcons::icon(AppIcons::schedule, AppColors::textMuted(), 16), whenText(m_when), this);
    m_whenRow->setObjectName(QStringLiteral("callbackWhen"));
    m_whenRow->setProperty("tvRole", QStringLiteral("outlined"));
    m_whenRow->setStyleSheet(QStringLiteral("text-align: left; padding: 8px 10px;"));
    m_whenRow->setCursor(Qt::PointingHandCursor);
    connect(m_whenRow, &QPushButton::clicked, this, [this] { kit::fireAndForget(pickWhen()); });
    whenLine->addWidget(m_whenRow, 1);
    m_clearWhen = new QToolButton(this);
    m_clearWhen->setObjectName(QStringLiteral("clearCallbackWhen"));
    m_clearWhen->setIcon(AppIcons::icon(AppIcons::close, AppColors::textMuted(), 14));
    m_clearWhen->setAutoRaise(true);
    // Hidden at first because no time is chosen yet; from then on setWhen shows or hides it.
    m_clearWhen->setVisible(false);
    connect(m_clearWhen, &QToolButton::clicked, this, [this] { setWhen(std::nullopt); });
    whenLine->addWidget(m_clearWhen);
    column->addLayout(whenLine);

    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_cancel = new QPushButton(l10n.cbCancel(), this);
    m_cancel->setObjectName(QStringLiteral("callbackCancel"));
    m_cancel->setProperty("tvRole", QStringLiteral("outlined"));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    m_schedule = new QPushButton(l10n.cbSchedule(), this);
    m_schedule->setObjectName(QStringLiteral("callbackSchedule"));
    m_schedule->setProperty("tvRole", QStringLiteral("primary"));
    // Pressing Return in one of the text fields triggers this button.
    m_schedule->setDefault(true);
    connect(m_schedule, &QPushButton::clicked, this, &ScheduleCallbackDialog::submit);
    buttons->addWidget(m_schedule);
    column->addLayout(buttons);

    // Puts the focus on the first field that still needs input: the number, or the name when the
    // number was given.
    if (number.isEmpty()) {
        m_number->setFocus();
    } else {
        m_name->setFocus();
    }
}

ScheduleCallbackDialog *ScheduleCallbackDialog::openIn(QWidget *window)
{
    for (auto *dialog : window->findChildren<ScheduleCallbackDialog *>()) {
        // A closed dialog can remain a child of the window until its deferred deletion runs, so
        // hidden ones are passed over.
        if (dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// Trims both texts, and the number in the same way as submit checks it, so an accepted form has a
// number that is not blank.
CallbackForm ScheduleCallbackDialog::form() const
{
    return {m_number->text().trimmed(), m_name->text().trimmed(), m_when};
}

// The only place that writes m_when, which keeps the button text and the clear button in step with
// it.
void ScheduleCallbackDialog::setWhen(std::optional<QDateTime> when)
{
    m_when = std::move(when);
    m_whenRow->setText(whenText(m_when));
    m_clearWhen->setVisible(m_when.has_value());
}

void ScheduleCallbackDialog::submit()
{
    // The filter lets spaces through, so the text is trimmed before the test. A blank number
    // leaves the dialog open.
    if (m_number->text().trimmed().isEmpty()) {
        return;
    }
    accept();
}

// Runs the two steps one after the other and calls setWhen only after both were accepted, so no
// half-made choice is ever stored.
QCoro::Task<> ScheduleCallbackDialog::pickWhen()
{
    const auto &l10n = AppLocalizations::current();
    const QDateTime now = QDateTime::currentDateTime();
    // This dialog can be deleted while a step is open. The guard is a local of the coroutine, so
    // it can be tested without touching the members.
    QPointer<ScheduleCallbackDialog> self(this);

    auto *calendar = new QCalendarWidget();
    calendar->setObjectName(QStringLiteral("callbackCalendar"));
    calendar->setMinimumDate(now.addSecs(-60).date());
    // Widened to 64 bits before multiplying; 30 days come to 2,592,000 seconds, and only the
    // resulting date is used.
    calendar->setMaximumDate(now.addSecs(qint64(maxDaysAhead) * 24 * 3600).date());
    calendar->setSelectedDate(m_when ? m_when->date() : now.date());
    QDialog *dateStep = pickerDialog(this, l10n.cbPickDate(), calendar, QStringLiteral("callbackDatePicker"));
    QPointer<QCalendarWidget> calendarGuard(calendar);
    dateStep->open();
    QPointer<QDialog> dateGuard(dateStep);
    const int dateResult = co_await DialogResult(dateStep);
    // The pickers are children of this dialog and go with it. The step is therefore deleted here
    // only if its own guard still points to it.
    if (dateResult != QDialog::Accepted || !self || !calendarGuard) {
        if (dateGuard) {
            dateGuard->deleteLater();
        }
        co_return;
    }
    // Read while the calendar still exists, since the next line schedules its dialog for deletion.
    const QDate date = calendarGuard->selectedDate();
    dateGuard->deleteLater();

    // An earlier choice is offered again. Only the time of day is taken; the day comes from the
    // first step.
    const QTime initial = m_when ? m_when->time() : now.addSecs(qint64(defaultLeadMinutes) * 60).time();
    auto *clock = new QTimeEdit(QTime(initial.hour(), initial.minute()));
    clock->setObjectName(QStringLiteral("callbackTime"));
    clock->setDisplayFormat(QStringLiteral("HH:mm"));
    QDialog *timeStep = pickerDialog(this, l10n.cbPickTime(), clock, QStringLiteral("callbackTimePicker"));
    QPointer<QTimeEdit> clockGuard(clock);
    timeStep->open();
    QPointer<QDialog> timeGuard(timeStep);
    const int timeResult = co_await DialogResult(timeStep);
    if (timeResult != QDialog::Accepted || !self || !clockGuard) {
        if (timeGuard) {
            timeGuard->deleteLater();
        }
        co_return;
    }
    const QTime picked = clockGuard->time();
    timeGuard->deleteLater();
    // Seconds are set to zero, so the stored time matches the hours and minutes on display.
    setWhen(QDateTime(date, QTime(picked.hour(), picked.minute(), 0)));
}

// Checks the extension, opens the dialog, sends the form and reports the result. Texts and session
// are copied before the dialog opens, so the messages and the extension used are those of that
// moment.
QCoro::Task<> scheduleCallback(QWidget *context, kit::ProviderContainer *container, std::optional<QString> number)
{
    const QPointer<QWidget> host = context ? context->window() : nullptr;
    const auto &l10n = AppLocalizations::current();
    const QString doneText = l10n.cbScheduled();
    const QString failedText = l10n.cbCreateFailed();
    const kit::WeakContainer weak(*container);
    const std::optional<Session> session = container->read(sessionProvider);
    // A missing session and a session without an extension both end up as an empty string, so one
    // test covers the two cases.
    const QString ownExtension = session && session->extension ? session->extension->extension : QString();
    if (ownExtension.isEmpty()) {
        if (host) {
            SnackBar::show(host, l10n.cbNeedsExtension());
        }
        co_return;
    }
    if (!host) {
        co_return;
    }
    auto *dialog = new ScheduleCallbackDialog(number.value_or(QString()), host);
    QPointer<ScheduleCallbackDialog> guard(dialog);
    dialog->open();
    const int result = co_await DialogResult(dialog);
    // The dialog is a child of the window and disappears with it, leaving no form to read.
    if (!guard) {
        co_return;
    }
    // The form is copied out before the request is awaited, because the dialog may be deleted
    // during that wait.
    const CallbackForm form = guard->form();
    guard->deleteLater();
    if (result != QDialog::Accepted || !weak.get()) {
        co_return;
    }
    const QString callerIdName = session ? session->fullName : QString();
    // Stays empty when no time was chosen, and is passed to the repository that way.
    std::optional<QString> when;
    if (form.when) {
        when = callbackScheduleText(*form.when);
    }
    try {
        co_await weak.get()
            ->read(callbackRepositoryProvider)
            ->create(callerIdName, ownExtension, form.name, form.number, when);
    } catch (...) {
        if (host) {
            SnackBar::show(host, failedText);
        }
        co_return;
    }
    if (auto *live = weak.get()) {
        live->invalidate(myCallbacksProvider);
    }
    if (host) {
        SnackBar::show(host, doneText);
    }
}

} // namespace tervanis
