/*
 * Draws the CRM side panel of a chat conversation and the dialog that records a new deal, ticket
 * or activity. For display, refresh() looks up the contact for the conversation's customer
 * identifier, showRelated() watches that contact's records, and fillSections() rebuilds the cards
 * from them. For changes, a card button or a saved dialog starts a repository task, which
 * runAction() awaits; on success it invalidates the related records, so the panel draws them
 * afresh. The contact id from the last refresh stays in m_heldContactId so that a manual reload
 * knows which records to drop. Dialogs and actions are coroutines that can outlive the panel, so
 * they keep weak pointers and copies across their waits.
 */
#include "features/chat/panels/crm_panel.h"

#include "core/i18n/app_localizations.h"
#include "core/network/app_failure.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/repositories/api_crm_management_repository.h"
#include "features/chat/panels/side_panel_kit.h"
#include "kit/async/fire_and_forget.h"
#include "shared/flow_layout.h"
#include "services/session/auth_controller.h"
#include "shared/dialog_result.h"
#include "shared/elided_label.h"
#include "shared/snack_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tervanis {

namespace {

// Rethrows the stored exception to learn its type, as an exception_ptr gives no direct access to
// it. A null pointer, an exception of another type or an AppFailure of another kind gives false,
// so refresh() reports those as failures and not as a missing contact.
bool crmIsNotFound(const std::exception_ptr &error)
{
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const AppFailure &failure) {
        return failure.kind() == FailureKind::notFound;
    } catch (...) {
    }
    return false;
}

// Formats with up to 15 significant digits, which drops trailing zeros and binary rounding noise:
// 1500.0 becomes "1500" and 0.1 + 0.2 becomes "0.3". From 1e15 upwards the 'g' format switches to
// an exponent, as in "1e+15".
QString crmPlainNumber(double value)
{
    return QString::number(value, 'g', 15);
}

// The values are matched exactly, in lower case. "medium" and unknown priorities share the brand
// colour.
QColor crmPriorityColour(const QString &priority)
{
    if (priority == u"urgent" || priority == u"high") {
        return AppColors::danger();
    }
    if (priority == u"low") {
        return AppColors::textMuted();
    }
    return AppColors::brand();
}

// "note" has no branch of its own: it and unknown types both end at the note icon.
char16_t crmActivityIcon(const QString &type)
{
    if (type == u"call") {
        return AppIcons::call;
    }
    if (type == u"email") {
        return AppIcons::email;
    }
    if (type == u"task") {
        return AppIcons::done;
    }
    if (type == u"meeting") {
        return AppIcons::group;
    }
    return AppIcons::note;
}

// Wraps the title but caps its height at two lines plus 2 pixels, so a long title is cut off and
// can't stretch the card. With a line spacing of 16 the cap is 34 pixels.
QLabel *crmCardTitle(const QString &text, QWidget *parent)
{
    auto *title = panelText(text, 12.5, parent, QFont::DemiBold);
    title->setWordWrap(true);
    title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
    title->setObjectName(QStringLiteral("crmCardTitle"));
    return title;
}

// The label is rich text so that the asterisk of a required field can have its own colour. The
// caption must therefore be escaped, or a "<" or "&" in it would be read as markup.
QLabel *crmDialogLabel(const QString &text, bool required, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setFont(themeFont(12, QFont::DemiBold));
    label->setText(text.toHtmlEscaped()
        + (required ? QStringLiteral(" <span style=\"color:%1\">*</span>").arg(AppColors::danger().name()) : QString()));
    return label;
}

QString crmFieldCss()
{
    return QStringLiteral("background: %1; border: 1px solid %2; border-radius: 6px; padding: 5px 8px;")
        .arg(AppColors::surfaceSunken().name(), AppColors::border().name());
}

} // namespace

// ---- CrmRecordDialog

double CrmRecordDialog::parseValue(const QString &text)
{
    // Accepts an optional sign, then digits with an optional decimal point, or a point followed by
    // digits. "12.50" gives 12.5, ".5" gives 0.5 and "-3" gives -3; "1e5", "abc" and an empty
    // field don't match and give 0.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    const QString trimmed = text.trimmed();
    if (!number.match(trimmed).hasMatch()) {
        return 0;
    }
    const double value = trimmed.toDouble();
    // The pattern sets no limit on the number of digits, so a long enough run overflows to
    // infinity. That becomes 0 too, and callers get a finite number in every case.
    return std::isfinite(value) ? value : 0;
}

// Builds the form for one kind of record. m_required and m_error exist for all three kinds, but
// m_value is created only for a deal, and m_text and m_choice only for a ticket or an activity.
// save() relies on the same split, so a field added to or removed from a case here needs the
// matching change there.
CrmRecordDialog::CrmRecordDialog(Kind kind, QWidget *parent) : QDialog(parent), m_kind(kind)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    const QString title = kind == Kind::deal ? l10n.pnlNewDeal()
        : kind == Kind::ticket               ? l10n.pnlNewTicket()
                                             : l10n.pnlNewActivity();
    setWindowTitle(title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(6);
    column->addWidget(panelText(title, 15, this, QFont::DemiBold));
    column->addSpacing(6);
    m_required = new QLineEdit(this);
    m_required->setStyleSheet(crmFieldCss());
    m_error = panelText(l10n.pnlFieldRequired(), 11, this);
    setTextColour(m_error, AppColors::danger());
    m_error->hide();
    // Fills m_choice, so a form can hold one such box. The listed strings are both what the user
    // sees and what save() hands on, so translating them here would change the stored values.
    const auto addChoice = [this, column](const QString &label, const QStringList &values, const QString &initial) {
        column->addWidget(crmDialogLabel(label, false, this));
        m_choice = new QComboBox(this);
        m_choice->addItems(values);
        m_choice->setCurrentText(initial);
        column->addWidget(m_choice);
        column->addSpacing(6);
    };
    const auto addText = [this, column](const QString &label) {
        column->addWidget(crmDialogLabel(label, false, this));
        m_text = new QPlainTextEdit(this);
        // Tab moves on to the next field instead of typing a tab character into the text.
        m_text->setTabChangesFocus(true);
        m_text->setStyleSheet(crmFieldCss());
        const int line = m_text->fontMetrics().lineSpacing();
        // The field is kept between two and four lines high, with 16 pixels added for padding and
        // border: at a line spacing of 15 that is 46 to 76 pixels.
        m_text->setMinimumHeight(line * 2 + 16);
        m_text->setMaximumHeight(line * 4 + 16);
        column->addWidget(m_text);
    };
    // Places the subject field and, directly under it, the error line, which stays hidden until
    // save() finds the field empty.
    const auto addRequired = [this, column](const QString &label) {
        column->addWidget(crmDialogLabel(label, true, this));
        column->addWidget(m_required);
        column->addWidget(m_error);
        column->addSpacing(6);
    };
    switch (kind) {
    case Kind::deal:
        addRequired(l10n.convFieldTitle());
        column->addWidget(crmDialogLabel(l10n.pnlValue(), false, this));
        m_value = new QLineEdit(this);
        m_value->setPlaceholderText(QStringLiteral("0"));
        m_value->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        m_value->setStyleSheet(crmFieldCss());
        column->addWidget(m_value);
        break;
    case Kind::ticket:
        addRequired(l10n.pnlSubject());
        addText(l10n.pnlDescription());
        column->addSpacing(6);
        addChoice(l10n.convPriority(), {QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high"),
                                           QStringLiteral("urgent")},
            QStringLiteral("medium"));
        break;
    case Kind::activity:
        addChoice(l10n.pnlType(), {QStringLiteral("note"), QStringLiteral("call"), QStringLiteral("email"),
                                      QStringLiteral("task"), QStringLiteral("meeting")},
            QStringLiteral("note"));
        addRequired(l10n.pnlSubject());
        addText(l10n.pnlNotes());
        break;
    }
    column->addSpacing(10);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(l10n.convCancel(), this);
    cancel->setProperty("tvRole", QStringLiteral("textButton"));
    m_save = new QPushButton(l10n.convSave(), this);
    m_save->setProperty("tvRole", QStringLiteral("primary"));
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &CrmRecordDialog::save);
    // Any edit clears the error at once; the field is not checked again until the next save.
    connect(m_required, &QLineEdit::textChanged, this, [this] { m_error->hide(); });
    setMinimumWidth(380);
    // Set explicitly because the activity form starts with the type box, while typing should begin
    // in the subject.
    m_required->setFocus();
}

// Validates and collects the form. A subject of nothing but spaces counts as empty: the error
// appears and the dialog stays open with its input intact. Otherwise the answer is stored and the
// dialog accepted.
void CrmRecordDialog::save()
{
    const QString subject = m_required->text().trimmed();
    if (subject.isEmpty()) {
        m_error->show();
        return;
    }
    CrmDialogAnswer answer;
    answer.subject = subject;
    // Reads just the fields that the constructor made for this kind; the others may not have been
    // created. Answer members that a kind doesn't use keep their defaults.
    switch (m_kind) {
    case Kind::deal:
        answer.value = parseValue(m_value->text());
        break;
    case Kind::ticket:
        answer.text = m_text->toPlainText().trimmed();
        // A combo box without a selection has index -1; the fallback is the same value the form
        // starts with.
        answer.choice = m_choice->currentIndex() < 0 ? QStringLiteral("medium") : m_choice->currentText();
        break;
    case Kind::activity:
        answer.text = m_text->toPlainText().trimmed();
        answer.choice = m_choice->currentIndex() < 0 ? QStringLiteral("note") : m_choice->currentText();
        break;
    }
    // Must be stored before accept(), because ask() reads m_answer once the dialog reports its
    // result.
    m_answer = answer;
    accept();
}

// Opens the dialog without blocking the event loop and completes when the user has answered. The
// result is empty if the user cancels or if the dialog is destroyed while it is open.
QCoro::Task<std::optional<CrmDialogAnswer>> CrmRecordDialog::ask(Kind kind, QWidget *parent)
{
    QPointer<CrmRecordDialog> dialog = new CrmRecordDialog(kind, parent);
    dialog->open();
    const int result = co_await DialogResult(dialog.data());
    // The parent owns the dialog and may delete it during the wait. The QPointer is null in that
    // case, and the result must not be used to reach into the dialog.
    if (!dialog) {
        co_return std::nullopt;
    }
    // The answer is copied out before the dialog is scheduled for deletion.
    const std::optional<CrmDialogAnswer> answer = result == QDialog::Accepted ? dialog->m_answer : std::nullopt;
    // Deletion is left to the event loop, since this coroutine may have been resumed from within a
    // signal of the dialog itself.
    dialog->deleteLater();
    co_return answer;
}

// ---- CrmPanel

CrmPanel::CrmPanel(AgentConversation conversation, QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_conversation(std::move(conversation))
    , m_body(nullptr)
    , m_related(new QWidget(this))
    , m_contact(new ElidedLabel(QString(), m_related))
    , m_relatedBody(nullptr)
    , m_sections(new QWidget(this))
    , m_sectionsColumn(new QVBoxLayout(m_sections))
{
    const AppLocalizations &l10n = AppLocalizations::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new SidePanelHeader(AppIcons::workOutline, QStringLiteral("CRM"), this);
    // Shared by the header button and both bodies. It drops the contact lookup, and the related
    // records too if the last refresh found a contact. m_heldContactId is read when the user
    // reloads, not when the lambda is made, so it follows the current contact.
    const auto reload = [this] {
        widgetRef().invalidate(crmContactProvider(m_conversation.customerIdentifier));
        if (m_heldContactId) {
            widgetRef().invalidate(crmRelatedProvider(*m_heldContactId));
        }
    };
    m_refresh = header->addButton(AppIcons::refresh, l10n.retry(), reload);
    column->addWidget(header);

    auto *relatedColumn = new QVBoxLayout(m_related);
    relatedColumn->setContentsMargins(0, 0, 0, 0);
    relatedColumn->setSpacing(0);
    auto *contactRow = new QHBoxLayout;
    contactRow->setContentsMargins(14, 10, 14, 6);
    contactRow->setSpacing(6);
    auto *person = new QLabel(AppIcons::glyph(AppIcons::person), m_related);
    person->setFont(AppIcons::font(16));
    person->setProperty("tvRole", QStringLiteral("muted"));
    m_contact->setTextFormat(Qt::PlainText);
    m_contact->setFont(themeFont(13, QFont::DemiBold));
    // The label's own width hint is ignored, so a long name takes the space left in the row and
    // can't force the panel wider.
    m_contact->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    contactRow->addWidget(person);
    contactRow->addWidget(m_contact, 1);
    relatedColumn->addLayout(contactRow);
    m_sectionsColumn->setContentsMargins(14, 6, 14, 14);
    m_sectionsColumn->setSpacing(16);
    // Two bodies are nested. This inner one switches just the record area between loading, empty
    // and content, so the contact's name stays visible above it; the outer m_body does the same
    // for the whole panel below the header.
    m_relatedBody = new SidePanelBody(AppIcons::workOutline, sidePanelScroll(m_sections, m_related), reload, m_related);
    relatedColumn->addWidget(m_relatedBody, 1);

    m_body = new SidePanelBody(AppIcons::workOutline, m_related, reload, this);
    column->addWidget(m_body, 1);
    // Comes last because refresh() uses m_body and m_relatedBody without a null check, and both
    // are null until the lines above have run.
    startWatching();
}

// Index 0 is deals, 1 tickets and 2 activities, in the order fillSections() adds them. The result
// is null before the first fill, for an index out of range, and for index 3, which is the closing
// stretch and has no widget.
QWidget *CrmPanel::section(int index) const
{
    QLayoutItem *item = m_sectionsColumn->itemAt(index);
    return item ? item->widget() : nullptr;
}

// Sorts the contact lookup into four outcomes: first load, failure, no contact, or a contact whose
// records are drawn next. A lookup that ends in "not found" counts as no contact, not as a
// failure.
void CrmPanel::refresh(kit::WidgetRef &ref)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    const auto contact = ref.watch(crmContactProvider(m_conversation.customerIdentifier));
    // The loading view is for a load that isn't a refresh. During a refresh the code carries on
    // with what the lookup holds, so a reload doesn't blank the panel.
    if (contact.isLoading() && !contact.isRefreshing()) {
        m_body->showLoading();
        return;
    }
    if (contact.hasError() && !crmIsNotFound(contact.error())) {
        // The customer may well have a contact; saying there is none would be wrong.
        m_heldContactId.reset();
        m_body->showFailure(contact.error());
        return;
    }
    // An error that gets this far is "not found". It overrides any value still held beside it, so
    // the id is empty and the panel shows the no-contact text.
    const std::optional<QString> id = contact.hasValue() && !contact.hasError() ? contact.value().first : std::nullopt;
    m_heldContactId = id;
    if (!id) {
        m_body->showEmpty(l10n.pnlNoCrmContact(), l10n.pnlNoCrmContactText());
        return;
    }
    // A contact without a name is shown under the conversation's display name.
    const QString name = contact.value().second.isEmpty() ? m_conversation.displayName() : contact.value().second;
    showRelated(ref, *id, name);
    m_body->showContent();
}

// Called by refresh() once a contact id is known. It sets the name first, so that is right even
// while the records are loading or have failed.
void CrmPanel::showRelated(kit::WidgetRef &ref, const QString &contactId, const QString &contactName)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    // The constructor creates m_contact as an ElidedLabel, which is what makes this cast valid.
    // The tooltip below carries the full name when the label shortens it.
    static_cast<ElidedLabel *>(m_contact)->setFullText(contactName);
    m_contact->setToolTip(contactName);
    const auto related = ref.watch(crmRelatedProvider(contactId));
    // Watched before the early returns, so every pass through this method watches the session as
    // well as the records. The user id decides whether tickets offer "assign to me".
    const std::optional<Session> session = ref.watch(sessionProvider);
    if (related.isLoading() && !related.isRefreshing()) {
        m_relatedBody->showLoading();
        return;
    }
    // Reached only while refreshing. The cards already on screen stay as they are until the new
    // records arrive, instead of being torn down and built again from old ones.
    if (related.isLoading()) {
        return;
    }
    if (related.hasError()) {
        m_relatedBody->showEmpty(l10n.pnlActionFailed(), QString());
        return;
    }
    // Without a session the user id is an empty string, which ticketCard() takes as "nobody signed
    // in".
    fillSections(related.value(), contactId, session ? session->userId : QString());
    m_relatedBody->showContent();
}

// Rebuilds the whole column on each call; no card is updated in place, so nothing may keep a
// pointer to one across a refresh.
void CrmPanel::fillSections(const CrmRelated &related, const QString &contactId, const QString &userId)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    // takeAt() hands over the layout item but leaves its widget alive, so both are deleted, widget
    // first because it is reached through the item. The closing stretch has a null widget, for
    // which delete does nothing.
    while (QLayoutItem *item = m_sectionsColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Header and cards arrive as children of m_sections and are moved into the section's own box.
    // Deleting that box on the next fill then takes the whole section with it.
    const auto section = [this](QWidget *header, const QList<QWidget *> &cards) {
        auto *box = new QWidget(m_sections);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        header->setParent(box);
        column->addWidget(header);
        for (QWidget *card : cards) {
            card->setParent(box);
            column->addWidget(card);
        }
        if (cards.isEmpty()) {
            auto *empty = panelText(AppLocalizations::current().pnlNoRecords(), 11.5, box);
            empty->setProperty("tvRole", QStringLiteral("faint"));
            empty->setObjectName(QStringLiteral("crmEmptyRow"));
            column->addWidget(empty);
        }
        m_sectionsColumn->addWidget(box);
    };
    QList<QWidget *> deals;
    for (const Deal &deal : related.deals) {
        deals.append(dealCard(deal, contactId));
    }
    section(sectionHeader(l10n.pnlDeals(), related.deals.size(), CrmRecordDialog::Kind::deal, contactId), deals);
    QList<QWidget *> tickets;
    for (const Ticket &ticket : related.tickets) {
        tickets.append(ticketCard(ticket, contactId, userId));
    }
    section(sectionHeader(l10n.pnlTickets(), related.tickets.size(), CrmRecordDialog::Kind::ticket, contactId), tickets);
    QList<QWidget *> activities;
    for (const Activity &activity : related.activities) {
        activities.append(activityCard(activity, contactId));
    }
    section(sectionHeader(l10n.pnlActivities(), related.activities.size(), CrmRecordDialog::Kind::activity, contactId),
        activities);
    // Takes up the spare height, so short sections stay at the top instead of spreading out.
    m_sectionsColumn->addStretch(1);
}

// An empty section shows no number beside its title; the faint "no records" row in the section
// already says so.
QWidget *CrmPanel::sectionHeader(
    const QString &title, qsizetype count, CrmRecordDialog::Kind kind, const QString &contactId)
{
    auto *row = new QWidget(m_sections);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    QFont font = themeFont(10.5, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    auto *caption = panelText(title.toUpper(), 10.5, row, QFont::Bold);
    caption->setFont(font);
    caption->setObjectName(QStringLiteral("crmSectionTitle"));
    caption->setProperty("tvRole", QStringLiteral("muted"));
    line->addWidget(caption);
    if (count > 0) {
        auto *number = panelText(QString::number(count), 10.5, row);
        number->setObjectName(QStringLiteral("crmSectionCount"));
        number->setProperty("tvRole", QStringLiteral("faint"));
        line->addWidget(number);
    }
    line->addStretch(1);
    auto *add = new QToolButton(row);
    add->setObjectName(QStringLiteral("crmAdd"));
    add->setIcon(AppIcons::icon(AppIcons::add, AppColors::brand(), 16));
    add->setCursor(Qt::PointingHandCursor);
    add->setFixedSize(24, 24);
    add->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: none; border-radius: 6px; }").arg(AppColors::brandSoft().name()));
    // The kind and contact id are captured by value, so the button creates a record for the
    // contact this header was drawn for. A click handler can't await, hence the detached start.
    connect(add, &QToolButton::clicked, this, [this, kind, contactId] { kit::fireAndForget(create(kind, contactId)); });
    line->addWidget(add);
    return row;
}

QWidget *CrmPanel::dealCard(const Deal &deal, const QString &contactId)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    auto *card = new SidePanelCard(m_sections);
    card->setObjectName(QStringLiteral("crmDealCard"));
    auto *row = new QHBoxLayout;
    row->addWidget(crmCardTitle(deal.title, card), 1, Qt::AlignTop);
    // "won" and "lost" get translated text and their own colours. Another status is shown as it
    // came, in the brand colour.
    QString status = deal.status;
    QColor colour = AppColors::brand();
    if (deal.status == u"won") {
        status = l10n.pnlWon();
        colour = AppColors::brevGreen();
    } else if (deal.status == u"lost") {
        status = l10n.pnlLost();
        colour = AppColors::danger();
    }
    auto *chip = panelChip(status, colour, 0.14, card);
    chip->setObjectName(QStringLiteral("crmStatusChip"));
    row->addWidget(chip, 0, Qt::AlignTop);
    card->column()->addLayout(row);
    auto *value = panelText(QStringLiteral("$") + crmPlainNumber(deal.value) + QLatin1Char(' ') + deal.currency, 12, card,
        QFont::DemiBold);
    value->setObjectName(QStringLiteral("crmDealValue"));
    value->setProperty("tvRole", QStringLiteral("muted"));
    card->column()->addWidget(value);
    if (deal.isOpen()) {
        auto *actions = new QHBoxLayout;
        actions->setSpacing(6);
        // Copied because the handlers run long after this call, when the deal reference may no
        // longer be valid.
        const QString id = deal.id;
        // The handler only wraps the repository call; act() starts it and takes care of the reload
        // and the message. The repository is looked up at the click, not when the card is drawn.
        actions->addWidget(panelMiniAction(l10n.pnlWon(), AppColors::brevGreen(), [this, id, contactId] {
            act(contactId, [this, id] { return widgetRef().read(crmManagementRepositoryProvider)->dealWon(id); });
        }, card));
        actions->addWidget(panelMiniAction(l10n.pnlLost(), AppColors::danger(), [this, id, contactId] {
            act(contactId, [this, id] { return widgetRef().read(crmManagementRepositoryProvider)->dealLost(id); });
        }, card));
        actions->addStretch(1);
        card->column()->addLayout(actions);
    }
    return card;
}

QWidget *CrmPanel::ticketCard(const Ticket &ticket, const QString &contactId, const QString &userId)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    auto *card = new SidePanelCard(m_sections);
    card->setObjectName(QStringLiteral("crmTicketCard"));
    // Ticket number 42 with the subject "Printer" reads "#42 Printer"; a number of 0 or less
    // leaves the subject alone.
    const QString heading = ticket.ticketNumber > 0
        ? QStringLiteral("#") + QString::number(ticket.ticketNumber) + QLatin1Char(' ') + ticket.subject
        : ticket.subject;
    card->column()->addWidget(crmCardTitle(heading, card));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    auto *status = panelChip(ticket.status, AppColors::brand(), 0.14, card);
    status->setObjectName(QStringLiteral("crmStatusChip"));
    auto *priority = panelChip(ticket.priority, crmPriorityColour(ticket.priority), 0.14, card);
    priority->setObjectName(QStringLiteral("crmPriorityChip"));
    chips->addWidget(status);
    chips->addWidget(priority);
    chips->addStretch(1);
    card->column()->addLayout(chips);
    if (ticket.isOpen()) {
        auto *actions = new QWidget(card);
        // A flow layout lets the two or three buttons wrap to another line in a narrow panel.
        auto *flow = new FlowLayout(actions, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        const QString id = ticket.id;
        const auto repository = [this] { return widgetRef().read(crmManagementRepositoryProvider); };
        flow->addWidget(panelMiniAction(l10n.pnlResolve(), AppColors::brevGreen(), [this, id, contactId, repository] {
            act(contactId, [id, repository] { return repository()->ticketResolve(id); });
        }, actions));
        flow->addWidget(panelMiniAction(l10n.convClose(), AppColors::textMuted(), [this, id, contactId, repository] {
            act(contactId, [id, repository] { return repository()->ticketClose(id); });
        }, actions));
        // The id passed in decides only whether the button is there; the one sent is read at the
        // click.
        if (!userId.isEmpty()) {
            flow->addWidget(panelMiniAction(l10n.pnlAssignToMe(), AppColors::brand(), [this, id, contactId, repository] {
                // The signed-in user is read again: the session may have changed since the card was drawn.
                const std::optional<Session> session = widgetRef().read(sessionProvider);
                const QString me = session ? session->userId : QString();
                // If the user has signed out since, the click ends here: no request is made and no
                // message appears.
                if (me.isEmpty()) {
                    return;
                }
                act(contactId, [id, me, repository] { return repository()->ticketAssign(id, me); });
            }, actions));
        }
        card->column()->addWidget(actions);
    }
    return card;
}

// Completion shows in four places: a green icon, a struck-through faint subject, a check mark, and
// no "complete" button. The notes are capped at two lines like the title, and left out if empty.
QWidget *CrmPanel::activityCard(const Activity &activity, const QString &contactId)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    auto *card = new SidePanelCard(m_sections);
    card->setObjectName(QStringLiteral("crmActivityCard"));
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *glyph = new QLabel(AppIcons::glyph(crmActivityIcon(activity.type)), card);
    glyph->setObjectName(QStringLiteral("crmActivityIcon"));
    glyph->setFont(AppIcons::font(18));
    setTextColour(glyph, activity.isCompleted ? AppColors::brevGreen() : AppColors::textMuted());
    row->addWidget(glyph, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *subjectRow = new QHBoxLayout;
    auto *subject = crmCardTitle(activity.subject, card);
    if (activity.isCompleted) {
        QFont struck = subject->font();
        struck.setStrikeOut(true);
        subject->setFont(struck);
        setTextColour(subject, AppColors::textFaint());
    }
    subjectRow->addWidget(subject, 1);
    if (activity.isCompleted) {
        auto *done = new QLabel(AppIcons::glyph(AppIcons::checkCircle), card);
        done->setFont(AppIcons::font(15));
        setTextColour(done, AppColors::brevGreen());
        subjectRow->addWidget(done, 0, Qt::AlignTop);
    }
    texts->addLayout(subjectRow);
    if (!activity.body.isEmpty()) {
        auto *body = panelText(activity.body, 11.5, card);
        body->setWordWrap(true);
        body->setMaximumHeight(body->fontMetrics().lineSpacing() * 2 + 2);
        setTextColour(body, AppColors::textFaint());
        texts->addWidget(body);
    }
    if (!activity.isCompleted) {
        const QString id = activity.id;
        auto *actions = new QHBoxLayout;
        actions->addWidget(panelMiniAction(l10n.pnlComplete(), AppColors::brevGreen(), [this, id, contactId] {
            act(contactId,
                [this, id] { return widgetRef().read(crmManagementRepositoryProvider)->activityComplete(id); });
        }, card));
        actions->addStretch(1);
        texts->addLayout(actions);
    }
    row->addLayout(texts, 1);
    card->column()->addLayout(row);
    return card;
}

// Calls the action at once and passes its task on. The function object is destroyed when this
// method returns, perhaps before the task ends, so an action should return a task made elsewhere,
// as the card handlers do. A lambda that was itself a coroutine would lose its captures.
void CrmPanel::act(const QString &contactId, std::function<QCoro::Task<>()> action)
{
    kit::fireAndForget(runAction(contactId, action()));
}

// Awaits a change and reports how it went. The panel may be deleted during the wait, so what is
// needed afterwards is taken first: a copy of the texts, a weak pointer to the window and a weak
// handle to the container. No member may be touched after the co_await.
QCoro::Task<> CrmPanel::runAction(QString contactId, QCoro::Task<> action)
{
    const AppLocalizations l10n = AppLocalizations::current();
    const QPointer<QWidget> host = window();
    const kit::WeakContainer container(widgetRef().container());
    bool done = false;
    try {
        co_await std::move(action);
        // Reached only if the task didn't throw. Whatever the exception, the user gets the same
        // general failure message.
        done = true;
    } catch (...) {
    }
    // Records are reloaded only after a success, and only if the container still exists. This
    // works without the panel, so a later view of the contact doesn't show stale records.
    if (auto *live = container.get(); done && live) {
        live->invalidate(crmRelatedProvider(contactId));
    }
    if (host) {
        SnackBar::show(host, done ? l10n.pnlActionDone() : l10n.pnlActionFailed());
    }
}

// Asks for the details, then creates the record through runAction(), so it ends in the same reload
// and message as the card buttons. The contact id is taken by value because it must last across
// the waits.
QCoro::Task<> CrmPanel::create(CrmRecordDialog::Kind kind, QString contactId)
{
    QPointer<CrmPanel> self(this);
    // The dialog's parent is the window, not the panel, so it can stay open after the panel is
    // gone.
    auto asking = CrmRecordDialog::ask(kind, window());
    const std::optional<CrmDialogAnswer> answer = co_await std::move(asking);
    // The order matters: widgetRef() belongs to this panel and may be called only once self is
    // known to be alive. A cancelled dialog ends here without a message.
    if (!answer || !self || !widgetRef().hasContainer()) {
        co_return;
    }
    const auto repository = widgetRef().read(crmManagementRepositoryProvider);
    // This lambda is called on the spot and isn't a coroutine; it just returns the repository's
    // task, so capturing by reference is fine. Reading m_conversation is too, as nothing has
    // suspended since self was checked.
    QCoro::Task<> action = [&]() -> QCoro::Task<> {
        switch (kind) {
        case CrmRecordDialog::Kind::deal:
            return repository->createDeal(contactId, answer->subject, answer->value);
        case CrmRecordDialog::Kind::ticket:
            // A ticket also records the conversation and its channel. Here the answer's text is
            // the description and its choice the priority; for an activity they are the notes and
            // the type.
            return repository->createTicket(m_conversation.channel, contactId, m_conversation.id, answer->text,
                answer->choice, answer->subject);
        case CrmRecordDialog::Kind::activity:
            return repository->createActivity(answer->text, contactId, answer->subject, answer->choice);
        }
        // The three kinds all return inside the switch; this line gives the lambda a return value
        // on the path after it.
        return repository->createDeal(contactId, answer->subject, answer->value);
    }();
    auto running = runAction(contactId, std::move(action));
    // Awaited rather than detached, so the answer stays alive in this coroutine's frame until the
    // request is finished.
    co_await std::move(running);
}

} // namespace tervanis
