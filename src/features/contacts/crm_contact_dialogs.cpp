/*
 * Provides two modal forms for CRM contacts, one for a new contact and one for an existing
 * contact. The first only collects input: ask() opens it, waits and returns the typed texts, or
 * nothing if it was cancelled. The second does its saving while open: save() checks the form,
 * awaits the action given by the caller and closes only when that reports success. Both are opened
 * without blocking the event loop, so after each wait the code checks through a QPointer that the
 * dialog still exists.
 */
#include "features/contacts/crm_contact_dialogs.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "kit/async/fire_and_forget.h"
#include "shared/dialog_result.h"
#include "shared/plain_label.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int crmDialogWidth = 380;
constexpr qreal crmDialogTitlePt = 15;
constexpr qreal crmCaptionPt = 11.5;
constexpr qreal crmErrorPt = 11;

QLabel *crmDialogTitle(const QString &text, QWidget *parent)
{
    auto *title = plainLabel(text, parent);
    QFont font = AppTheme::titleLarge().font();
    font.setPointSizeF(crmDialogTitlePt);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    return title;
}

// A field caption; a required one ends in a red asterisk.
QLabel *crmCaption(const QString &text, bool required, QWidget *parent)
{
    auto *caption = new QLabel(parent);
    caption->setTextFormat(Qt::RichText);
    // The label is set to rich text for the coloured asterisk, so the caption itself must be
    // escaped; otherwise a < or & in a translation would be read as markup.
    QString html = text.toHtmlEscaped();
    if (required) {
        html += QStringLiteral("<span style='color:%1'> *</span>").arg(AppColors::danger().name());
    }
    caption->setText(html);
    QFont font = AppTheme::labelLarge().font();
    font.setPointSizeF(crmCaptionPt);
    font.setWeight(QFont::DemiBold);
    caption->setFont(font);
    return caption;
}

QLineEdit *crmField(const QString &text, QWidget *parent)
{
    auto *field = new QLineEdit(text, parent);
    field->setProperty("tvRole", QStringLiteral("authField"));
    return field;
}

QLabel *crmErrorLine(const QString &text, QWidget *parent)
{
    auto *line = plainLabel(text, parent);
    line->setWordWrap(true);
    line->setProperty("tvRole", QStringLiteral("danger"));
    QFont font = AppTheme::bodySmall().font();
    font.setPointSizeF(crmErrorPt);
    line->setFont(font);
    // Starts hidden and takes no room in the layout until it is shown. showsRequired() and
    // failureText() rely on this explicit hidden state.
    line->hide();
    return line;
}

QPushButton *crmDialogButton(const QString &text, const QString &role, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setProperty("tvRole", role);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// The form does no saving of its own. Save and Cancel just end the dialog with a result, and ask()
// reads the fields afterwards.
NewCrmContactDialog::NewCrmContactDialog(QWidget *parent) : QDialog(parent)
{
    const auto &l10n = AppLocalizations::current();
    setObjectName(QStringLiteral("newCrmContactDialog"));
    setWindowTitle(l10n.crmNewContact());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(10);
    column->addWidget(crmDialogTitle(l10n.crmNewContact(), this));
    m_name = crmField(QString(), this);
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setPlaceholderText(l10n.crmName());
    column->addWidget(m_name);
    m_phone = crmField(QString(), this);
    m_phone->setObjectName(QStringLiteral("phone"));
    m_phone->setPlaceholderText(l10n.crmPhone());
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    column->addWidget(m_phone);
    // textEdited is emitted for the user's edits only and not for setText(), so putting the
    // filtered text back does not call this handler again.
    connect(m_phone, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString kept = dialableOnly(text);
        if (kept != text) {
            // Setting the text moves the cursor to the end, so its place is worked out first, less
            // the characters removed. Typing "a" into "123" after the 2 gives "12a3" with the
            // cursor at 3; "123" is kept, and the cursor goes to 3 - 1 = 2, where it was before.
            const int cursor = m_phone->cursorPosition() - int(text.size() - kept.size());
            m_phone->setText(kept);
            m_phone->setCursorPosition(qBound(0, cursor, int(kept.size())));
        }
    });
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto *cancel = crmDialogButton(l10n.crmCancel(), QStringLiteral("textButton"), this);
    m_save = crmDialogButton(l10n.crmSave(), QStringLiteral("primary"), this);
    m_save->setObjectName(QStringLiteral("save"));
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumWidth(crmDialogWidth);
    m_name->setFocus();
}

// Keeps the digits 0 to 9, *, # and +, in their order: "+1 (23) 4a" becomes "+1234". Digits of
// other scripts are dropped, which QChar::isDigit() would let through.
QString NewCrmContactDialog::dialableOnly(const QString &text)
{
    QString kept;
    for (const QChar c : text) {
        if ((c >= u'0' && c <= u'9') || c == u'*' || c == u'#' || c == u'+') {
            kept.append(c);
        }
    }
    return kept;
}

QCoro::Task<std::optional<NewCrmContactInput>> NewCrmContactDialog::ask(QWidget *parent)
{
    QPointer<NewCrmContactDialog> dialog = new NewCrmContactDialog(parent);
    dialog->open();
    const int result = co_await DialogResult(dialog.data());
    // The parent may have been destroyed during the wait and the dialog with it. This counts as a
    // cancel.
    if (!dialog) {
        co_return std::nullopt;
    }
    std::optional<NewCrmContactInput> input;
    if (result == QDialog::Accepted) {
        // The fields are read before the dialog is released. Their texts are returned as typed,
        // without trimming.
        input = NewCrmContactInput {dialog->m_name->text(), dialog->m_phone->text()};
    }
    dialog->deleteLater();
    co_return input;
}

// Fills the form from the contact and keeps a copy of it, which save() uses as the base for the
// edited version.
EditCrmContactDialog::EditCrmContactDialog(const CrmDirectoryContact &contact, SaveAction save, QWidget *parent)
    : QDialog(parent), m_contact(contact), m_saveAction(std::move(save))
{
    const auto &l10n = AppLocalizations::current();
    setObjectName(QStringLiteral("editCrmContactDialog"));
    setWindowTitle(l10n.crmEditContact());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(10);
    column->addWidget(crmDialogTitle(l10n.crmEditContact(), this));

    // Only the fields scroll. The title, the failure line and the buttons sit outside the scroll
    // area and stay in view when the window is low.
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *form = new QWidget(scroll);
    auto *fields = new QVBoxLayout(form);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(4);
    // Adds a caption with its field below it and returns the field. It captures the local layout
    // and form by reference, so it must not be used after the constructor ends.
    const auto addField = [&](const QString &caption, bool required, const QString &value, const char *name) {
        fields->addWidget(crmCaption(caption, required, form));
        QLineEdit *field = crmField(value, form);
        field->setObjectName(QLatin1String(name));
        fields->addWidget(field);
        return field;
    };
    m_firstName = addField(l10n.crmFirstName(), true, contact.firstName, "firstName");
    // Added straight after the first name, so the message appears under the field it is about.
    m_required = crmErrorLine(l10n.crmRequired(), form);
    m_required->setObjectName(QStringLiteral("required"));
    fields->addWidget(m_required);
    fields->addSpacing(6);
    m_lastName = addField(l10n.crmLastName(), false, contact.lastName, "lastName");
    fields->addSpacing(6);
    m_email = addField(l10n.crmEmail(), false, contact.email, "email");
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    fields->addSpacing(6);
    m_phone = addField(l10n.crmPhone(), false, contact.phone, "phone");
    // Only a hint for on-screen keyboards. Unlike in the form for a new contact, other characters
    // are not filtered out, so a number that already has spaces or brackets stays as it is.
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    fields->addSpacing(6);
    m_jobTitle = addField(l10n.crmJobTitle(), false, contact.jobTitle, "jobTitle");
    fields->addSpacing(6);
    m_vip = new QCheckBox(l10n.crmVipCustomer(), form);
    m_vip->setObjectName(QStringLiteral("vip"));
    m_vip->setChecked(contact.isVip);
    fields->addWidget(m_vip);
    fields->addStretch(1);
    scroll->setWidget(form);
    column->addWidget(scroll, 1);

    m_failure = crmErrorLine(QString(), this);
    m_failure->setObjectName(QStringLiteral("failure"));
    column->addWidget(m_failure);

    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto *cancel = crmDialogButton(l10n.crmCancel(), QStringLiteral("textButton"), this);
    m_save = crmDialogButton(l10n.crmSave(), QStringLiteral("primary"), this);
    m_save->setObjectName(QStringLiteral("save"));
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The this-> is needed: inside the constructor, plain save means the parameter, which has
    // already been moved from.
    connect(m_save, &QPushButton::clicked, this, [this] { kit::fireAndForget(this->save()); });
    // The message goes away at the first change of the name, and the check itself runs again at
    // the next save.
    connect(m_firstName, &QLineEdit::textChanged, this, [this] { m_required->hide(); });
    setMinimumWidth(crmDialogWidth);
    m_firstName->setFocus();
}

bool EditCrmContactDialog::showsRequired() const
{
    // Asks isHidden() and not isVisible(), because the latter is also false while the dialog
    // itself is not on screen.
    return !m_required->isHidden();
}

QString EditCrmContactDialog::failureText() const
{
    return m_failure->isHidden() ? QString() : m_failure->text();
}

QCoro::Task<> EditCrmContactDialog::save()
{
    // One save at a time. The flag is set before the first suspension, so a second call during the
    // request returns here even if it does not come from the disabled button.
    if (m_busy) {
        co_return;
    }
    const QString firstName = m_firstName->text().trimmed();
    // The name is trimmed first, so one made up only of spaces counts as missing. Nothing is sent,
    // and the busy state is not entered.
    if (firstName.isEmpty()) {
        m_required->show();
        co_return;
    }
    // Fields without an input here come from the original contact. The arguments are email, first
    // name, VIP, job title, last name and phone; most are strings, so the compiler would not
    // notice two that were swapped.
    const CrmDirectoryContact edited = m_contact.copyWith(m_email->text().trimmed(), firstName,
        m_vip->checkState() == Qt::Checked, m_jobTitle->text().trimmed(), m_lastName->text().trimmed(),
        m_phone->text().trimmed());
    const QString failedText = AppLocalizations::current().crmUpdateFailed();
    QPointer<EditCrmContactDialog> self(this);
    m_busy = true;
    m_save->setEnabled(false);
    m_failure->hide();
    const bool saved = co_await m_saveAction(edited);
    // The dialog may have been destroyed during the request, and then no member may be touched any
    // more.
    if (!self) {
        co_return;
    }
    // Released on both outcomes, so that after a failure the user can try again with the fields
    // still filled in.
    m_busy = false;
    m_save->setEnabled(true);
    if (saved) {
        accept();
        co_return;
    }
    m_failure->setText(failedText);
    m_failure->show();
}

} // namespace tervanis
