/*
 * Shows the mailbox's messages as a list with the number still unheard in the header, or an empty
 * notice when there are none. The constructor builds the widgets once and starts watching; after
 * that refresh() takes the messages and the selected id from their providers and passes them to
 * the status view, the model and the label. A click marks no row itself: it stores the id in a
 * provider, and the mark comes back through refresh().
 */
#include "features/voicemail/voicemail_center.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_icons.h"
#include "data/providers/call_providers.h"
#include "data/providers/shell_selections.h"
#include "shared/async_status.h"
#include "features/voicemail/voicemail_list_model.h"
#include "shared/async_view.h"
#include "shared/plain_label.h"
#include "shared/state_views.h"

#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tervanis {

namespace { } // namespace

VoicemailCenter::VoicemailCenter(QWidget *parent)
    : QWidget(parent), kit::Consumer(this), m_model(new VoicemailListModel(this))
{
    setObjectName(QStringLiteral("voicemailCenter"));
    const auto &l10n = AppLocalizations::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_unheard = plainLabel({}, this);
    m_unheard->setObjectName(QStringLiteral("voicemailUnheard"));
    QFont small = m_unheard->font();
    small.setPixelSize(11);
    m_unheard->setFont(small);
    m_unheard->setProperty("tvRole", QStringLiteral("faint"));
    m_header = new PanelHeader(l10n.vmTitle(), m_unheard, this);
    column->addWidget(m_header);

    m_pages = new QStackedWidget(this);
    m_list = new QListView(m_pages);
    m_list->setObjectName(QStringLiteral("voicemailList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new VoicemailRowDelegate(m_list));
    // Holds only as long as VoicemailRowDelegate gives all rows the same height.
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    // The view's own selection stays off; the marked row is the one whose id the model was given,
    // which the delegate reads through SelectedRole.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        widgetRef().set(selectedVoicemailProvider,
            std::optional<QString>(index.data(VoicemailListModel::IdRole).toString()));
        widgetRef().set(drillInProvider, true);
    });
    m_pages->addWidget(m_list);
    m_empty = new ListEmpty(AppIcons::voicemail, l10n.vmEmpty(), m_pages);
    m_empty->setObjectName(QStringLiteral("voicemailEmpty"));
    m_pages->addWidget(m_empty);
    m_async = new AsyncView(m_pages, this);
    m_async->setKeepData(false);
    m_async->setRetry([this] { widgetRef().invalidate(voicemailsProvider); });
    column->addWidget(m_async, 1);

    // The two titles are set only here and in the constructor, so they are renewed by hand; the
    // unheard count has its suffix added in refresh() and needs a new run of that.
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] {
        m_header->setTitle(AppLocalizations::current().vmTitle());
        m_empty->setTitle(AppLocalizations::current().vmEmpty());
        widgetRef().scheduleRefresh();
    });
    startWatching();
}

VoicemailCenter::~VoicemailCenter() = default;

void VoicemailCenter::refresh(kit::WidgetRef &ref)
{
    const auto messages = ref.watch(voicemailsProvider);
    const std::optional<QString> selected = ref.watch(selectedVoicemailProvider);
    m_async->setStatus(asyncStatusOf(messages));
    m_model->setSelectedId(selected);
    // Without a value there is nothing to count, so an old number must not stay in the header.
    if (!messages.hasValue()) {
        m_unheard->clear();
        return;
    }
    const QList<VoicemailMessage> &list = messages.value();
    qsizetype unheard = 0;
    for (const VoicemailMessage &message : list) {
        unheard += message.unheard ? 1 : 0;
    }
    m_unheard->setText(QString::number(unheard) + AppLocalizations::current().vmUnheardSuffix());
    // A value can be present while a load is still running. The count follows it at once, but the
    // rows and the choice of page wait until loading is over.
    if (!messages.isLoading()) {
        m_model->setMessages(list);
        m_pages->setCurrentWidget(list.isEmpty() ? static_cast<QWidget *>(m_empty) : m_list);
    }
}

} // namespace tervanis
