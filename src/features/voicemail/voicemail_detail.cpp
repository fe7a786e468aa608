/*
 * Shows the selected voicemail message with a call button, a player and, if permitted, a delete
 * action. refresh() looks the selected id up in the watched message list and either shows the
 * empty page or calls build(), which it skips while a key made of the displayed values is
 * unchanged. Only the parts around the player are thrown away on a rebuild; the player itself
 * lives as long as its message stays selected, so playback survives new data. Deleting runs as a
 * free coroutine that may outlast the pane.
 */
#include "features/voicemail/voicemail_detail.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_icons.h"
#include "data/providers/call_providers.h"
#include "data/providers/repository_providers.h"
#include "data/providers/shell_selections.h"
#include "domain/contracts/voicemail_repository.h"
#include "domain/entities/session.h"
#include "features/voicemail/voicemail_player.h"
#include "kit/async/fire_and_forget.h"
#include "services/session/auth_controller.h"
#include "services/telephony/call_controller.h"
#include "shared/detail_widgets.h"
#include "shared/snack_bar.h"
#include "shared/state_views.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int vmHeroCircle = 54;
const QString deletePermission = QStringLiteral("voicemail:delete");

// Takes its arguments by value, since they must stay valid in the coroutine after the button that
// started it is gone. The view is guarded by a QPointer and the container by a weak handle, both
// checked again after the wait.
QCoro::Task<> deleteMessage(QPointer<QWidget> view, kit::ProviderContainer *container, QString id)
{
    // The button is only shown with the permission, but it may have gone since it was drawn.
    if (!SessionRbac::can(container->read(sessionProvider), deletePermission)) {
        co_return;
    }
    // Kept apart from the view so that a failure can still be reported in the window when the pane
    // itself has gone.
    const QPointer<QWidget> host = view ? view->window() : nullptr;
    const auto &l10n = AppLocalizations::current();
    // Copied before the wait, so the notice appears in the language that was in use at the press.
    const QString doneText = l10n.vmDeleted();
    const QString failedText = l10n.vmDeleteFailed();
    const kit::WeakContainer weak(*container);
    try {
        co_await container->read(voicemailRepositoryProvider)->deleteMessage(id);
    } catch (...) {
        if (host) {
            SnackBar::show(host, failedText);
        }
        co_return;
    }
    // The pane or the container may have gone during the deletion; the selection is touched only
    // when both are still there.
    auto *live = weak.get();
    if (!view || !live) {
        co_return;
    }
    // Clearing the selection makes refresh() fall back to the empty page and drop the player;
    // invalidating the list then has the messages loaded again without the deleted one.
    live->set(selectedVoicemailProvider, std::optional<QString>());
    live->invalidate(voicemailsProvider);
    if (host) {
        SnackBar::show(host, doneText);
    }
}

// The hero's leading circle: white at 16 % holding a white voicemail icon.
QLabel *heroBubble()
{
    auto *bubble = new QLabel(AppIcons::glyph(AppIcons::voicemail));
    bubble->setFont(AppIcons::font(26));
    bubble->setAlignment(Qt::AlignCenter);
    bubble->setFixedSize(vmHeroCircle, vmHeroCircle);
    // The alpha of 41 out of 255 is about 16 %, and a radius of half the side, 54 / 2 = 27, turns
    // the square label into a circle.
    bubble->setStyleSheet(
        QStringLiteral("color: white; background: rgba(255, 255, 255, 41); border-radius: %1px;").arg(vmHeroCircle / 2));
    return bubble;
}

} // namespace

// m_pages has to stay declared before m_empty and m_scroll in the class: members are initialised
// in declaration order, and both take it as their parent.
VoicemailDetail::VoicemailDetail(QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_pages(new QStackedWidget(this))
    , m_empty(new EmptyDetail(AppIcons::voicemail, QString(), QString(), m_pages))
    , m_scroll(new QScrollArea(m_pages))
{
    setObjectName(QStringLiteral("voicemailDetail"));
    m_empty->setObjectName(QStringLiteral("voicemailDetailEmpty"));
    layDetailPages(this, m_pages, m_empty, m_scroll);
    m_content = new QWidget(m_scroll);
    m_content->setObjectName(QStringLiteral("voicemailMessage"));
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(20, 20, 20, 20);
    m_column->setSpacing(14);
    // The gap and the stretch stay last in the column, because build() inserts its widgets at
    // positions 0 to 2 ahead of them; the stretch keeps the content at the top.
    m_column->addSpacing(20);
    m_column->addStretch(1);
    m_scroll->setWidget(m_content);
    // With the key cleared, the next refresh() builds again even for the same message, which
    // renews the texts. The player is kept, so a change of language does not stop the sound.
    const auto rebuild = [this] {
        m_shownKey.clear();
        widgetRef().scheduleRefresh();
    };
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, rebuild);
    startWatching();
}

VoicemailDetail::~VoicemailDetail() = default;

void VoicemailDetail::refresh(kit::WidgetRef &ref)
{
    const auto &l10n = AppLocalizations::current();
    // Without a value the list counts as empty, so the selected message is not found and the empty
    // page is shown.
    const QList<VoicemailMessage> messages = ref.watch(voicemailsProvider).valueOr({});
    const std::optional<QString> selected = ref.watch(selectedVoicemailProvider);
    const std::optional<Session> session = ref.watch(sessionProvider);
    std::optional<VoicemailMessage> message;
    if (selected) {
        for (const VoicemailMessage &candidate : messages) {
            if (candidate.id == *selected) {
                message = candidate;
                break;
            }
        }
    }
    if (!message) {
        m_empty->setTitle(l10n.vmSelectTitle());
        m_empty->setSubtitle(l10n.vmSelectText());
        m_pages->setCurrentWidget(m_empty);
        // Leaving the message ends its playback.
        delete m_player;
        m_player = nullptr;
        // Selecting the same message again must build it anew, since its player has just been
        // deleted.
        m_shownKey.clear();
        return;
    }
    m_pages->setCurrentWidget(m_scroll);
    const bool mayDelete = SessionRbac::can(session, deletePermission);
    // The separator keeps neighbouring fields apart: without it "ab" + "c" and "a" + "bc" would
    // give the same key. The unheard flag is left out on purpose of the comparison, as it changes
    // while a message is played and is handed to the player below without a rebuild.
    const QString key = message->id + QChar(0x1f) + message->displayName() + QChar(0x1f) + message->callerNumber
        + QChar(0x1f) + QString::number(message->duration) + QChar(0x1f) + (mayDelete ? u'1' : u'0');
    if (m_player && m_player->messageId() == message->id) {
        m_player->setUnheard(message->unheard);
    }
    if (key == m_shownKey) {
        return;
    }
    m_shownKey = key;
    build(*message, mayDelete);
}

void VoicemailDetail::build(const VoicemailMessage &message, bool mayDelete)
{
    const auto &l10n = AppLocalizations::current();
    // Deleting a widget also takes it out of m_column, so the insert positions below hold again:
    // top part 0, player 1, actions 2. m_actions must be reset as well, because it is not created
    // again without the permission.
    delete m_top;
    delete m_actions;
    m_actions = nullptr;
    // A player belongs to one message id and cannot be reused for another; one with the same id
    // goes on playing through the rebuild.
    if (m_player && m_player->messageId() != message.id) {
        delete m_player;
        m_player = nullptr;
    }

    m_top = new QWidget(m_content);
    auto *topColumn = new QVBoxLayout(m_top);
    topColumn->setContentsMargins(0, 0, 0, 0);
    kit::ProviderContainer *container = &widgetRef().container();
    const QString number = message.callerNumber;
    auto *call = new MiniButton(l10n.vmCall(), AppIcons::phone, BtnKind::go,
        [container, number] { kit::fireAndForget(container->notifier(callControllerProvider).dialNumber(number)); });
    call->setObjectName(QStringLiteral("voicemailCall"));
    auto *hero = new DetailHero(message.displayName(),
        message.unknownCaller() ? l10n.vmUnknownNumber() : message.callerNumber,
        l10n.vmTagPrefix() + message.durationLabel(), heroBubble(), call, m_top);
    hero->setObjectName(QStringLiteral("voicemailHero"));
    topColumn->addWidget(hero);
    m_column->insertWidget(0, m_top);

    if (!m_player) {
        m_player = new VoicemailPlayer(container, message.id, message.duration, message.unheard, m_content);
        m_column->insertWidget(1, m_player);
    }

    if (mayDelete) {
        m_actions = new QWidget(m_content);
        m_actions->setObjectName(QStringLiteral("voicemailActions"));
        auto *actions = new QVBoxLayout(m_actions);
        actions->setContentsMargins(0, 0, 0, 0);
        actions->setSpacing(8);
        actions->addWidget(new Eyebrow(l10n.vmActions(), m_actions));
        const QString id = message.id;
        // The button's action holds the pane only weakly, and the id as a copy, because the
        // deletion can finish after both the pane and the message object are gone.
        QPointer<QWidget> self(this);
        auto *remove = new MiniButton(l10n.vmDelete(), std::nullopt, BtnKind::normal,
            [self, container, id] { kit::fireAndForget(deleteMessage(self, container, id)); });
        remove->setObjectName(QStringLiteral("voicemailDelete"));
        auto *card = new InfoCard({}, m_actions);
        card->addRow(
            new InfoRow({l10n.vmDeleteThis(), l10n.vmDelete(), AppIcons::trash, nullptr, remove, false, false}));
        actions->addWidget(card);
        m_column->insertWidget(2, m_actions);
    }
}

} // namespace tervanis
