/*
 * Draws the agent's presence as a clickable chip and carries a newly chosen status to the contact
 * centre. A click opens a menu whose entries lead to choose(), which either switches to the
 * contact centre section or starts applyPresence(). That coroutine writes the status provider
 * first and calls the repository afterwards, putting the old status back if a call throws. The
 * chip does not watch the status itself: it shows what setStatus() was last given, while refresh()
 * follows the session and enables or disables the chip, which in turn governs the arrow and the
 * menu.
 */
#include "features/shell/widgets/presence_chip.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/call_state_colors.h"
#include "data/providers/agent_providers.h"
#include "data/providers/call_providers.h"
#include "data/providers/shell_selections.h"
#include "domain/contracts/agent_repository.h"
#include "domain/entities/call_queue.h"
#include "kit/async/fire_and_forget.h"
#include "services/session/auth_controller.h"
#include "shared/async_view.h"
#include "shared/snack_bar.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace tervanis {

namespace {

constexpr int chipHeight = 26;
constexpr int chipDot = 8;
constexpr int chipPadding = 10;
constexpr int chipArrow = 16;
constexpr int presenceMenuIcon = 16;

// These codes are compared, stored in the status provider and sent to the repository as they
// stand, so they are never translated; statusLabel() supplies the text for display.
const QString kAvailable = QStringLiteral("available");
const QString kPaused = QStringLiteral("paused");
const QString kOffline = QStringLiteral("offline");

// Gives an empty list when the queues were never asked for, are still without a value, or have no
// usable id; applyPresence() passes that list on unchanged.
QStringList knownQueueIds(kit::ProviderContainer &container)
{
    // Only what is already loaded: the chip never starts a load of its own.
    QStringList ids;
    if (!container.contains(queuesProvider)) {
        return ids;
    }
    const auto queues = container.read(queuesProvider);
    if (!queues.hasValue()) {
        return ids;
    }
    for (const CallQueue &queue : queues.value()) {
        if (!queue.id.isEmpty()) {
            ids << queue.id;
        }
    }
    return ids;
}

// Shared by sizeHint() and paintEvent(): the width is measured in the font that is drawn,
// otherwise the text could be cut or leave a gap.
QFont chipFont(const QWidget *widget)
{
    QFont font = widget->font();
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

QString statusLabel(const QString &status)
{
    // The comparisons are exact and case-sensitive: "paused" is translated, while "Paused" would
    // reach the last line and be shown unchanged.
    const AppLocalizations &l10n = AppLocalizations::current();
    if (status == kAvailable) {
        return l10n.presenceAvailable();
    }
    if (status == kPaused) {
        return l10n.presencePaused();
    }
    if (status == u"busy") {
        return l10n.presenceBusy();
    }
    if (status == u"wrap_up") {
        return AppLocalizations::presenceWrapUp();
    }
    if (status == kOffline) {
        return l10n.presenceOffline();
    }
    return status;
}

QCoro::Task<> applyPresence(kit::ProviderContainer *container, QString status, QPointer<QWidget> host)
{
    // Read before the provider is overwritten, because it decides whether a pause has to be ended
    // and is the value restored on failure.
    const QString previous = container->read(agentStatusProvider);
    if (previous == status) {
        co_return;
    }
    container->set(agentStatusProvider, status);
    // The coroutine can outlive the container while it waits for the repository, so after a wait
    // the container is reached only through this weak handle.
    const kit::WeakContainer weak(*container);
    try {
        const std::shared_ptr<AgentRepository> repository = container->read(agentRepositoryProvider);
        // Collected before the first co_await, while the raw container pointer may still be used.
        const QStringList queueIds = knownQueueIds(*container);
        // Every step counts: the chip must never say "available" while the platform still holds the agent paused
        // or in its old status.
        if (previous == kPaused) {
            co_await repository->unpause(queueIds);
            co_await repository->setStatus(kAvailable);
            // Going from "paused" to "offline" makes three calls in turn: unpause, "available",
            // "offline". Going from "paused" to "available" stops after the second.
            if (status != kAvailable) {
                co_await repository->setStatus(status);
            }
        } else {
            co_await repository->setStatus(status);
        }
    } catch (...) {
        // The status is restored even if the window has gone, and the message needs the window but
        // not the container, so each is checked separately.
        if (auto *live = weak.get()) {
            live->set(agentStatusProvider, previous);
        }
        if (host) {
            SnackBar::show(host, AppLocalizations::failureMessage(failureKindOf(std::current_exception())));
        }
    }
}

PresenceChip::PresenceChip(kit::ProviderContainer *container, QWidget *parent)
    : QAbstractButton(parent), kit::Consumer(this, container)
{
    setObjectName(QStringLiteral("PresenceChip"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { openMenu(); });
    // m_text holds a translated string, so the same status is set again to fetch it in the new
    // language.
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] { setStatus(m_status); });
    startWatching();
}

void PresenceChip::refresh(kit::WidgetRef &ref)
{
    const std::optional<Session> session = ref.watch(sessionProvider);
    // The permission is expressed through the enabled state alone; sizeHint(), paintEvent() and
    // openMenu() all read it from there.
    setEnabled(SessionRbac::can(session, QStringLiteral("presence:update")));
    setToolTip(AppLocalizations::current().presenceChange());
    update();
}

void PresenceChip::setStatus(const QString &status)
{
    m_status = status;
    m_text = statusLabel(status);
    setAccessibleName(m_text);
    // The preferred width depends on the text, so the layout has to ask for it again after a
    // change of status or language.
    updateGeometry();
    update();
}

QSize PresenceChip::sizeHint() const
{
    const QFontMetrics metrics(chipFont(this));
    const int arrow = isEnabled() ? chipArrow : 0;
    // With a text 60 pixels wide this gives 10 + 8 + 6 + 60 + 16 + 10 = 110 when enabled, and 94
    // without the arrow.
    return {chipPadding + chipDot + 6 + metrics.horizontalAdvance(m_text) + arrow + chipPadding, chipHeight};
}

void PresenceChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the one-pixel outline on pixel centres, so it stays sharp and is
    // not clipped at the edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(box, chipHeight / 2.0, chipHeight / 2.0);
    p.fillPath(outline, underMouse() && isEnabled() ? AppColors::surfaceSunken() : AppColors::surface());
    p.setPen(QPen(AppColors::border(), 1));
    p.drawPath(outline);

    const QColor dot = callColors().forPresence(m_status);
    const int centreY = height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    p.drawEllipse(QPoint(chipPadding + chipDot / 2, centreY), chipDot / 2, chipDot / 2);

    p.setFont(chipFont(this));
    p.setPen(AppColors::text());
    const int textLeft = chipPadding + chipDot + 6;
    const int arrow = isEnabled() ? chipArrow : 0;
    // Only half the right padding is kept free here. At a width of 110 the text box runs from 24
    // to 89, where the arrow's box begins, leaving the 60-pixel text 5 pixels to spare.
    p.drawText(QRect(textLeft, 0, width() - textLeft - arrow - chipPadding / 2, height()),
        Qt::AlignVCenter | Qt::AlignLeft, m_text);
    if (isEnabled()) {
        p.setFont(AppIcons::font(chipArrow));
        p.setPen(AppColors::textMuted());
        p.drawText(QRect(width() - chipArrow - chipPadding / 2, 0, chipArrow, height()), Qt::AlignCenter,
            AppIcons::glyph(AppIcons::arrowDropDown));
    }
}

QMenu *PresenceChip::openMenu()
{
    if (!isEnabled()) {
        return nullptr;
    }
    const AppLocalizations &l10n = AppLocalizations::current();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("presenceMenu"));
    // The menu deletes itself on closing, so a caller may use the returned pointer only while the
    // menu is open.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const struct
    {
        QString value;
        QString text;
        char16_t icon;
    } entries[] = {
        {kAvailable, l10n.presenceAvailable(), AppIcons::fiberManualRecord},
        {kPaused, l10n.presencePausedEntry(), AppIcons::pauseCircleOutline},
        {kOffline, l10n.presenceOffline(), AppIcons::radioButtonOff},
    };
    for (const auto &entry : entries) {
        // The current status carries a check mark at the right end of its entry (the menu's shortcut column).
        const QString mark = entry.value == m_status ? QStringLiteral("\t\u2713") : QString();
        QAction *action = menu->addAction(
            AppIcons::icon(entry.icon, callColors().forPresence(entry.value), presenceMenuIcon), entry.text + mark);
        action->setData(entry.value);
        action->setObjectName(QStringLiteral("presence_") + entry.value);
        // The value is copied into the handler: popup() returns at once, and the entries array is
        // gone by the time the user picks something.
        connect(action, &QAction::triggered, this, [this, value = entry.value] { choose(value); });
    }
    menu->popup(mapToGlobal(QPoint(0, height())));
    return menu;
}

void PresenceChip::choose(const QString &value)
{
    kit::WidgetRef &ref = widgetRef();
    // Choosing "paused" changes no status here; it only leads the user to the section where the
    // pause is made.
    if (value == kPaused) {
        // The pause reason is picked in the contact centre's agent-status panel.
        ref.set(navSectionProvider, NavSection::contactCenter);
        return;
    }
    // The window, not the chip, is the host for a failure message, and the guarded pointer lets it
    // close while the calls are still running.
    kit::fireAndForget(applyPresence(&ref.container(), value, QPointer<QWidget>(window())));
}

} // namespace tervanis
