/*
 * Shows the selected CRM contact and lets the user call, copy details or edit. refresh() turns the
 * selection, the session, the language and the colour mode into one Shown value, and build() runs
 * again only when that value differs from the last one. The buttons are made anew with each page
 * and carry copies of the texts they act on. Editing runs as a coroutine: edit() hands the dialog
 * a save action, which sends the change to the repository and then writes the result back to the
 * selection, and that in turn leads to another refresh().
 */
#include "features/contacts/crm_contact_detail_view.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/repositories/api_crm_directory_repository.h"
#include "domain/entities/session.h"
#include "features/contacts/crm_contact_dialogs.h"
#include "kit/async/fire_and_forget.h"
#include "services/session/auth_controller.h"
#include "services/telephony/call_controller.h"
#include "shared/avatar.h"
#include "shared/dialog_result.h"
#include "shared/elided_label.h"
#include "shared/plain_label.h"
#include "shared/snack_bar.h"
#include "shared/state_views.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int crmHeroAvatar = 54;
constexpr qreal crmNamePt = 17;
constexpr int crmLabelColumn = 110;
constexpr int crmButtonGap = 10;
constexpr quint32 crmHeroBlue = 0xFF005FFF;

// The icon is painted in a fixed colour here, white on a filled button and muted otherwise, so a
// change of colour mode needs new buttons and not just a repaint.
QPushButton *crmActionButton(const QString &text, char16_t glyph, bool filled, QWidget *parent)
{
    auto *button = new QPushButton(
        AppIcons::icon(glyph, filled ? QColor(Qt::white) : AppColors::textMuted(), 16), text, parent);
    button->setProperty("tvRole", filled ? QStringLiteral("primary") : QStringLiteral("outlined"));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(36);
    return button;
}

QLabel *crmVipBadge(QWidget *parent)
{
    auto *badge = plainLabel(QStringLiteral("VIP"), parent);
    badge->setObjectName(QStringLiteral("vipBadge"));
    QFont font = badge->font();
    font.setPointSizeF(9);
    font.setBold(true);
    badge->setFont(font);
    QColor pale = AppColors::brand();
    pale.setAlphaF(0.14);
    // The background is the brand colour at 14 percent opacity. It has to be written with HexArgb,
    // since the plain name() leaves out the alpha and would give a solid background with text of
    // the same colour on it.
    badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 4px; padding: 1px 5px;")
                             .arg(AppColors::brand().name(), pale.name(QColor::HexArgb)));
    return badge;
}

// One "label  value" line of the detail.
QWidget *crmInfoLine(const QString &label, const QString &value, const char *name, QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setObjectName(QLatin1String(name));
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 4, 0, 4);
    auto *caption = plainLabel(label, line);
    caption->setProperty("tvRole", QStringLiteral("muted"));
    caption->setFixedWidth(crmLabelColumn);
    // An empty value is shown as a dash, so the line keeps its place. The copy buttons take the
    // contact's own text and never this dash.
    auto *text = plainLabel(value.isEmpty() ? QStringLiteral("—") : value, line);
    text->setObjectName(QStringLiteral("value"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(caption);
    row->addWidget(text, 1);
    return line;
}

// Asked twice: in refresh() to decide whether the edit button is drawn, and again in the save
// action just before the request is sent.
bool canEditCrm(const std::optional<Session> &session)
{
    return SessionRbac::can(session, QStringLiteral("crm_contact:update"));
}

} // namespace

// Decides whether the page is built again. A field that build() starts to show must be added here
// too, or a change in that field alone would leave the old page on screen. The id counts as well,
// because two contacts with equal texts still need their own page: the edit button works on the
// stored contact.
bool CrmContactDetailView::Shown::operator==(const Shown &other) const
{
    const CrmDirectoryContact &a = contact;
    const CrmDirectoryContact &b = other.contact;
    return a.id == b.id && a.firstName == b.firstName && a.lastName == b.lastName && a.email == b.email
        && a.phone == b.phone && a.company == b.company && a.jobTitle == b.jobTitle && a.isVip == b.isVip
        && a.lifetimeValue == b.lifetimeValue && canEdit == other.canEdit && locale == other.locale
        && dark == other.dark;
}

// The empty page gets no texts here; refresh() sets its title each time it is shown, which also
// keeps it in the current language.
CrmContactDetailView::CrmContactDetailView(QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_pages(new QStackedWidget(this))
    , m_empty(new EmptyDetail(AppIcons::contactPage, QString(), QString(), m_pages))
    , m_scroll(new QScrollArea(m_pages))
{
    setObjectName(QStringLiteral("crmContactDetail"));
    m_empty->setObjectName(QStringLiteral("crmDetailEmpty"));
    layDetailPages(this, m_pages, m_empty, m_scroll);
    // Language and colour mode are not read through ref.watch, so their signals have to ask for a
    // refresh themselves. Both values are part of Shown, which makes the rebuild follow.
    connect(
        AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] { widgetRef().scheduleRefresh(); });
    connect(AppColors::notifier(), &AppColorsNotifier::modeChanged, this, [this] { widgetRef().scheduleRefresh(); });
    // Comes last, after the pages are laid out, because refresh() uses them.
    startWatching();
}

CrmContactDetailView::~CrmContactDetailView() = default;

void CrmContactDetailView::refresh(kit::WidgetRef &ref)
{
    const std::optional<CrmDirectoryContact> contact = ref.watch(selectedCrmContactProvider);
    const std::optional<Session> session = ref.watch(sessionProvider);
    if (!contact) {
        m_empty->setTitle(AppLocalizations::current().crmSelectContact());
        m_pages->setCurrentWidget(m_empty);
        // Forgets the last page's data. Picking the same contact again then builds a new page, and
        // editShown() does nothing while no contact is selected.
        m_shown.reset();
        return;
    }
    Shown shown {*contact, canEditCrm(session), AppLocalizations::current().localeName(), AppColors::isDark()};
    m_pages->setCurrentWidget(m_scroll);
    // Nothing visible has changed, for example after a session update that leaves the edit
    // permission as it was. Keeping the page preserves the scroll position and any text the user
    // has marked.
    if (m_shown && *m_shown == shown) {
        return;
    }
    m_shown = shown;
    build(shown);
}

// Builds a complete new page from the given value and swaps it into the scroll area at the end.
// Nothing is updated in place, so no pointers to the page's widgets are kept in the class.
void CrmContactDetailView::build(const Shown &shown)
{
    const auto &l10n = AppLocalizations::current();
    const CrmDirectoryContact &contact = shown.contact;
    auto *page = new QWidget();
    page->setObjectName(QStringLiteral("crmContactPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(crmButtonGap);

    auto *header = new QHBoxLayout();
    header->setSpacing(14);
    header->addWidget(new Avatar(contact.initials(), crmHeroBlue, crmHeroAvatar, QString(), page), 0, Qt::AlignTop);
    auto *names = new QVBoxLayout();
    names->setSpacing(2);
    auto *nameRow = new QHBoxLayout();
    nameRow->setSpacing(8);
    auto *name = new ElidedLabel(contact.fullName(), page);
    name->setObjectName(QStringLiteral("crmName"));
    QFont nameFont = AppTheme::titleLarge().font();
    nameFont.setPointSizeF(crmNamePt);
    nameFont.setBold(true);
    name->setFont(nameFont);
    // The name takes at most its own width, so the VIP mark follows it; a long name is cut with an ellipsis.
    name->setMaximumWidth(QFontMetrics(nameFont).horizontalAdvance(contact.fullName()) + 4);
    nameRow->addWidget(name, 1);
    if (contact.isVip) {
        nameRow->addWidget(crmVipBadge(page), 0, Qt::AlignVCenter);
    }
    nameRow->addStretch(0);
    names->addLayout(nameRow);
    QStringList work;
    // Empty parts are skipped before joining, so the separator appears only between two real
    // texts. With a company but no job title the line is the company alone, and with neither there
    // is no line at all.
    for (const QString &part : {contact.company, contact.jobTitle}) {
        if (!part.isEmpty()) {
            work << part;
        }
    }
    if (!work.isEmpty()) {
        auto *subtitle = plainLabel(work.join(QStringLiteral(" · ")), page);
        subtitle->setObjectName(QStringLiteral("crmWork"));
        subtitle->setProperty("tvRole", QStringLiteral("muted"));
        subtitle->setWordWrap(true);
        // Room for two wrapped lines plus 2 pixels: with a line spacing of 16 the limit is 16 * 2
        // + 2 = 34. Text beyond that is cut off.
        subtitle->setMaximumHeight(subtitle->fontMetrics().lineSpacing() * 2 + 2);
        names->addWidget(subtitle);
    }
    header->addLayout(names, 1);
    column->addLayout(header);
    column->addSpacing(6);

    column->addWidget(crmInfoLine(l10n.crmPhone(), contact.phone, "phoneLine", page));
    column->addWidget(crmInfoLine(l10n.crmEmail(), contact.email, "emailLine", page));
    column->addWidget(crmInfoLine(l10n.crmLifetimeValue(), contact.valueLabel(), "valueLine", page));
    column->addSpacing(6);

    if (!contact.phone.isEmpty()) {
        auto *call = crmActionButton(l10n.crmCall(), AppIcons::phone, true, page);
        call->setObjectName(QStringLiteral("crmCall"));
        const QString phone = contact.phone;
        // The number is captured by value, since the contact reference belongs to the caller of
        // build() and is not kept for the click.
        connect(call, &QPushButton::clicked, this,
            [this, phone] { kit::fireAndForget(widgetRef().notifier(callControllerProvider).dialNumber(phone)); });
        column->addWidget(call);
    }
    // Without the permission the button is left out, not disabled.
    if (shown.canEdit) {
        auto *edit = crmActionButton(l10n.crmEditContact(), AppIcons::edit, false, page);
        edit->setObjectName(QStringLiteral("crmEdit"));
        connect(edit, &QPushButton::clicked, this, &CrmContactDetailView::editShown);
        column->addWidget(edit);
    }
    auto *copies = new QHBoxLayout();
    copies->setSpacing(crmButtonGap);
    auto *copyEmail = crmActionButton(l10n.crmCopyEmail(), AppIcons::email, false, page);
    copyEmail->setObjectName(QStringLiteral("crmCopyEmail"));
    // The copy buttons stay in place when there is nothing to copy and are only disabled, unlike
    // the call button, which is missing without a number.
    copyEmail->setEnabled(!contact.email.isEmpty());
    const QString email = contact.email;
    connect(copyEmail, &QPushButton::clicked, this, [this, email] { copy(email); });
    auto *copyPhone = crmActionButton(l10n.crmCopyPhone(), AppIcons::contentCopy, false, page);
    copyPhone->setObjectName(QStringLiteral("crmCopyPhone"));
    copyPhone->setEnabled(!contact.phone.isEmpty());
    const QString phone = contact.phone;
    connect(copyPhone, &QPushButton::clicked, this, [this, phone] { copy(phone); });
    copies->addWidget(copyEmail, 1);
    copies->addWidget(copyPhone, 1);
    column->addLayout(copies);
    column->addStretch(1);
    // The scroll area takes ownership of the page and deletes the one it held before, together
    // with its buttons and their connections.
    m_scroll->setWidget(page);
}

void CrmContactDetailView::copy(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    SnackBar::show(window(), AppLocalizations::current().crmCopied());
}

// Checks the permission as it was at the last refresh, because this can be called without the
// button. The contact comes from m_shown, so it is the one on screen.
void CrmContactDetailView::editShown()
{
    if (m_shown && m_shown->canEdit) {
        kit::fireAndForget(edit(m_shown->contact));
    }
}

// Takes the contact by value: the coroutine is suspended while the dialog is open, and m_shown may
// be replaced or reset in the meantime.
QCoro::Task<> CrmContactDetailView::edit(CrmDirectoryContact contact)
{
    QPointer<CrmContactDetailView> self(this);
    QPointer<QWidget> host = window();
    const kit::WeakContainer container(widgetRef().container());
    // Both messages are fetched before the dialog opens, so they stay in the language that was
    // current at that moment.
    const QString updated = AppLocalizations::current().crmContactUpdated();
    const QString failed = AppLocalizations::current().crmUpdateFailed();
    // The dialog stays open until the platform took the change, so a refused save loses nothing typed.
    const auto save = [self, host, container, updated, failed](CrmDirectoryContact result) -> QCoro::Task<bool> {
        // The permission may have gone since the button was drawn.
        kit::ProviderContainer *ready = container.get();
        // Returning false without a snack bar is enough here, as the dialog then shows its own
        // failure line and stays open.
        if (!ready || !canEditCrm(ready->read(sessionProvider))) {
            co_return false;
        }
        // Holds the fields the dialog can change. Company and lifetime value are shown in the
        // detail but are not sent.
        const QJsonObject body {{"first_name", result.firstName}, {"last_name", result.lastName},
            {"email", result.email}, {"phone", result.phone}, {"job_title", result.jobTitle},
            {"is_vip", result.isVip}};
        bool ok = true;
        // Any exception counts as a refused save. The handler only sets a flag, because co_await
        // is not allowed inside a catch block and the code after it serves both outcomes.
        try {
            const auto repository = ready->read(crmDirectoryRepositoryProvider);
            co_await repository->update(result.id, body);
        } catch (...) {
            ok = false;
        }
        if (!self) {
            co_return ok;
        }
        // Only a successful save touches the shared state. Setting the selection brings the edited
        // contact back to refresh(), whose comparison sees the difference and rebuilds the page;
        // invalidating the directory makes the list drop its old entry. The container is asked for
        // again because it may have gone during the request.
        if (auto *live = container.get(); ok && live) {
            live->set(selectedCrmContactProvider, std::optional<CrmDirectoryContact>(result));
            live->invalidate(crmDirectoryProvider);
        }
        if (host) {
            SnackBar::show(host, ok ? updated : failed);
        }
        co_return ok;
    };
    QPointer<EditCrmContactDialog> dialog = new EditCrmContactDialog(contact, save, this);
    dialog->open();
    co_await DialogResult(dialog.data());
    // The dialog is a child of this view, so it may already have been destroyed while the
    // coroutine waited.
    if (dialog) {
        dialog->deleteLater();
    }
}

} // namespace tervanis
