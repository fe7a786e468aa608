/*
 * Shows the mail selected in the inbox, with its actions, body and attachments, or a placeholder
 * when none is selected. A change of the watched selection runs refresh, which has showMessage
 * build a new widget tree for the mail and swap it into the scroll area. Buttons in that tree open
 * compose dialogs or start coroutines that talk to the mail repository. A coroutine can outlive
 * the widget that started it, so it copies what it needs before its first wait and checks weak
 * pointers afterwards. Marking unread and deleting end by invalidating the inbox and clearing the
 * selection, which brings the placeholder back.
 */
#include "features/email/email_detail.h"

#include "core/i18n/app_localizations.h"
#include "core/network/app_failure.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/providers/messaging_providers.h"
#include "data/providers/repository_providers.h"
#include "domain/contracts/repositories.h"
#include "features/email/compose_dialog.h"
#include "features/email/email_body_view.h"
#include "features/email/email_center.h"
#include "features/email/email_text.h"
#include "features/email/mail_prep_protocol.h"
#include "kit/async/fire_and_forget.h"
#include "services/platform/private_temp_dir.h"
#include "shared/dialog_result.h"
#include "shared/flow_layout.h"
#include "shared/media/media_download.h"
#include "shared/plain_label.h"
#include "shared/progress_ring.h"
#include "shared/state_views.h"

#include <QCoro/QCoroSignal>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int kActionIconPx = 20;
constexpr int kCardWidth = 210;
constexpr int kCardSpacing = 10;

// Written with the alpha first, so a translucent theme colour keeps its transparency in a style
// sheet: opaque white gives "#ffffffff", where the plain name() would drop the alpha.
QString emailDetailColourCss(const QColor &colour)
{
    return colour.name(QColor::HexArgb);
}

// The size is a real number because half pixels are used: 12.5 and weight 400 give "font-size:
// 12.5px; font-weight: 400;". The style is set on the label itself, so a later setStyleSheet on it
// replaces the colour, size and weight together.
QLabel *textLabel(const QString &text, qreal pixels, int weight, const QColor &colour, QWidget *parent)
{
    auto *label = plainLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3;")
                             .arg(emailDetailColourCss(colour), QString::number(pixels), QString::number(weight)));
    return label;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setProperty("tvRole", QStringLiteral("divider"));
    return line;
}

} // namespace

// The opener's answer is that of QDesktopServices::openUrl; on false, openInBrowser tells the user
// that no browser could be started.
const kit::Provider<LocalFileOpener> emailFileOpenerProvider {"emailFileOpenerProvider",
    [](kit::Ref &) -> LocalFileOpener { return [](const QUrl &file) { return QDesktopServices::openUrl(file); }; }};

// One setting for both uses of the helper: the body view in showMessage takes it as it is, and
// openInBrowser adds the page mode to its arguments. The argument list is empty here, so that mode
// is then the helper's sole argument.
const kit::Provider<MailPrepProgram> emailPrepProgramProvider {
    "emailPrepProgramProvider", [](kit::Ref &) {
        return MailPrepProgram {MailPrepProcess::defaultProgram(), {}, MailPrepProcess::defaultLimits()};
    }};

// The path depends on the id alone, so opening the same mail again replaces its earlier copy
// instead of adding another. Empty when there is no private folder; the caller must check for that
// before writing.
QString emailBrowserFilePath(const QString &messageId)
{
    // Ids come from outside and may hold slashes or dots; with those removed the id cannot lead
    // out of the folder. For example "a/../b.7@x" becomes "ab7x", and the file is
    // tervanis_email_ab7x.html. Static, so the pattern is built once.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));
    // A mail is private: its copy goes to a folder only this user can enter, never to the shared temp folder.
    const QString folder = privateTempDir();
    if (folder.isEmpty()) {
        return {};
    }
    return folder + QStringLiteral("/tervanis_email_") + QString(messageId).remove(unsafe) + QStringLiteral(".html");
}

EmailAvatar::EmailAvatar(const QString &label, bool highlighted, int size, QWidget *parent)
    : QWidget(parent), m_label(label), m_highlighted(highlighted)
{
    setFixedSize(size, size);
}

// The constructor fixes width and height to the same size, so the rectangle handed to the painter
// is a square.
void EmailAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintEmailAvatar(painter, QRectF(rect()), m_label, m_highlighted);
}

// Keeps its own copies of the attachment and message id, since a download may start long after the
// mail passed to showMessage is gone.
AttachmentCard::AttachmentCard(const EmailInboxAttachment &attachment, const QString &messageId, QWidget *parent)
    : QFrame(parent), kit::Consumer(this), m_attachment(attachment), m_messageId(messageId)
{
    // Must match the "#attachmentCard" selector in the style below. The selector keeps the
    // background and border on the card; without it they would also apply to the labels inside.
    setObjectName(QStringLiteral("attachmentCard"));
    setFixedWidth(kCardWidth);
    setStyleSheet(QStringLiteral("#attachmentCard { background: %1; border: 1px solid %2; border-radius: 10px; }")
                      .arg(emailDetailColourCss(AppColors::surface()), emailDetailColourCss(AppColors::border())));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    auto *icon = new QLabel(AppIcons::glyph(iconFor(attachment)), this);
    icon->setObjectName(QStringLiteral("typeIcon"));
    icon->setFont(AppIcons::font(22));
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(emailDetailColourCss(AppColors::brand())));
    row->addWidget(icon);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    auto *name = textLabel(attachment.filename, 12.5, 400, AppColors::text(), this);
    name->setObjectName(QStringLiteral("fileName"));
    // With no minimum and an ignored width hint, a long file name is cut at the space left in the
    // fixed-width card rather than pushing the download button out. The tooltip holds the full
    // name.
    name->setMinimumWidth(0);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setToolTip(attachment.filename);
    column->addWidget(name);
    // A size of zero or less gets no line, so the card doesn't claim that a file is empty.
    if (attachment.size > 0) {
        auto *size = textLabel(fmtSize(attachment.size), 11, 400, AppColors::textMuted(), this);
        size->setObjectName(QStringLiteral("fileSize"));
        column->addWidget(size);
    }
    row->addLayout(column, 1);
    // Both download calls of the repository need the message id, so without one the card just
    // describes the file. Button and ring are created together, and setDownloading relies on this:
    // it tests the button alone before using both.
    if (attachment.isDownloadable() && !messageId.isEmpty()) {
        m_download = new QToolButton(this);
        m_download->setObjectName(QStringLiteral("download"));
        m_download->setAutoRaise(true);
        m_download->setIcon(AppIcons::icon(AppIcons::fileDownload, AppColors::brand(), 18));
        m_download->setToolTip(AppLocalizations::current().emailDownload());
        m_download->setAccessibleName(m_download->toolTip());
        connect(m_download, &QToolButton::clicked, this, &AttachmentCard::download);
        row->addWidget(m_download);
        // Shares the row with the button. A hidden widget takes no room in a layout, so showing
        // one while hiding the other looks like a swap in place.
        m_ring = new ProgressRing(16, this);
        m_ring->hide();
        row->addWidget(m_ring);
    }
    startWatching();
}

// The first match wins, and after the image test the content type alone decides, not the file
// name. It is lowered first because the searches are case-sensitive.
// "application/vnd.openxmlformats-officedocument.wordprocessingml.document" contains "word" and
// gets the document icon; a type that matches nothing, such as "application/octet-stream", gets
// the plain file icon.
char16_t AttachmentCard::iconFor(const EmailInboxAttachment &attachment)
{
    const QString type = attachment.contentType.toLower();
    if (attachment.isImage()) {
        return AppIcons::image;
    }
    if (type.contains(QLatin1String("pdf"))) {
        return AppIcons::pictureAsPdf;
    }
    if (type.contains(QLatin1String("word")) || type.contains(QLatin1String("msword"))) {
        return AppIcons::description;
    }
    if (type.contains(QLatin1String("sheet")) || type.contains(QLatin1String("excel"))) {
        return AppIcons::tableChart;
    }
    if (type.contains(QLatin1String("zip")) || type.contains(QLatin1String("compressed"))
        || type.contains(QLatin1String("rar"))) {
        return AppIcons::folderZip;
    }
    if (type.startsWith(QLatin1String("audio/"))) {
        return AppIcons::musicNote;
    }
    if (type.startsWith(QLatin1String("video/"))) {
        return AppIcons::movie;
    }
    return AppIcons::insertDriveFile;
}

// The busy flag is set before the coroutine starts, so a second click during a running download
// does nothing. The flag stays set through the save dialog and is cleared at the end of
// runDownload.
void AttachmentCard::download()
{
    if (m_downloading) {
        return;
    }
    setDownloading(true);
    kit::fireAndForget(runDownload());
}

// Fetches the bytes, asks where to save them, then reports the result. Selecting another mail
// deletes this card while the coroutine waits, so the attachment, id, texts and repository are
// held in locals, and members are not touched again until self has been checked.
QCoro::Task<> AttachmentCard::runDownload()
{
    QPointer<AttachmentCard> self(this);
    QPointer<QWidget> host = window();
    const AppLocalizations l10n = AppLocalizations::current();
    const std::shared_ptr<EmailRepository> repository = widgetRef().read(emailRepositoryProvider);
    const EmailInboxAttachment attachment = m_attachment;
    const QString messageId = m_messageId;
    QString notice;
    try {
        EmailAttachmentDownload downloaded;
        // An attachment without an id of its own is addressed by its position in the message
        // instead.
        if (attachment.id.isEmpty()) {
            downloaded = co_await repository->downloadInboxAttachment(messageId, attachment.index);
        } else {
            downloaded = co_await repository->downloadAttachment(messageId, attachment.id);
        }
        auto saving = saveBytesWithDialog(downloaded.first, l10n.emailSaveAttachment(), attachment.filename);
        const std::optional<QString> path = co_await saving;
        notice = path ? l10n.emailSavedTo(*path) : l10n.emailDownloadFailed();
    } catch (const AppFailure &failure) {
        // Status 403 is reported as an expired link; other failures get the general message. The
        // handlers just choose the text, so success and failure both go on to the notice and the
        // reset below.
        notice = failure.status() == 403 ? l10n.emailLinkExpired() : l10n.emailDownloadFailed();
    } catch (...) {
        notice = l10n.emailDownloadFailed();
    }
    // The notice belongs to the window, not the card, so the user still learns the result after
    // moving on to another mail.
    if (host) {
        showEmailNotice(host, notice);
    }
    if (self) {
        setDownloading(false);
    }
}

void AttachmentCard::setDownloading(bool downloading)
{
    m_downloading = downloading;
    if (m_download) {
        m_download->setVisible(!downloading);
        m_ring->setVisible(downloading);
    }
}

// Asks and nothing more: the buttons map to accept and reject, and deleteMessage does the deletion
// when the result is Accepted. Closing the dialog with Escape counts as a rejection.
DeleteEmailDialog::DeleteEmailDialog(QWidget *parent) : QDialog(parent)
{
    const AppLocalizations l10n = AppLocalizations::current();
    setObjectName(QStringLiteral("deleteEmailDialog"));
    setWindowTitle(l10n.emailDeleteTitle());
    auto *column = new QVBoxLayout(this);
    auto *title = new QLabel(l10n.emailDeleteTitle(), this);
    title->setProperty("tvRole", QStringLiteral("title"));
    column->addWidget(title);
    column->addWidget(new QLabel(l10n.emailDeleteQuestion(), this));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(l10n.emailCancel(), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setFlat(true);
    m_delete = new QPushButton(l10n.emailDelete(), this);
    m_delete->setObjectName(QStringLiteral("delete"));
    m_delete->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px;"
                                           " padding: 6px 14px; }")
                                .arg(emailDetailColourCss(AppColors::danger())));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_delete, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_delete);
    column->addLayout(buttons);
}

// The scroll area and the placeholder start without a parent; adding them to the stack gives it
// ownership of both.
EmailDetail::EmailDetail(QWidget *parent)
    : QWidget(parent), kit::Consumer(this), m_pages(new QStackedWidget(this)), m_scroll(new QScrollArea)
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_empty = new EmptyDetail(AppIcons::mail, l10n.emailSelectTitle(), l10n.emailSelectMessage());
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content is resized to the viewport's width, so long text has to wrap or be cut; nothing
    // can be reached by scrolling sideways.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pages->addWidget(m_empty);
    m_pages->addWidget(m_scroll);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_pages);
    // The placeholder lives as long as the pane and gets its new texts in place. A mail's widgets
    // took their texts when they were built, so they are replaced through a refresh.
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] {
        const AppLocalizations texts = AppLocalizations::current();
        m_empty->setTitle(texts.emailSelectTitle());
        m_empty->setSubtitle(texts.emailSelectMessage());
        m_shownId.reset();
        widgetRef().scheduleRefresh();
    });
    // Comes last because refresh uses the stack and both of its pages.
    startWatching();
}

// Looks up a button by the object name given in showMessage, such as "forward" or "delete". Reply
// is a QPushButton and so is not found here. Null until a first mail has been shown.
QToolButton *EmailDetail::action(const QString &name) const
{
    return m_message ? m_message->findChild<QToolButton *>(name) : nullptr;
}

// Watching the selection, rather than just reading it, is what makes this run again when another
// mail is chosen or the selection is cleared.
void EmailDetail::refresh(kit::WidgetRef &ref)
{
    const std::optional<EmailMessage> selected = ref.watch(selectedEmailProvider);
    if (!selected) {
        m_shownId.reset();
        m_pages->setCurrentWidget(m_empty);
        return;
    }
    showMessage(*selected);
    m_pages->setCurrentWidget(m_scroll);
}

// Builds the complete page for one mail off screen and puts it in place at the end. The mail comes
// by reference, so whatever runs later, such as a button's handler, must hold its own copy.
void EmailDetail::showMessage(const EmailMessage &message)
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_shownId = message.id;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(28, 24, 28, 24);
    // No automatic spacing: the gaps between sections are the explicit addSpacing calls, so a new
    // section has to bring its own.
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    auto *subject = textLabel(message.subject, 19, 600, AppColors::text(), content);
    subject->setObjectName(QStringLiteral("subject"));
    subject->setWordWrap(true);
    subject->setTextInteractionFlags(Qt::TextSelectableByMouse);
    header->addWidget(subject, 1);
    m_reply = new QPushButton(AppIcons::icon(AppIcons::reply, AppColors::onPrimary(), 16), l10n.emailReply(), content);
    m_reply->setObjectName(QStringLiteral("reply"));
    m_reply->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 6px;"
                       " padding: 6px 12px; }")
            .arg(emailDetailColourCss(AppColors::brand()), emailDetailColourCss(AppColors::onPrimary())));
    // The texts are read at the click, not captured, so the quoted reply uses the language current
    // at that moment.
    connect(m_reply, &QPushButton::clicked, this,
        [this, message] { showComposeDialog(this, replySeed(AppLocalizations::current(), message)); });
    header->addWidget(m_reply, 0, Qt::AlignTop);
    // One row per icon button, shown in this order. The name becomes the object name that action()
    // searches for, so renaming one breaks such lookups.
    const struct
    {
        const char *name;
        char16_t icon;
        QString tip;
        QColor colour;
        std::function<void()> run;
    } actions[] = {
        {"replyAll", AppIcons::replyAll, l10n.emailReplyAll(), AppColors::textMuted(),
            [this, message] { showComposeDialog(this, replyAllSeed(AppLocalizations::current(), message)); }},
        {"openInBrowser", AppIcons::openInNew, l10n.emailOpenInBrowser(), AppColors::textMuted(),
            [this, message] { kit::fireAndForget(openInBrowser(message)); }},
        {"forward", AppIcons::forward, l10n.emailForward(), AppColors::textMuted(),
            [this, message] { showComposeDialog(this, forwardSeed(AppLocalizations::current(), message)); }},
        {"markUnread", AppIcons::markAsUnread, l10n.emailMarkUnread(), AppColors::textMuted(),
            [this, message] { kit::fireAndForget(markUnread(message)); }},
        {"delete", AppIcons::trash, l10n.emailDelete(), AppColors::danger(),
            [this, message] { kit::fireAndForget(deleteMessage(message)); }},
    };
    for (const auto &action : actions) {
        auto *button = new QToolButton(content);
        button->setObjectName(QString::fromLatin1(action.name));
        button->setAutoRaise(true);
        button->setIcon(AppIcons::icon(action.icon, action.colour, kActionIconPx));
        setControlText(button, action.tip);
        // connect copies the function, which matters because the table ends with this method while
        // the buttons live on.
        connect(button, &QToolButton::clicked, this, action.run);
        header->addWidget(button, 0, Qt::AlignTop);
    }
    column->addLayout(header);
    column->addSpacing(14);

    auto *sender = new QHBoxLayout;
    sender->setSpacing(12);
    sender->addWidget(new EmailAvatar(message.senderLabel(), false, 40, content), 0, Qt::AlignTop);
    auto *who = new QVBoxLayout;
    who->setSpacing(2);
    who->addWidget(textLabel(message.senderLabel(), 14, 600, AppColors::text(), content));
    who->addWidget(textLabel(message.fromEmail, 12, 400, AppColors::textMuted(), content));
    if (!message.toEmails.isEmpty()) {
        auto *to = textLabel(l10n.emailToPrefix() + message.toEmails.join(QStringLiteral(", ")), 11.5, 400,
            AppColors::textFaint(), content);
        to->setObjectName(QStringLiteral("recipients"));
        // Keeps a long recipient list from widening the page; it is cut at the right edge instead.
        to->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        who->addWidget(to);
    }
    sender->addLayout(who, 1);
    sender->addWidget(textLabel(message.whenShort(), 11.5, 400, AppColors::textFaint(), content), 0, Qt::AlignTop);
    column->addLayout(sender);
    column->addSpacing(14);
    column->addWidget(divider(content));
    column->addSpacing(14);

    // HTML that is nothing but blanks counts as absent, so such a mail shows its plain text rather
    // than an empty view.
    if (!message.bodyHtml.trimmed().isEmpty()) {
        auto *body = new EmailBodyView(content);
        const MailPrepProgram helper = widgetRef().read(emailPrepProgramProvider);
        // The helper and its limits are set before setEmailHtml hands over the body they apply to.
        body->setPreparationProgram(helper.program, helper.arguments);
        body->setPreparationLimits(helper.limits);
        body->setEmailHtml(message.bodyHtml, message.bodyText);
        column->addWidget(body);
    } else {
        // Bounded as the reader's plain text is: a very long text body is cut, with the note saying so.
        const BoundedEmailText text = boundedEmailText(message.bodyText, {});
        auto *body
            = textLabel(text.shortened ? text.text + QStringLiteral("\n\n") + l10n.emailBodyShortened() : text.text,
                13.5, 400, AppColors::text(), content);
        body->setObjectName(QStringLiteral("textBody"));
        body->setWordWrap(true);
        body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        column->addWidget(body);
    }

    if (!message.attachments.isEmpty()) {
        column->addSpacing(20);
        column->addWidget(divider(content));
        column->addSpacing(12);
        auto *caption = new QHBoxLayout;
        auto *clip = new QLabel(AppIcons::glyph(AppIcons::attachFile), content);
        clip->setFont(AppIcons::font(16));
        caption->addWidget(clip);
        auto *count = textLabel(
            l10n.emailAttachmentCount(int(message.attachments.size())), 12.5, 600, AppColors::text(), content);
        count->setObjectName(QStringLiteral("attachmentCount"));
        caption->addWidget(count, 1);
        column->addLayout(caption);
        column->addSpacing(8);
        auto *cards = new QWidget(content);
        auto *flow = new FlowLayout(cards, kCardSpacing);
        for (const EmailInboxAttachment &attachment : message.attachments) {
            flow->addWidget(new AttachmentCard(attachment, message.id, cards));
        }
        column->addWidget(cards);
    } else if (message.hasAttachments) {
        // The mail is flagged as having attachments but lists none, so there is nothing to build
        // cards from; a note says they exist.
        column->addSpacing(20);
        auto *line = new QHBoxLayout;
        auto *clip = new QLabel(AppIcons::glyph(AppIcons::attachFile), content);
        clip->setFont(AppIcons::font(14));
        line->addWidget(clip);
        auto *note = textLabel(l10n.emailHasAttachments(), 12, 400, AppColors::textMuted(), content);
        note->setObjectName(QStringLiteral("hasAttachments"));
        line->addWidget(note, 1);
        column->addLayout(line);
    }
    // Takes up the spare height, so a short mail stays at the top instead of being spread over the
    // pane.
    column->addStretch(1);

    // setWidget would delete the previous page at once. Taking it out first and deleting it later
    // lets a handler of one of its own buttons finish if that is what led here.
    QWidget *old = m_scroll->takeWidget();
    m_scroll->setWidget(content);
    m_message = content;
    if (old) {
        old->deleteLater();
    }
}

// After the wait this uses locals alone, not the pane, so it can finish even if the pane has been
// closed. The container is held weakly for the same reason: it may be gone by the time the server
// answers.
QCoro::Task<> EmailDetail::markUnread(EmailMessage message)
{
    QPointer<QWidget> host = window();
    const AppLocalizations l10n = AppLocalizations::current();
    kit::ProviderContainer &container = widgetRef().container();
    const kit::WeakContainer weak(container);
    const std::shared_ptr<EmailRepository> repository = container.read(emailRepositoryProvider);
    try {
        co_await repository->markUnread(message.id);
    } catch (...) {
        if (host) {
            showEmailNotice(host, l10n.emailMarkFailed());
        }
        co_return;
    }
    if (auto *live = weak.get()) {
        live->invalidate(emailInboxProvider);
        live->set(selectedEmailProvider, std::nullopt);
    }
    if (host) {
        showEmailNotice(host, l10n.emailMarkedUnread());
    }
}

QCoro::Task<> EmailDetail::deleteMessage(EmailMessage message)
{
    QPointer<EmailDetail> self(this);
    QPointer<QWidget> host = window();
    const AppLocalizations l10n = AppLocalizations::current();
    kit::ProviderContainer &container = widgetRef().container();
    const kit::WeakContainer weak(container);
    // A child of the pane, so it is destroyed with it even while open; the QPointer then turns
    // null and the deleteLater below is skipped. open() returns at once, and the coroutine waits
    // for the answer instead of blocking.
    QPointer<DeleteEmailDialog> dialog = new DeleteEmailDialog(this);
    dialog->open();
    DialogResult finished(dialog);
    const int answer = co_await finished;
    if (dialog) {
        dialog->deleteLater();
    }
    // Anything but a clear yes leaves the mail alone. The container is checked again because the
    // dialog may have stayed open for long; the reference taken before the wait must not be used
    // from here on.
    if (answer != QDialog::Accepted || !weak.get()) {
        co_return;
    }
    const std::shared_ptr<EmailRepository> repository = weak.get()->read(emailRepositoryProvider);
    try {
        co_await repository->deleteInbox(message.id);
    } catch (...) {
        if (host) {
            showEmailNotice(host, l10n.emailDeleteFailed());
        }
        co_return;
    }
    // Reached after a successful deletion only, so on failure the mail stays selected and on
    // screen.
    if (auto *live = weak.get()) {
        live->invalidate(emailInboxProvider);
        live->set(selectedEmailProvider, std::nullopt);
    }
    if (host) {
        showEmailNotice(host, l10n.emailDeleted());
    }
}

// Writes the mail as an HTML page to a private file and opens that file. The steps that fail by
// exception end in one handler with one notice; a browser that won't start has its own.
QCoro::Task<> EmailDetail::openInBrowser(EmailMessage message)
{
    QPointer<EmailDetail> self(this);
    QPointer<QWidget> host = window();
    const AppLocalizations l10n = AppLocalizations::current();
    const LocalFileOpener opener = widgetRef().read(emailFileOpenerProvider);
    const MailPrepProgram helper = widgetRef().read(emailPrepProgramProvider);
    try {
        const QString path = emailBrowserFilePath(message.id);
        if (path.isEmpty()) {
            throw std::runtime_error("no private folder for the browser copy");
        }
        QString page;
        if (!message.bodyHtml.trimmed().isEmpty()) {
            // Made by the helper: a hostile mail costs only this copy, which ends with the pane at the latest.
            MailPrepProcess run(helper.program, helper.arguments + QStringList {QLatin1String(kMailPrepPage)},
                mailPrepPageRequest(message.subject, message.bodyHtml, message.bodyText, l10n.emailBodyShortened()),
                helper.limits);
            // Destroying the pane aborts the helper, which should not run on for a result nobody
            // waits for. The wait then ends with self already null, and the coroutine leaves
            // without writing a file.
            connect(this, &QObject::destroyed, &run, &MailPrepProcess::abort);
            const auto [ok, answerBytes] = co_await qCoro(&run, &MailPrepProcess::finished);
            if (!self) {
                co_return;
            }
            const std::optional<QString> answer = ok ? readMailPrepPageAnswer(answerBytes) : std::nullopt;
            // A copy the helper could not make holds the mail's text.
            page = answer
                ? *answer
                : emailTextPage(message.subject, message.bodyText, message.bodyHtml, l10n.emailBodyShortened());
        } else {
            page = emailTextPage(message.subject, message.bodyText, {}, l10n.emailBodyShortened());
        }
        QSaveFile file(path);
        // The steps run in this order and stop at the first failure. Permissions are narrowed to
        // the owner before any of the mail is written. QSaveFile puts the file under its final
        // name at commit, so a failed write leaves an earlier copy as it was.
        if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
            || file.write(page.toUtf8()) < 0 || !file.commit()) {
            throw std::runtime_error(file.errorString().toStdString());
        }
        if (!opener(QUrl::fromLocalFile(path)) && host) {
            showEmailNotice(host, l10n.emailBrowserFailed());
        }
    } catch (...) {
        if (host) {
            showEmailNotice(host, l10n.emailOpenFailed());
        }
    }
}

} // namespace tervanis
