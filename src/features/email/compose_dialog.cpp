/*
 * Builds the mail composer and its signature editor, and takes a message from the typed fields to
 * the repository. The constructor lays out the form, then starts watching the accounts and loading
 * the stored signature; refresh() turns the account list into the sender row. send() checks
 * sender, recipient and subject in that order, copies the content, and closes the dialog on
 * success. Loading, picking, signature editing and sending are coroutines, so the dialog can be
 * closed or destroyed while they wait. They check for that with guarded pointers and m_closed,
 * which done() sets.
 */
#include "features/email/compose_dialog.h"

#include "core/i18n/app_localizations.h"
#include "core/network/app_failure.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "data/local/email_signature_store.h"
#include "data/providers/messaging_providers.h"
#include "data/providers/repository_providers.h"
#include "domain/contracts/repositories.h"
#include "kit/async/fire_and_forget.h"
#include "shared/plain_label.h"
#include "shared/snack_bar.h"
#include "features/email/attachment_picker.h"
#include "shared/dialog_result.h"
#include "features/email/email_editor.h"
#include "features/email/email_html_writer.h"
#include "shared/flow_layout.h"
#include "shared/progress_ring.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

// Ends in the conventional "-- " line, trailing space included, by which mail programs recognise a
// signature.
const QString kSignatureSeparator = QStringLiteral("\n\n-- \n");
constexpr int kTitleIconPx = 22;
constexpr int kButtonIconPx = 16;
constexpr int kChipSpacing = 8;
constexpr int kSignatureFieldWidth = 460;

QString withoutTrailingBlanks(QString text)
{
    // Drops line breaks and spaces from the end alone: "Jan\n \n" becomes "Jan". A text of nothing
    // but blanks becomes empty, which appendSignature() treats as no signature.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace()) {
        --end;
    }
    text.truncate(end);
    return text;
}

QString colourCss(const QColor &colour)
{
    return colour.name(QColor::HexArgb);
}

QLabel *iconLabel(char16_t glyph, const QColor &colour, int pixelSize, QWidget *parent)
{
    auto *label = new QLabel(AppIcons::glyph(glyph), parent);
    label->setFont(AppIcons::font(pixelSize));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colourCss(colour)));
    return label;
}

// A caption over a one-line field with a hint.
QLineEdit *addField(QVBoxLayout *column, const QString &caption, const QString &hint, const QString &name,
    const QString &text, bool addresses)
{
    auto *label = new QLabel(caption);
    label->setProperty("tvRole", QStringLiteral("muted"));
    auto *field = new QLineEdit(text);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    field->setAccessibleName(caption);
    if (addresses) {
        field->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    }
    label->setBuddy(field);
    column->addWidget(label);
    column->addWidget(field);
    column->addSpacing(4);
    return field;
}

} // namespace

void showEmailNotice(QWidget *anchor, const QString &text)
{
    // For a dialog, the parent's window is the window behind it, so the notice goes there; for a
    // child widget it is the window the child sits in. An anchor without a parent uses its own
    // window.
    QWidget *host = anchor->parentWidget() ? anchor->parentWidget()->window() : anchor->window();
    SnackBar::show(host, text);
}

QSize ComposeDialog::contentSizeFor(const QSize &window)
{
    // Takes 120 by 200 pixels off the window, within fixed limits. A 1280 x 800 window gives 760 x
    // 600: the width of 1160 is cut to 760 and the height of 600 is kept. A 500 x 500 window gives
    // 480 x 420, since the lower limits win.
    return QSize(qBound(480, window.width() - 120, 760), qBound(420, window.height() - 200, 720));
}

// Widgets made without a parent get one once their layout is attached to a widget, so a widget
// left out of the layouts would have no owner.
ComposeDialog::ComposeDialog(const ComposeSeed &seed, QWidget *parent)
    : QDialog(parent)
    , kit::Consumer(this)
    , m_editor(new EmailEditor)
    , m_sender(new QComboBox)
    , m_senderRow(new QWidget)
    , m_senderMessage(plainLabel())
    , m_senderRing(new ProgressRing(18))
    , m_summary(new QLabel)
    , m_chips(new QWidget)
    , m_sendRing(new ProgressRing(15))
{
    const AppLocalizations l10n = AppLocalizations::current();
    setObjectName(QStringLiteral("composeDialog"));
    setWindowTitle(l10n.emailNewTitle());
    setModal(true);

    auto *outer = new QVBoxLayout(this);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(iconLabel(AppIcons::editNote, AppColors::brand(), kTitleIconPx, this));
    auto *title = new QLabel(l10n.emailNewTitle(), this);
    title->setProperty("tvRole", QStringLiteral("title"));
    titleRow->addWidget(title, 1);
    outer->addLayout(titleRow);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(4);

    // Sender: a spinner, a message, or the drop-down of the usable accounts.
    column->addWidget(m_senderRing);
    m_senderMessage->setObjectName(QStringLiteral("senderMessage"));
    m_senderMessage->setWordWrap(true);
    column->addWidget(m_senderMessage);
    auto *senderLayout = new QVBoxLayout(m_senderRow);
    senderLayout->setContentsMargins(0, 0, 0, 0);
    auto *fromLabel = new QLabel(l10n.emailFromLabel());
    fromLabel->setProperty("tvRole", QStringLiteral("muted"));
    senderLayout->addWidget(fromLabel);
    auto *fromLine = new QHBoxLayout;
    fromLine->addWidget(iconLabel(AppIcons::alternateEmail, AppColors::textMuted(), kButtonIconPx, m_senderRow));
    m_sender->setObjectName(QStringLiteral("sender"));
    m_sender->setAccessibleName(l10n.emailFromLabel());
    m_sender->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_sender->setMinimumContentsLength(10);
    fromLine->addWidget(m_sender, 1);
    senderLayout->addLayout(fromLine);
    column->addWidget(m_senderRow);
    // activated fires for the user's choice alone, so the clear() and setCurrentIndex() calls in
    // refresh() do not overwrite m_accountId.
    connect(m_sender, &QComboBox::activated, this, [this](int index) {
        m_accountId = m_sender->itemData(index).toString();
    });
    column->addSpacing(4);

    m_to = addField(column, l10n.emailToLabel(), l10n.emailRecipientsHint(), QStringLiteral("to"), seed.to, true);
    m_cc = addField(column, l10n.emailCcLabel(), l10n.emailRecipientsHint(), QStringLiteral("cc"), seed.cc, true);
    m_bcc = addField(column, l10n.emailBccLabel(), l10n.emailBccHint(), QStringLiteral("bcc"), QString(), true);
    m_subject = addField(
        column, l10n.emailSubjectLabel(), QString(), QStringLiteral("subject"), seed.subject, false);

    auto *caption = new QLabel(l10n.emailMessageCaption());
    caption->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12.5px; font-weight: 500;").arg(colourCss(AppColors::textMuted())));
    column->addWidget(caption);
    column->addWidget(m_editor);
    if (!seed.body.isEmpty()) {
        QTextCursor(m_editor->document()).insertText(seed.body);
    }
    // Keeps Undo from taking the seeded text away. appendSignature() clears the stacks once more
    // after adding its own text.
    m_editor->edit()->document()->clearUndoRedoStacks();

    auto *actions = new QHBoxLayout;
    m_attach
        = new QPushButton(AppIcons::icon(AppIcons::attachFile, AppColors::text(), kButtonIconPx), l10n.emailAttach());
    m_attach->setObjectName(QStringLiteral("attach"));
    m_attach->setProperty("tvVariant", QStringLiteral("outlined"));
    connect(m_attach, &QPushButton::clicked, this, [this] { kit::fireAndForget(pickAttachments()); });
    m_signature = new QPushButton(
        AppIcons::icon(AppIcons::edit, AppColors::brand(), kButtonIconPx), l10n.emailSignatureButton());
    m_signature->setObjectName(QStringLiteral("signature"));
    m_signature->setFlat(true);
    connect(m_signature, &QPushButton::clicked, this, [this] { kit::fireAndForget(editSignature()); });
    m_summary->setObjectName(QStringLiteral("attachmentSummary"));
    m_summary->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colourCss(AppColors::textMuted())));
    actions->addWidget(m_attach);
    actions->addWidget(m_signature);
    actions->addStretch(1);
    actions->addWidget(m_summary);
    column->addLayout(actions);

    // The layout has to be installed before rebuildAttachments() runs below, because that method
    // fetches it through m_chips->layout().
    new FlowLayout(m_chips, kChipSpacing);
    column->addWidget(m_chips);
    column->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QWidget *over = parent ? parent->window() : nullptr;
    const QSize window = over ? over->size()
        : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableSize() : QSize(1280, 800));
    scroll->setFixedSize(contentSizeFor(window));
    outer->addWidget(scroll);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(l10n.emailCancel());
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setFlat(true);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_send = new QPushButton(AppIcons::icon(AppIcons::send, AppColors::onPrimary(), kButtonIconPx), l10n.emailSend());
    m_send->setObjectName(QStringLiteral("send"));
    m_send->setProperty("tvVariant", QStringLiteral("filled"));
    // With auto-default off, Return in a text field does not press Send.
    m_send->setAutoDefault(false);
    auto *sendLayout = new QHBoxLayout(m_send);
    sendLayout->setContentsMargins(10, 0, 0, 0);
    m_sendRing->setColour(Qt::white);
    m_sendRing->hide();
    sendLayout->addWidget(m_sendRing, 0, Qt::AlignVCenter);
    sendLayout->addStretch(1);
    connect(m_send, &QPushButton::clicked, this, [this] {
        // Reads the accounts at the moment of the click. Without a value, or with an error, send()
        // gets an empty list, finds no sender and asks for one.
        const auto servers = widgetRef().read(emailServersProvider);
        kit::fireAndForget(send(servers.hasValue() && !servers.hasError() ? servers.value() : QList<EmailServer>()));
    });
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_send);
    outer->addLayout(buttons);

    rebuildAttachments();
    startWatching();
    kit::fireAndForget(appendSignature());
}

void ComposeDialog::refresh(kit::WidgetRef &ref)
{
    const AppLocalizations l10n = AppLocalizations::current();
    const auto servers = ref.watch(emailServersProvider);
    // Counts as loading just while there is neither a value nor an error, so a reload with a value
    // at hand keeps the drop-down in place instead of showing the spinner.
    const bool loading = servers.isLoading() && !servers.hasValue() && !servers.hasError();
    m_senderRing->setVisible(loading);
    if (loading) {
        m_senderMessage->hide();
        m_senderRow->hide();
        return;
    }
    if (servers.hasError() || !servers.hasValue()) {
        m_senderMessage->setText(l10n.emailAccountsFailed());
        m_senderMessage->setStyleSheet(QStringLiteral("color: %1;").arg(colourCss(AppColors::danger())));
        m_senderMessage->show();
        m_senderRow->hide();
        return;
    }
    m_accounts.clear();
    for (const EmailServer &server : servers.value()) {
        if (!server.fromEmail.isEmpty()) {
            m_accounts.append(server);
        }
    }
    if (m_accounts.isEmpty()) {
        m_senderMessage->setText(l10n.emailNoAccount());
        m_senderMessage->setStyleSheet(QStringLiteral("color: %1;").arg(colourCss(AppColors::textMuted())));
        m_senderMessage->show();
        m_senderRow->hide();
        return;
    }
    // The choice is made once, on the first list with usable accounts; later only the user changes it.
    if (m_accountId.isEmpty()) {
        // The first usable account is the fallback, and one marked as default replaces it. With A,
        // B (default) and C the choice is B.
        m_accountId = m_accounts.constFirst().id;
        for (const EmailServer &server : m_accounts) {
            if (server.isDefault) {
                m_accountId = server.id;
                break;
            }
        }
    }
    m_sender->clear();
    for (const EmailServer &server : m_accounts) {
        m_sender->addItem(server.label(), server.id);
    }
    // If the chosen account has left the list, findData() gives -1 and the box shows no selection.
    // m_accountId keeps the old id, so send() finds no match and asks for a sender instead of
    // silently using another one.
    m_sender->setCurrentIndex(m_sender->findData(m_accountId));
    m_senderMessage->hide();
    m_senderRow->show();
}

// Adds the stored signature below the body once the store has answered, then moves the caret to
// the top so that typing starts above it. Text already in the editor stays in front of the
// signature.
QCoro::Task<> ComposeDialog::appendSignature()
{
    QPointer<ComposeDialog> self(this);
    const std::shared_ptr<EmailSignatureStore> store = widgetRef().read(emailSignatureStoreProvider);
    const QString stored = co_await store->load();
    // With WA_DeleteOnClose the dialog is destroyed some time after it closes, so a live pointer
    // alone does not prove that it is still open; m_closed covers the time between.
    if (!self || m_closed) {
        co_return;
    }
    const QString signature = withoutTrailingBlanks(stored);
    QTextDocument *document = m_editor->document();
    if (!signature.isEmpty()) {
        const int length = document->characterCount();
        QTextCursor cursor(document);
        // characterCount() includes the final paragraph separator, so the last cursor position is
        // one less. An empty document counts 1 and gives position 0; "Hi" counts 3 and gives 2.
        cursor.setPosition(qBound(0, length - 1, length));
        cursor.insertText(kSignatureSeparator + signature);
        document->clearUndoRedoStacks();
    }
    QTextCursor start(document);
    start.setPosition(0);
    m_editor->edit()->setTextCursor(start);
    m_signatureSettled = true;
}

QCoro::Task<> ComposeDialog::pickAttachments()
{
    QPointer<ComposeDialog> self(this);
    auto picking = pickAttachmentFiles(this);
    const std::optional<QList<PickedFile>> picked = co_await picking;
    if (!picked || !self || m_closed) {
        co_return;
    }
    for (const PickedFile &file : *picked) {
        if (!file.bytes) {
            continue;
        }
        ComposeAttachment attachment;
        attachment.upload.filename = file.name;
        // Base64 turns 3 bytes into 4 characters, so the upload is about a third larger than the
        // file. The size field keeps the raw byte count, which the chips and the warning use.
        attachment.upload.contentBase64 = QString::fromLatin1(file.bytes->toBase64());
        attachment.upload.contentType = mimeFor(file.name);
        attachment.size = file.bytes->size();
        m_attachments.append(attachment);
    }
    rebuildAttachments();
    // Adds up the whole set, including files from earlier picks. Going over the limit brings a
    // warning and nothing else: the files stay attached.
    qint64 total = 0;
    for (const ComposeAttachment &attachment : std::as_const(m_attachments)) {
        total += attachment.size;
    }
    if (total > kAttachmentWarnBytes) {
        notify(AppLocalizations::current().emailAttachmentsTooLarge());
    }
}

// Loads the stored signature, lets the user edit it in a child dialog and saves the result. The
// text of the open mail is left alone; a composer opened later loads the new signature.
QCoro::Task<> ComposeDialog::editSignature()
{
    QPointer<ComposeDialog> self(this);
    const std::shared_ptr<EmailSignatureStore> store = widgetRef().read(emailSignatureStoreProvider);
    const QString stored = co_await store->load();
    if (!self || m_closed) {
        co_return;
    }
    QPointer<SignatureDialog> dialog = new SignatureDialog(stored, this);
    dialog->open();
    DialogResult finished(dialog);
    const int outcome = co_await finished;
    // The dialog is a child of this one, so a live pointer here also proves that the composer
    // exists and its members can be used below.
    if (!dialog) {
        co_return;
    }
    const QString text = dialog->field()->toPlainText();
    dialog->deleteLater();
    if (outcome != QDialog::Accepted || !widgetRef().hasContainer()) {
        co_return;
    }
    // The container may go away during the save, so it is held weakly and looked up again
    // afterwards. The shared pointer keeps the store alive for the same wait.
    const kit::WeakContainer container(widgetRef().container());
    try {
        co_await store->save(text);
    } catch (...) {
        // The secure store refused; the old signature stays and nothing claims otherwise.
        if (self) {
            notify(AppLocalizations::failureMessage(FailureKind::unknown));
        }
        co_return;
    }
    // Runs even if the composer closed meanwhile: the signature was saved, so the provider's old
    // value is out of date. The notice below needs an open dialog.
    if (auto *live = container.get()) {
        live->invalidate(emailSignatureProvider);
    }
    if (self && !m_closed) {
        notify(AppLocalizations::current().emailSignatureSaved());
    }
}

// The accounts come by value so that the coroutine owns the list and the account pointer can point
// into it. The checks stop at the first failure and leave the dialog open with the input intact.
QCoro::Task<> ComposeDialog::send(QList<EmailServer> accounts)
{
    if (m_sending) {
        co_return;
    }
    const AppLocalizations l10n = AppLocalizations::current();
    const EmailServer *account = nullptr;
    for (const EmailServer &candidate : accounts) {
        if (candidate.id == m_accountId) {
            account = &candidate;
            break;
        }
    }
    if (!account || account->fromEmail.isEmpty()) {
        notify(l10n.emailChooseSender());
        co_return;
    }
    const QStringList to = parseEmails(m_to->text());
    if (to.isEmpty()) {
        notify(l10n.emailAddRecipient());
        co_return;
    }
    const QString subject = m_subject->text().trimmed();
    if (subject.isEmpty()) {
        notify(l10n.emailWriteSubject());
        co_return;
    }
    // What the request needs is copied before the wait, so later edits to the fields or
    // attachments do not change the mail.
    const QString html = emailHtml(*m_editor->document());
    const QString text = emailPlainText(*m_editor->document());
    QList<EmailAttachmentUpload> uploads;
    for (const ComposeAttachment &attachment : std::as_const(m_attachments)) {
        uploads.append(attachment.upload);
    }
    const QString from = account->fromEmail;
    const QStringList cc = parseEmails(m_cc->text());
    const QStringList bcc = parseEmails(m_bcc->text());

    QPointer<ComposeDialog> self(this);
    // The success notice appears after this dialog has closed, so it needs the parent's window,
    // taken now. Without a parent the notice is skipped.
    QPointer<QWidget> host = parentWidget() ? parentWidget()->window() : nullptr;
    kit::ProviderContainer &container = widgetRef().container();
    const kit::WeakContainer weak(container);
    const std::shared_ptr<EmailRepository> repository = container.read(emailRepositoryProvider);
    setSending(true);
    bool sent = false;
    try {
        co_await repository->send(uploads, bcc, cc, from, html, subject, text, to);
        sent = true;
    } catch (...) {
        sent = false;
    }
    // Closed while sending: the request went its way, nothing more is shown.
    if (!self || m_closed) {
        co_return;
    }
    if (!sent) {
        setSending(false);
        notify(l10n.emailSendFailed());
        co_return;
    }
    if (auto *live = weak.get()) {
        live->invalidate(emailSentProvider);
    }
    accept();
    if (host) {
        SnackBar::show(host, l10n.emailSentTo(int(to.size())));
    }
}

// accept() and reject() both end here. The flag is set first because QDialog::done() emits
// finished() at once, and code reacting to that should already see the dialog as closed.
void ComposeDialog::done(int result)
{
    m_closed = true;
    QDialog::done(result);
}

// A failed send has to switch this back, or the buttons stay disabled. Success closes the dialog,
// so that path leaves it on.
void ComposeDialog::setSending(bool sending)
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_sending = sending;
    m_send->setEnabled(!sending);
    m_cancel->setEnabled(!sending);
    m_attach->setEnabled(!sending);
    m_signature->setEnabled(!sending);
    m_send->setText(sending ? l10n.emailSending() : l10n.emailSend());
    m_send->setIcon(sending ? QIcon() : AppIcons::icon(AppIcons::send, AppColors::onPrimary(), kButtonIconPx));
    m_sendRing->setVisible(sending);
}

// Throws away the chips and makes new ones from m_attachments, in the same order. The click
// handlers hold plain indexes, so a change to the list must be followed by a call here: after
// removing entry 0 of 3, old index 1 means another file and old index 2 lies past the end.
void ComposeDialog::rebuildAttachments()
{
    QLayout *flow = m_chips->layout();
    while (QLayoutItem *item = flow->takeAt(0)) {
        if (QWidget *chip = item->widget()) {
            // This may run inside the click of the remove button on this very chip, so deletion
            // waits until the handler has returned. The layout item does not own the chip and can
            // be deleted directly.
            chip->deleteLater();
        }
        delete item;
    }
    qint64 total = 0;
    for (qsizetype i = 0; i < m_attachments.size(); ++i) {
        const ComposeAttachment &attachment = m_attachments.at(i);
        total += attachment.size;
        auto *chip = new QFrame(m_chips);
        chip->setObjectName(QStringLiteral("attachmentChip"));
        chip->setStyleSheet(QStringLiteral("#attachmentChip { border: 1px solid %1; border-radius: 14px; }")
                                .arg(colourCss(AppColors::border())));
        auto *row = new QHBoxLayout(chip);
        row->setContentsMargins(8, 2, 4, 2);
        row->setSpacing(6);
        row->addWidget(iconLabel(AppIcons::insertDriveFile, AppColors::textMuted(), kButtonIconPx, chip));
        auto *label
            = plainLabel(attachment.upload.filename + QStringLiteral("  ·  ") + fmtSize(attachment.size), chip);
        label->setObjectName(QStringLiteral("chipLabel"));
        row->addWidget(label);
        auto *remove = new QToolButton(chip);
        remove->setObjectName(QStringLiteral("removeAttachment"));
        remove->setIcon(AppIcons::icon(AppIcons::close, AppColors::textMuted(), 14));
        remove->setAutoRaise(true);
        remove->setToolTip(AppLocalizations::current().emailRemoveAttachment());
        remove->setAccessibleName(remove->toolTip());
        const qsizetype index = i;
        connect(remove, &QToolButton::clicked, this, [this, index] {
            if (index < m_attachments.size()) {
                m_attachments.removeAt(index);
                rebuildAttachments();
            }
        });
        row->addWidget(remove);
        flow->addWidget(chip);
    }
    m_chips->setVisible(!m_attachments.isEmpty());
    m_summary->setVisible(!m_attachments.isEmpty());
    const AppLocalizations l10n = AppLocalizations::current();
    m_summary->setText(l10n.emailFileCount(int(m_attachments.size())) + QStringLiteral(" · ") + fmtSize(total));
}

void ComposeDialog::notify(const QString &text)
{
    showEmailNotice(this, text);
}

// Holds the edited text in its field and saves nothing itself. editSignature() reads the field
// after the dialog has closed, so the dialog must not delete itself on close.
SignatureDialog::SignatureDialog(const QString &signature, QWidget *parent) : QDialog(parent)
{
    const AppLocalizations l10n = AppLocalizations::current();
    setObjectName(QStringLiteral("signatureDialog"));
    setWindowTitle(l10n.emailSignatureTitle());
    auto *column = new QVBoxLayout(this);
    auto *title = new QLabel(l10n.emailSignatureTitle(), this);
    title->setProperty("tvRole", QStringLiteral("title"));
    column->addWidget(title);
    m_field = new QPlainTextEdit(signature, this);
    m_field->setObjectName(QStringLiteral("signatureField"));
    m_field->setPlaceholderText(l10n.emailSignatureExample());
    m_field->setAccessibleName(l10n.emailSignatureTitle());
    // Four to ten text lines high. With a line of 16, a frame width of 1 and a margin of 4, the
    // frame value is 2 * (1 + 4) = 10 and the height runs from 74 to 170.
    const int line = m_field->fontMetrics().lineSpacing();
    const int frame = 2 * (m_field->frameWidth() + int(m_field->document()->documentMargin()));
    m_field->setFixedWidth(kSignatureFieldWidth);
    m_field->setMinimumHeight(4 * line + frame);
    m_field->setMaximumHeight(10 * line + frame);
    column->addWidget(m_field);
    auto *note = new QLabel(l10n.emailSignatureNote(), this);
    note->setProperty("tvRole", QStringLiteral("muted"));
    note->setWordWrap(true);
    column->addWidget(note);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(l10n.emailCancel(), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setFlat(true);
    m_save = new QPushButton(l10n.emailSave(), this);
    m_save->setObjectName(QStringLiteral("save"));
    m_save->setProperty("tvVariant", QStringLiteral("filled"));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    m_field->setFocus();
}

// Returns at once: open() shows the dialog without blocking, and it deletes itself when closed. A
// null context gives a dialog without a parent, which takes its size from the screen and shows no
// notice after sending.
void showComposeDialog(QWidget *context, const ComposeSeed &seed)
{
    auto *dialog = new ComposeDialog(seed, context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace tervanis
