/*
 * One dialog class serves two tasks, sending a first message to a number and creating a group,
 * with the kind deciding the texts, the meaning of the two input fields and the repository call.
 * Refresh fills the session picker from the watched provider, and the chosen session id is kept
 * apart from the picker so it survives a refill. Submit checks the input, locks the buttons, waits
 * for the repository and then either closes the dialog or unlocks it for another try. The
 * functions at the end create and open it.
 */
#include "features/chat/whatsapp_dialogs.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/providers/conversation_providers.h"
#include "data/providers/messaging_providers.h"
#include "data/providers/repository_providers.h"
#include "features/chat/conversation_text.h"
#include "kit/async/fire_and_forget.h"
#include "shared/plain_label.h"
#include "shared/progress_ring.h"
#include "shared/snack_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tervanis {

namespace {

const QColor whatsappGreen = QColor::fromRgba(0xFF25D366);

QLabel *label(const QString &text, QWidget *parent, const char *role = "muted")
{
    auto *l = plainLabel(text, parent);
    l->setWordWrap(true);
    l->setProperty("tvRole", QString::fromLatin1(role));
    return l;
}

} // namespace

// The two inputs change meaning with the kind: m_first is the phone number or the group name,
// m_second the message or the participants. The parent is also kept as the host for messages shown
// after the dialog has closed.
WhatsappDialog::WhatsappDialog(Kind kind, kit::ProviderContainer *container, QWidget *parent)
    : QDialog(parent)
    , kit::Consumer(this, container)
    , m_kind(kind)
    , m_host(parent)
    , m_sessions(new QComboBox(this))
    , m_sessionLabel(nullptr)
    , m_note(plainLabel({}, this))
    , m_spinner(new ProgressRing(16, this))
    , m_first(new QLineEdit(this))
    , m_second(new QPlainTextEdit(this))
    , m_submit(new QPushButton(this))
    , m_cancel(new QPushButton(this))
{
    const AppLocalizations &l10n = AppLocalizations::current();
    const bool message = kind == Kind::message;
    setFixedWidth(440);
    setWindowTitle(message ? l10n.convNewWhatsappMessage() : l10n.convNewWhatsappGroup());
    auto *column = new QVBoxLayout(this);
    column->setSpacing(8);
    auto *titleRow = new QHBoxLayout;
    auto *icon = new QLabel(AppIcons::glyph(message ? AppIcons::chat : AppIcons::groupAdd), this);
    icon->setFont(AppIcons::font(22));
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(whatsappGreen.name()));
    auto *title = new QLabel(windowTitle(), this);
    title->setFont(themeFont(16, QFont::DemiBold));
    titleRow->addWidget(icon);
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);

    m_sessionLabel = label(message ? l10n.convSendFrom() : l10n.convWhatsappNumber(), this);
    column->addWidget(m_sessionLabel);
    m_sessions->setPlaceholderText(l10n.convChooseSession());
    column->addWidget(m_sessions);
    m_note->setWordWrap(true);
    column->addWidget(m_note);
    column->addWidget(m_spinner, 0, Qt::AlignLeft);

    // Heights are counted in text lines plus 16 px: at a line spacing of 17, four lines give 84 px
    // and the three of the group form 67.
    const int line = m_second->fontMetrics().lineSpacing();
    if (message) {
        column->addWidget(label(l10n.convDestinationPhone(), this));
        m_first->setPlaceholderText(QStringLiteral("5215512345678"));
        // Only digits and plus signs can be typed, in any order and number; the length is checked
        // in submit().
        m_first->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9+]*")), m_first));
        m_first->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        column->addWidget(m_first);
        column->addWidget(label(l10n.convPhoneHelp(), this, "faint"));
        column->addWidget(label(l10n.convMessage(), this));
        m_second->setFixedHeight(line * 4 + 16);
        column->addWidget(m_second);
    } else {
        column->addWidget(label(l10n.convGroupName(), this));
        m_first->setPlaceholderText(l10n.convGroupNameHint());
        column->addWidget(m_first);
        column->addWidget(label(l10n.convParticipants(), this));
        m_second->setPlaceholderText(QStringLiteral("5215512345678, 5215587654321"));
        m_second->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        m_second->setFixedHeight(line * 3 + 16);
        column->addWidget(m_second);
        column->addWidget(label(l10n.convParticipantsHelp(), this, "faint"));
    }
    // Tab moves on to the next control instead of putting a tab character into the text.
    m_second->setTabChangesFocus(true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel->setText(l10n.convCancel());
    m_cancel->setProperty("tvRole", QStringLiteral("textButton"));
    m_submit->setProperty("tvRole", QStringLiteral("primary"));
    m_submit->setStyleSheet(QStringLiteral("QPushButton { background: %1; }").arg(whatsappGreen.name()));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_submit);
    column->addLayout(buttons);
    // Gives the submit button its first text and icon, which depend on the kind.
    setSending(false);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_submit, &QPushButton::clicked, this, [this] { kit::fireAndForget(submit()); });
    // activated is emitted for a user's choice only, so the setCurrentIndex() calls in refresh()
    // and chooseSession() do not come back here.
    connect(m_sessions, &QComboBox::activated, this,
        [this](int index) { chooseSession(m_sessions->itemData(index).toString()); });
    m_first->setFocus();
    startWatching();
}

// The id is stored even if the picker does not list it yet; refresh() selects it once it does.
void WhatsappDialog::chooseSession(const QString &id)
{
    m_session = id;
    const int index = m_sessions->findData(id);
    if (index >= 0) {
        m_sessions->setCurrentIndex(index);
    }
}

void WhatsappDialog::refresh(kit::WidgetRef &ref)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    const auto sessions = ref.watch(whatsappSessionsProvider);
    // The ring shows only while there is nothing to display; a reload that still has a value
    // leaves the list in place.
    m_spinner->setVisible(sessions.isLoading() && !sessions.hasValue());
    // Everything is hidden first, so each outcome below shows just its own widgets: an error note,
    // a note that no session is connected, or the picker.
    m_sessions->setVisible(false);
    m_sessionLabel->setVisible(false);
    m_note->setVisible(false);
    if (sessions.hasError()) {
        m_note->setText(l10n.convSessionsFailed());
        m_note->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::danger().name()));
        m_note->setVisible(true);
        return;
    }
    if (!sessions.hasValue()) {
        return;
    }
    // Sessions that are not connected are left out, so a list with only such sessions counts as
    // empty.
    QList<WhatsappSession> connected;
    for (const WhatsappSession &session : sessions.value()) {
        if (session.isConnected()) {
            connected.append(session);
        }
    }
    if (connected.isEmpty()) {
        m_note->setText(m_kind == Kind::message ? l10n.convNoSessionMessage() : l10n.convNoSessionGroup());
        m_note->setProperty("tvRole", QStringLiteral("muted"));
        m_note->setVisible(true);
        return;
    }
    // Clearing also drops the picker's selection, which is restored from m_session below.
    m_sessions->clear();
    for (const WhatsappSession &session : connected) {
        m_sessions->addItem(session.label(), session.id);
    }
    m_sessions->setVisible(true);
    m_sessionLabel->setVisible(true);
    // A single connected session is taken without asking. With two or more and no earlier choice,
    // index -1 leaves the placeholder showing and the user has to pick.
    if (!m_session && connected.size() == 1) {
        m_session = connected.first().id;
    }
    m_sessions->setCurrentIndex(m_session ? m_sessions->findData(*m_session) : -1);
}

// Both buttons are locked together during a send, and m_sending makes submit() refuse a second run
// as well.
void WhatsappDialog::setSending(bool sending)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    m_sending = sending;
    m_submit->setEnabled(!sending);
    m_cancel->setEnabled(!sending);
    if (m_kind == Kind::message) {
        m_submit->setText(sending ? l10n.convSending() : l10n.convSend());
        m_submit->setIcon(AppIcons::icon(AppIcons::send, Qt::white, 16));
    } else {
        m_submit->setText(sending ? l10n.convCreating() : l10n.convCreateGroup());
        m_submit->setIcon(AppIcons::icon(AppIcons::check, Qt::white, 16));
    }
}

void WhatsappDialog::notify(const QString &text)
{
    SnackBar::show(this, text);
}

// All input is read into locals first. They live in the coroutine's frame, so they stay valid
// through the wait even if the dialog is deleted meanwhile. Each failed check notifies and returns
// before anything is locked or sent.
QCoro::Task<> WhatsappDialog::submit()
{
    if (m_sending) {
        co_return;
    }
    const AppLocalizations l10n = AppLocalizations::current();
    const bool message = m_kind == Kind::message;
    const QString first = message ? cleanPhone(m_first->text()) : m_first->text().trimmed();
    const QString text = m_second->toPlainText().trimmed();
    const QStringList participants = message ? QStringList() : participantPhones(m_second->toPlainText());
    // Messages after the dialog has closed go to the window it was opened over.
    const QPointer<QWidget> host = m_host;
    if (!m_session) {
        notify(l10n.convChooseSession());
        co_return;
    }
    // Counts the characters left after cleaning: 7 are refused, 8 go on.
    if (message && first.size() < 8) {
        notify(l10n.convInvalidPhone());
        co_return;
    }
    if (message && text.isEmpty()) {
        notify(l10n.convEnterMessage());
        co_return;
    }
    if (!message && first.isEmpty()) {
        notify(l10n.convEnterGroupName());
        co_return;
    }
    if (!message && participants.isEmpty()) {
        notify(l10n.convAddParticipant());
        co_return;
    }
    // From here the dialog may disappear during the wait, so it is tracked by a guarded pointer
    // and the container by a weak one.
    QPointer<WhatsappDialog> self(this);
    const kit::WeakContainer container(widgetRef().container());
    const auto repository = widgetRef().read(whatsappRepositoryProvider);
    const QString session = *m_session;
    setSending(true);
    bool sent = false;
    try {
        if (message) {
            auto pending = repository->sendText(first, session, text);
            co_await std::move(pending);
        } else {
            auto pending = repository->createGroup(first, participants, session);
            co_await std::move(pending);
        }
        // Reached only if the awaited call did not throw; the empty handler below leaves the flag
        // false, and the failure is reported further down.
        sent = true;
    } catch (...) {
    }
    // Has to precede any use of a member. If the dialog was closed during the wait, the coroutine
    // ends here, with no message and no reload, whatever the result.
    if (!self || !self->isVisible()) {
        co_return;
    }
    if (!sent) {
        // The dialog stays open with its input untouched, so the user can try again.
        setSending(false);
        notify(message ? l10n.convWaSendFailed() : l10n.convGroupFailed());
        co_return;
    }
    // Closing sets off the deletion requested in openDialog(), so only locals are used after this.
    accept();
    const QString done = message ? l10n.convMessageSentTo() + first : l10n.convGroupCreated(first, participants.size());
    // Only a sent message reloads the conversation list and the waiting queue; creating a group
    // does not.
    if (auto *live = container.get(); message && live) {
        live->invalidate(conversationsProvider);
        live->invalidate(waitingQueueProvider);
    }
    // The host may have been destroyed during the wait, in which case the success message is
    // dropped.
    if (host) {
        SnackBar::show(host->window(), done);
    }
}

namespace {
// open() shows the dialog as window-modal and returns at once. The dialog deletes itself on close,
// so a caller that keeps the returned pointer should guard it.
WhatsappDialog *openDialog(WhatsappDialog::Kind kind, kit::ProviderContainer *container, QWidget *parent)
{
    auto *dialog = new WhatsappDialog(kind, container, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}
} // namespace

WhatsappDialog *showNewWhatsappMessageDialog(kit::ProviderContainer *container, QWidget *parent)
{
    return openDialog(WhatsappDialog::Kind::message, container, parent);
}

WhatsappDialog *showCreateWhatsappGroupDialog(kit::ProviderContainer *container, QWidget *parent)
{
    return openDialog(WhatsappDialog::Kind::group, container, parent);
}

} // namespace tervanis
