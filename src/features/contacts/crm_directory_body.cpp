/*
 * Shows the CRM contacts as a searchable list and carries the row actions out. Typing stores the
 * search text in a provider; refresh() watches the session, the directory and the selected
 * contact, and copies them into the model, the delegate and the async view. Row signals become
 * provider writes, a call or a coroutine. The two coroutines write through a repository and then
 * invalidate the directory provider instead of editing the model, so a change reaches the rows
 * through refresh().
 */
#include "features/contacts/crm_directory_body.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "data/providers/repository_providers.h"
#include "data/providers/shell_selections.h"
#include "data/repositories/api_crm_directory_repository.h"
#include "domain/contracts/repositories.h"
#include "features/contacts/crm_contact_dialogs.h"
#include "features/contacts/crm_directory_model.h"
#include "kit/async/fire_and_forget.h"
#include "services/session/auth_controller.h"
#include "services/telephony/call_controller.h"
#include "shared/async_view.h"
#include "shared/painted_list.h"
#include "shared/search_field.h"
#include "shared/snack_bar.h"
#include "shared/state_views.h"

#include <QHBoxLayout>
#include <QListView>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {
constexpr int crmAddIconSize = 20;
} // namespace

CrmDirectoryBody::CrmDirectoryBody(QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_model(new CrmDirectoryModel(this))
    , m_delegate(new CrmRowDelegate(this))
{
    setObjectName(QStringLiteral("crmDirectory"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *searchRow = new QHBoxLayout();
    searchRow->setContentsMargins(12, 4, 8, 8);
    searchRow->setSpacing(4);
    m_search = new SearchField(
        QString(), [this](const QString &text) { widgetRef().set(crmDirectoryQueryProvider, text); }, this);
    m_search->setObjectName(QStringLiteral("crmSearch"));
    searchRow->addWidget(m_search, 1);
    m_add = new QToolButton(this);
    m_add->setObjectName(QStringLiteral("crmNewContact"));
    m_add->setProperty("tvRole", QStringLiteral("iconButton"));
    m_add->setCursor(Qt::PointingHandCursor);
    searchRow->addWidget(m_add);
    column->addLayout(searchRow);

    m_listStack = new QStackedWidget(this);
    m_list = new QListView(m_listStack);
    m_list->setObjectName(QStringLiteral("crmList"));
    setUpPaintedList(m_list, m_model, m_delegate);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_empty = new ListEmpty(AppIcons::contactPage, QString(), m_listStack);
    m_empty->setObjectName(QStringLiteral("crmEmpty"));
    m_listStack->addWidget(m_list);
    m_listStack->addWidget(m_empty);
    m_async = new AsyncView(m_listStack, this);
    // Every reload (a new search, a retry, a change) shows the ring in place of the list.
    m_async->setKeepData(false);
    m_async->setRetry([this] { widgetRef().invalidate(crmDirectoryProvider); });
    column->addWidget(m_async, 1);

    connect(m_add, &QToolButton::clicked, this, [this] { kit::fireAndForget(newContact()); });
    // contactAt() points into the model's own list, which setContacts() replaces, so the contact
    // is copied into the optional before a provider is touched.
    connect(m_delegate, &CrmRowDelegate::rowTapped, this, [this](const QModelIndex &index) {
        if (const CrmDirectoryContact *contact = m_model->contactAt(index.row())) {
            widgetRef().set(selectedCrmContactProvider, std::optional<CrmDirectoryContact>(*contact));
            widgetRef().set(drillInProvider, true);
        }
    });
    // toggleFavorite() takes the contact by value, so its copy outlives a reload that replaces the
    // rows while the request runs.
    connect(m_delegate, &CrmRowDelegate::starTapped, this, [this](const QModelIndex &index) {
        if (const CrmDirectoryContact *contact = m_model->contactAt(index.row())) {
            kit::fireAndForget(toggleFavorite(*contact));
        }
    });
    connect(m_delegate, &CrmRowDelegate::callTapped, this, [this](const QModelIndex &index) {
        if (const CrmDirectoryContact *contact = m_model->contactAt(index.row())) {
            kit::fireAndForget(widgetRef().notifier(callControllerProvider).dialNumber(contact->phone));
        }
    });
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, &CrmDirectoryBody::retranslate);
    // The button's icon is made with a fixed colour and has to be rebuilt for a new mode. The
    // delegate asks AppColors on each paint, so a repaint is enough for the rows.
    connect(AppColors::notifier(), &AppColorsNotifier::modeChanged, this, [this] {
        m_add->setIcon(AppIcons::icon(AppIcons::personAdd, AppColors::brand(), crmAddIconSize));
        m_list->viewport()->update();
    });
    m_add->setIcon(AppIcons::icon(AppIcons::personAdd, AppColors::brand(), crmAddIconSize));
    retranslate();
    // Each opening starts with an empty search, matching the empty field.
    widgetRef().set(crmDirectoryQueryProvider, QString());
    // Comes last because refresh() uses the button, the list, the stack and the async view, which
    // must all exist by then.
    startWatching();
}

CrmDirectoryBody::~CrmDirectoryBody() = default;

void CrmDirectoryBody::retranslate()
{
    const auto &l10n = AppLocalizations::current();
    m_search->setPlaceholderText(l10n.crmSearchHint());
    m_add->setToolTip(l10n.crmNewContact());
    m_empty->setTitle(l10n.crmNoContacts());
}

// Without a session the answer is no. The same right covers both adding a contact and changing a
// favourite.
bool CrmDirectoryBody::mayCreate(const std::optional<Session> &session)
{
    return session && SessionRbac::can(session, QStringLiteral("crm_contact:create"));
}

void CrmDirectoryBody::refresh(kit::WidgetRef &ref)
{
    // Adding a contact and marking favourites write to the CRM: offered, like in Recents, only with the right.
    const bool mayWrite = mayCreate(ref.watch(sessionProvider));
    m_add->setVisible(mayWrite);
    // setFavoritesEditable() only stores the flag, so the repaint is requested here, and only when
    // the right really changed.
    if (m_delegate->favoritesEditable() != mayWrite) {
        m_delegate->setFavoritesEditable(mayWrite);
        m_list->viewport()->update();
    }
    const auto contacts = ref.watch(crmDirectoryProvider);
    const std::optional<CrmDirectoryContact> selected = ref.watch(selectedCrmContactProvider);
    const std::optional<QString> selectedId = selected ? std::optional<QString>(selected->id) : std::nullopt;
    // Only a settled result reaches the model. While a load runs or after a failure the old rows
    // stay in it, and a selection made meanwhile is marked with the next settled result.
    if (contacts.hasValue() && !contacts.isLoading() && !contacts.hasError()) {
        const QList<CrmDirectoryContact> rows = sortCrmContacts(contacts.value());
        m_model->setContacts(rows, selectedId);
        m_listStack->setCurrentWidget(rows.isEmpty() ? static_cast<QWidget *>(m_empty) : m_list);
    }
    AsyncStatus status;
    status.loading = contacts.isLoading();
    status.hasData = contacts.hasValue();
    if (contacts.hasError()) {
        status.failure = failureKindOf(contacts.error());
    }
    m_async->setStatus(status);
}

// The coroutine may outlive this widget, the window and the provider container, so it holds each
// one weakly and tests it again after a suspension. Both messages are fetched before the dialog
// opens and keep the language of that moment.
QCoro::Task<> CrmDirectoryBody::newContact()
{
    QPointer<CrmDirectoryBody> self(this);
    QPointer<QWidget> host = window();
    const kit::WeakContainer container(widgetRef().container());
    const QString added = AppLocalizations::current().crmContactAdded();
    const QString failed = AppLocalizations::current().crmAddFailed();
    if (!mayCreate(widgetRef().read(sessionProvider))) {
        co_return;
    }
    const std::optional<NewCrmContactInput> input = co_await NewCrmContactDialog::ask(this);
    // The right may have gone while the dialog was open.
    if (!input || !self || !container.get() || !mayCreate(container.get()->read(sessionProvider))) {
        co_return;
    }
    const QString name = input->name.trimmed();
    const QString phone = input->phone.trimmed();
    // A form with only blanks ends like a cancelled one: no request and no message.
    if (name.isEmpty() && phone.isEmpty()) {
        co_return;
    }
    const CrmNameParts parts = splitCrmName(name, phone);
    bool ok = true;
    try {
        // Nothing suspends between the container check above and this read, so the container is
        // still there.
        const auto repository = container.get()->read(crmRepositoryProvider);
        co_await repository->createContact(parts.firstName, phone, parts.lastName);
    } catch (...) {
        ok = false;
    }
    // With the body gone there is neither a reload nor a message.
    if (!self) {
        co_return;
    }
    if (auto *live = container.get(); ok && live) {
        live->invalidate(crmDirectoryProvider);
    }
    if (host) {
        SnackBar::show(host, ok ? added : failed);
    }
}

// Sends the opposite of the flag the tapped row carried. Two taps on an unmarked row before the
// reload therefore both ask for true, rather than undoing each other. Success shows no message, as
// the reloaded star tells it; only a failure does.
QCoro::Task<> CrmDirectoryBody::toggleFavorite(CrmDirectoryContact contact)
{
    QPointer<CrmDirectoryBody> self(this);
    QPointer<QWidget> host = window();
    // The plain pointer is used only up to the first co_await; after it the container is reached
    // through the weak handle.
    kit::ProviderContainer *container = &widgetRef().container();
    const kit::WeakContainer weak(*container);
    const QString failed = AppLocalizations::current().crmFavoriteFailed();
    if (!mayCreate(container->read(sessionProvider))) {
        co_return;
    }
    bool ok = true;
    try {
        const auto repository = container->read(crmDirectoryRepositoryProvider);
        co_await repository->setFavorite(contact.id, !contact.isFavorite);
    } catch (...) {
        ok = false;
    }
    if (!self) {
        co_return;
    }
    if (ok) {
        if (auto *live = weak.get()) {
            live->invalidate(crmDirectoryProvider);
        }
    } else if (host) {
        SnackBar::show(host, failed);
    }
}

} // namespace tervanis
