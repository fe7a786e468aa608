#include "features/contacts/contacts_center.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "core/theme/call_state_colors.h"
#include "data/providers/live_providers.h"
#include "data/providers/shell_selections.h"
#include "features/contacts/contact_directory.h"
#include "features/contacts/contact_list_model.h"
#include "features/contacts/contact_row_delegate.h"
#include "features/contacts/contacts_providers.h"
#include "features/contacts/crm_directory_body.h"
#include "features/dialer/speed_dials_controller.h"
#include "kit/async/fire_and_forget.h"
#include "services/observability/crash_reporter.h"
#include "services/telephony/call_controller.h"
#include "shared/async_view.h"
#include "shared/mode_button.h"
#include "shared/painted_list.h"
#include "shared/plain_label.h"
#include "shared/search_field.h"
#include "shared/state_views.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int countDot = 8;
constexpr int countDotGap = 5;
constexpr int countGap = 10;
constexpr qreal countPointSize = 11.5;
constexpr int listBottomSpace = 8;

// One presence count of the header: a dot in the presence colour and the number.
class PresenceCount : public QWidget
{
public:
    PresenceCount(const QString &presence, QWidget *parent) : QWidget(parent), m_presence(presence)
    {
        setObjectName(QStringLiteral("count-") + presence);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(countDot + countDotGap, 0, 0, 0);
        row->setSpacing(0);
        m_number = plainLabel({}, this);
        m_number->setObjectName(QStringLiteral("number"));
        m_number->setProperty("tvRole", QStringLiteral("muted"));
        QFont font = AppTheme::labelSmall().font();
        font.setPointSizeF(countPointSize);
        font.setWeight(QFont::DemiBold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
        m_number->setFont(font);
        row->addWidget(m_number);
    }

    void set(int count, const QString &label)
    {
        m_number->setText(QString::number(count));
        setToolTip(label + QStringLiteral(": ") + QString::number(count));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(callColors().forPresence(m_presence));
        p.drawEllipse(QRectF(0, (height() - countDot) / 2.0, countDot, countDot));
    }

private:
    QString m_presence;
    QLabel *m_number;
};

} // namespace

ContactsCenter::ContactsCenter(QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_counts(new QWidget(this))
    , m_model(new ContactListModel(this))
    , m_delegate(new ContactRowDelegate(this))
{
    setObjectName(QStringLiteral("contactsCenter"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *counts = new QHBoxLayout(m_counts);
    counts->setContentsMargins(0, 0, 0, 0);
    counts->setSpacing(countGap);
    for (const char *presence : {"available", "busy", "offline"}) {
        counts->addWidget(new PresenceCount(QString::fromLatin1(presence), m_counts));
    }
    m_header = new PanelHeader(QString(), m_counts, this);
    column->addWidget(m_header);

    auto *modes = new QWidget(this);
    auto *modesRow = new QHBoxLayout(modes);
    modesRow->setContentsMargins(12, 8, 12, 4);
    modesRow->setSpacing(4);
    m_extensionsMode = makeModeButton(AppIcons::dialpad, modes);
    m_extensionsMode->setObjectName(QStringLiteral("modeExtensions"));
    m_crmMode = makeModeButton(AppIcons::contactPage, modes);
    m_crmMode->setObjectName(QStringLiteral("modeCrm"));
    m_modes = new QButtonGroup(this);
    m_modes->setExclusive(true);
    m_modes->addButton(m_extensionsMode);
    m_modes->addButton(m_crmMode);
    modesRow->addWidget(m_extensionsMode);
    modesRow->addWidget(m_crmMode);
    modesRow->addStretch(1);
    column->addWidget(modes);
    connect(m_extensionsMode, &QPushButton::clicked, this, [this] { widgetRef().set(contactsCrmModeProvider, false); });
    connect(m_crmMode, &QPushButton::clicked, this, [this] { widgetRef().set(contactsCrmModeProvider, true); });

    m_body = new QStackedWidget(this);
    column->addWidget(m_body, 1);

    m_directoryPage = new QWidget(m_body);
    auto *directory = new QVBoxLayout(m_directoryPage);
    directory->setContentsMargins(0, 0, 0, 0);
    directory->setSpacing(0);
    m_search = new SearchField(
        QString(), [this](const QString &text) { widgetRef().set(contactsQueryProvider, text); }, m_directoryPage);
    m_search->setObjectName(QStringLiteral("contactsSearch"));
    // The query outlives the view; showing it keeps the list from being filtered by an invisible text.
    m_search->setText(widgetRef().read(contactsQueryProvider));
    auto *searchBox = new QHBoxLayout();
    searchBox->setContentsMargins(12, 4, 12, 8);
    searchBox->addWidget(m_search);
    directory->addLayout(searchBox);

    m_listStack = new QStackedWidget(m_directoryPage);
    m_list = new QListView(m_listStack);
    m_list->setObjectName(QStringLiteral("contactsList"));
    setUpPaintedList(m_list, m_model, m_delegate, false);
    m_empty = new ListEmpty(AppIcons::people, QString(), m_listStack);
    m_empty->setObjectName(QStringLiteral("contactsEmpty"));
    auto *listBox = new QWidget(m_listStack);
    auto *listLayout = new QVBoxLayout(listBox);
    listLayout->setContentsMargins(0, 0, 0, listBottomSpace);
    listLayout->addWidget(m_list);
    m_listStack->addWidget(listBox);
    m_listStack->addWidget(m_empty);
    m_async = new AsyncView(m_listStack, m_directoryPage);
    m_async->setKeepData(true);
    m_async->setRetry([this] { widgetRef().invalidate(directoryLiveProvider); });
    directory->addWidget(m_async, 1);
    m_body->addWidget(m_directoryPage);

    connect(m_delegate, &ContactRowDelegate::rowTapped, this, &ContactsCenter::select);
    connect(m_delegate, &ContactRowDelegate::starTapped, this, &ContactsCenter::toggleStar);
    connect(m_delegate, &ContactRowDelegate::callTapped, this, &ContactsCenter::call);
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, &ContactsCenter::retranslate);
    connect(AppColors::notifier(), &AppColorsNotifier::modeChanged, this, [this] {
        styleModeButton(m_extensionsMode);
        styleModeButton(m_crmMode);
        m_list->viewport()->update();
    });
    retranslate();
    startWatching();
}

ContactsCenter::~ContactsCenter() = default;

void ContactsCenter::retranslate()
{
    const auto &l10n = AppLocalizations::current();
    m_header->setTitle(l10n.contactsTitle());
    m_extensionsMode->setText(l10n.contactsExtensionsMode());
    m_crmMode->setText(AppLocalizations::contactsCrmMode());
    m_search->setPlaceholderText(l10n.contactsSearchHint());
    m_empty->setTitle(l10n.contactsEmpty());
    m_model->setFavouritesCaption(l10n.contactsFavourites());
    widgetRef().scheduleRefresh(); // the counts' tooltips
}

void ContactsCenter::refresh(kit::WidgetRef &ref)
{
    const bool crm = ref.watch(contactsCrmModeProvider);
    if (m_shownMode != crm) {
        m_shownMode = crm;
        (crm ? m_crmMode : m_extensionsMode)->setChecked(true);
        styleModeButton(m_extensionsMode);
        styleModeButton(m_crmMode);
    }
    if (crm) {
        // Not watching the live directory here also stops its polling while the CRM side is shown.
        showCounts(false, 0, 0, 0);
        // Made when shown and dropped when left, so its search starts empty each time the CRM side is opened.
        if (!m_crmPage) {
            m_crmPage = new CrmDirectoryBody(m_body);
            m_body->addWidget(m_crmPage);
        }
        m_body->setCurrentWidget(m_crmPage);
        return;
    }
    m_body->setCurrentWidget(m_directoryPage);
    if (m_crmPage) {
        delete m_crmPage;
        m_crmPage = nullptr;
    }

    const auto directory = ref.watch(directoryLiveProvider);
    const auto selected = ref.watch(selectedContactProvider);
    const QList<SpeedDial> speedDials = ref.watch(speedDialsProvider);
    const QString query = ref.watch(contactsQueryProvider);

    if (const auto &contacts = directory.valueOrNull()) {
        const PresenceCounts counts = presenceCounts(*contacts);
        showCounts(true, counts.available, counts.busy, counts.offline);
        const QList<DirectoryRow> rows = groupDirectory(*contacts, query, speedDials);
        m_model->setRows(rows, selected);
        m_listStack->setCurrentWidget(rows.isEmpty() ? static_cast<QWidget *>(m_empty) : m_list->parentWidget());
    } else {
        showCounts(false, 0, 0, 0);
    }
    AsyncStatus status;
    status.loading = directory.isLoading();
    status.hasData = directory.hasValue();
    if (directory.hasError()) {
        status.failure = failureKindOf(directory.error());
    }
    m_async->setStatus(status);
}

void ContactsCenter::showCounts(bool shown, int available, int busy, int offline)
{
    m_counts->setVisible(shown);
    if (!shown) {
        return;
    }
    const auto &l10n = AppLocalizations::current();
    auto *availableItem
        = static_cast<PresenceCount *>(m_counts->findChild<QWidget *>(QStringLiteral("count-available")));
    auto *busyItem = static_cast<PresenceCount *>(m_counts->findChild<QWidget *>(QStringLiteral("count-busy")));
    auto *offlineItem = static_cast<PresenceCount *>(m_counts->findChild<QWidget *>(QStringLiteral("count-offline")));
    availableItem->set(available, l10n.contactsPresenceAvailable());
    busyItem->set(busy, l10n.contactsPresenceBusy());
    offlineItem->set(offline, l10n.contactsPresenceOffline());
    offlineItem->setVisible(offline > 0);
}

const Contact *ContactsCenter::contactAt(const QModelIndex &index) const
{
    const DirectoryRow *row = m_model->rowAt(index.row());
    return row && row->kind == DirectoryRow::Kind::contact ? &row->contact : nullptr;
}

void ContactsCenter::select(const QModelIndex &index)
{
    const Contact *contact = contactAt(index);
    if (!contact) {
        return;
    }
    const QString id = contact->id;
    widgetRef().set(selectedContactProvider, std::optional<QString>(id));
    widgetRef().set(drillInProvider, true);
}

void ContactsCenter::toggleStar(const QModelIndex &index)
{
    const Contact *contact = contactAt(index);
    if (!contact) {
        return;
    }
    const Contact target = *contact;
    // Nothing here reports a failed toggle; like any unhandled action error it goes to the crash log.
    try {
        widgetRef().notifier(speedDialsProvider).toggleExtension(target.id, target.name, target.number);
    } catch (...) {
        CrashReporter::logException(QStringLiteral("zone"), std::current_exception());
    }
}

void ContactsCenter::call(const QModelIndex &index)
{
    const Contact *contact = contactAt(index);
    if (!contact) {
        return;
    }
    kit::fireAndForget(widgetRef().notifier(callControllerProvider).dialContact(*contact));
}

} // namespace tervanis
