/*
 * Shows a form for a mail group and carries out its creation in two stages: make the list on the
 * server, then import the addresses in batches. The id of the made list is kept in the dialog and
 * decides where a run begins, so a retry after a failed import skips the first stage. The work is
 * a coroutine that may resume after the dialog has closed or been deleted, so it checks for both
 * before it touches the dialog again. A busy flag keeps a second run from starting meanwhile.
 */
#include "features/email/mail_group_dialog.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "data/providers/repository_providers.h"
#include "domain/contracts/repositories.h"
#include "features/email/compose_dialog.h"
#include "features/email/email_text.h"
#include "kit/async/fire_and_forget.h"
#include "shared/detail_widgets.h"
#include "shared/progress_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int kGroupContentWidth = 440;

QLabel *groupFieldLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setProperty("tvRole", QStringLiteral("muted"));
    return label;
}

} // namespace

// The widgets made here without a parent get one when their layouts take them in. The two buttons
// are created further down in the body, so nothing before that point may use them.
MailGroupDialog::MailGroupDialog(QWidget *parent)
    : QDialog(parent)
    , kit::Consumer(this)
    , m_name(new QLineEdit)
    , m_description(new QLineEdit)
    , m_addresses(new QPlainTextEdit)
    , m_ring(new ProgressRing(15))
{
    const AppLocalizations l10n = AppLocalizations::current();
    setObjectName(QStringLiteral("mailGroupDialog"));
    setWindowTitle(l10n.mailGroupTitle());
    setModal(true);
    auto *column = new QVBoxLayout(this);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto *icon = new QLabel(AppIcons::glyph(AppIcons::groupAdd));
    icon->setFont(AppIcons::font(22));
    icon->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(AppColors::brand().name()));
    titleRow->addWidget(icon);
    auto *title = new QLabel(l10n.mailGroupTitle());
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setStyleSheet(QStringLiteral("QLabel { font-size: 17px; font-weight: 600; }"));
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);

    auto *content = new QWidget;
    content->setFixedWidth(kGroupContentWidth);
    auto *fields = new QVBoxLayout(content);
    fields->setContentsMargins(0, 8, 0, 0);
    fields->setSpacing(4);
    fields->addWidget(groupFieldLabel(l10n.mailGroupName()));
    m_name->setObjectName(QStringLiteral("groupName"));
    m_name->setPlaceholderText(l10n.mailGroupNameHint());
    m_name->setAccessibleName(l10n.mailGroupName());
    fields->addWidget(m_name);
    fields->addSpacing(6);
    fields->addWidget(groupFieldLabel(l10n.mailGroupDescription()));
    m_description->setObjectName(QStringLiteral("groupDescription"));
    m_description->setAccessibleName(l10n.mailGroupDescription());
    fields->addWidget(m_description);
    fields->addSpacing(6);
    fields->addWidget(groupFieldLabel(l10n.mailGroupEmails()));
    auto *addressRow = new QHBoxLayout;
    auto *people = new QLabel(AppIcons::glyph(AppIcons::people));
    people->setFont(AppIcons::font(18));
    people->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(AppColors::textMuted().name()));
    addressRow->addWidget(people, 0, Qt::AlignTop);
    m_addresses->setObjectName(QStringLiteral("groupAddresses"));
    m_addresses->setPlaceholderText(l10n.mailGroupEmailsHint());
    m_addresses->setAccessibleName(l10n.mailGroupEmails());
    // Tab moves on to the next control here, where a plain text edit would otherwise insert a tab
    // character.
    m_addresses->setTabChangesFocus(true);
    m_addresses->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    const int line = m_addresses->fontMetrics().lineSpacing();
    // Border and document margin occur at the top and at the bottom, hence twice. With a line
    // spacing of 16, a border of 1 and a margin of 4 this is 10, so the field is between 58 and
    // 106 pixels high: three to six lines.
    const int frame = 2 * (m_addresses->frameWidth() + int(m_addresses->document()->documentMargin()));
    m_addresses->setMinimumHeight(3 * line + frame);
    m_addresses->setMaximumHeight(6 * line + frame);
    addressRow->addWidget(m_addresses, 1);
    fields->addLayout(addressRow);
    auto *help = new QLabel(l10n.mailGroupEmailsHelp());
    help->setProperty("tvRole", QStringLiteral("faint"));
    help->setStyleSheet(QStringLiteral("QLabel { font-size: 11.5px; }"));
    fields->addWidget(help);
    column->addWidget(content);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(l10n.emailCancel());
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setFlat(true);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_create = new MiniButton(l10n.mailGroupCreateButton(), AppIcons::check, BtnKind::primary);
    m_create->setObjectName(QStringLiteral("createGroup"));
    m_create->setAutoDefault(false);
    // The layout sits inside the button itself and puts the ring at its left edge; the stretch
    // keeps it there. The ring is hidden until setCreating shows it in place of the icon.
    auto *createLayout = new QHBoxLayout(m_create);
    createLayout->setContentsMargins(8, 0, 0, 0);
    m_ring->setColour(Qt::white);
    m_ring->hide();
    createLayout->addWidget(m_ring, 0, Qt::AlignVCenter);
    createLayout->addStretch(1);
    // A click handler cannot await, so the task is started and let go. Nothing here ties its life
    // to the dialog, which is why create() guards itself.
    connect(m_create, &QPushButton::clicked, this, [this] { kit::fireAndForget(create()); });
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_create);
    column->addLayout(buttons);
    startWatching();
    m_name->setFocus();
}

// Both accept() and reject() end here, so the flag covers every button and Escape. It is set
// before the base call because deletion on close is deferred: for a while the dialog still exists
// though it is finished, and a resuming create() must notice that.
void MailGroupDialog::done(int result)
{
    m_closed = true;
    QDialog::done(result);
}

// Flag, buttons, label, icon and ring change together. Each path of create() that leaves the
// dialog open after switching this on must switch it off again, or both buttons stay disabled.
void MailGroupDialog::setCreating(bool creating)
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_creating = creating;
    m_create->setEnabled(!creating);
    m_cancel->setEnabled(!creating);
    m_create->setText(creating ? l10n.mailGroupCreating() : l10n.mailGroupCreateButton());
    m_create->setIcon(creating ? QIcon() : AppIcons::icon(AppIcons::check, Qt::white, 14));
    m_ring->setVisible(creating);
}

QCoro::Task<> MailGroupDialog::create()
{
    if (m_creating) {
        co_return;
    }
    const AppLocalizations l10n = AppLocalizations::current();
    // Once the list exists its name is settled, so a retry reports the name it was created with.
    const QString name = m_listId.isEmpty() ? m_name->text().trimmed() : m_createdName;
    // With no valid address the import loop never runs and the group is created empty.
    const QStringList addresses = parseEmails(m_addresses->toPlainText());
    if (name.isEmpty()) {
        showEmailNotice(this, l10n.mailGroupNameRequired());
        co_return;
    }
    // The dialog may be destroyed while a request is pending. After a co_await, members are off
    // limits until this pointer and m_closed have been checked.
    QPointer<MailGroupDialog> self(this);
    // Taken now because the success notice appears after the dialog has closed. It is null without
    // a parent, and becomes null if that window goes away.
    QPointer<QWidget> host = parentWidget() ? parentWidget()->window() : nullptr;
    // The shared pointer is held in the coroutine, so the repository outlives the dialog if need
    // be.
    const std::shared_ptr<EmailRepository> repository = widgetRef().read(emailRepositoryProvider);
    setCreating(true);
    if (m_listId.isEmpty()) {
        std::optional<EmailContactList> created;
        // An exception leaves the optional empty, so a throw and an empty result take the same
        // failure path below.
        try {
            created = co_await repository->createContactList(m_description->text().trimmed(), name);
        } catch (...) {
        }
        if (!self || m_closed) {
            co_return;
        }
        if (!created) {
            setCreating(false);
            showEmailNotice(this, l10n.mailGroupCreateFailed());
            co_return;
        }
        // From now on a non-empty id makes the next run skip creation, which would otherwise
        // produce a second group.
        m_listId = created->id;
        m_createdName = name;
        // The group exists from here on: a second try only imports.
        m_name->setReadOnly(true);
        m_description->setReadOnly(true);
    }
    // The loop works on local copies only and needs no check between batches: closing the dialog
    // does not stop the remaining uploads.
    const QString listId = m_listId;
    qint64 imported = 0;
    qsizetype sent = 0;
    bool importFailed = false;
    if (!listId.isEmpty()) {
        while (sent < addresses.size()) {
            // The last batch is simply shorter: 1200 addresses go up as 500, 500 and 200.
            const QStringList batch = addresses.mid(sent, importBatch);
            try {
                imported += co_await repository->importContacts(listId, batch);
            } catch (...) {
                importFailed = true;
                break;
            }
            // Advanced only after the upload has succeeded. If the second of those batches fails,
            // this stays at 500 and the other 700 addresses, the failed batch included, go back
            // into the field.
            sent += batch.size();
        }
    }
    if (!self || m_closed) {
        co_return;
    }
    if (importFailed) {
        // Nothing typed is lost: the addresses not yet imported stay for the next try.
        setCreating(false);
        m_addresses->setPlainText(addresses.mid(sent).join(QStringLiteral(", ")));
        // The count covers this run alone; a retry starts again from zero.
        showEmailNotice(this, l10n.mailGroupImportFailed(name, imported));
        co_return;
    }
    // Closing comes before the notice, and from here only locals are used.
    accept();
    if (host) {
        showEmailNotice(host, addresses.isEmpty() ? l10n.mailGroupCreated(name) : l10n.mailGroupCreatedWith(name, imported));
    }
}

// The dialog deletes itself on closing, so the caller keeps no pointer to it. A null context gives
// a dialog without a parent, and create() then has no window on which to show its success notice.
void showCreateGroupDialog(QWidget *context)
{
    auto *dialog = new MailGroupDialog(context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace tervanis
