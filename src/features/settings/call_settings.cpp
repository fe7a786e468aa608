/*
 * Builds the page for an agent's call behaviour and keeps it in step with the providers. Values
 * come in through refresh, which watches preferences, session, server settings and follow-me and
 * draws them into rows the constructor made. Changes go the other way: a toggle or the forwarding
 * field starts a coroutine that writes through a repository or store and then invalidates the
 * matching provider, so that the stored state is read back. The page can be destroyed during a
 * write, so each coroutine holds the container weakly, and those that show a message check a
 * QPointer first.
 */
#include "features/settings/call_settings.h"

#include "core/call/call_prefs.h"
#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/providers/agent_providers.h"
#include "data/providers/call_providers.h"
#include "data/providers/current_extension_providers.h"
#include "data/repositories/extension_settings_repository.h"
#include "domain/contracts/repositories.h"
#include "kit/async/fire_and_forget.h"
#include "shared/async_status.h"
#include "features/settings/settings_widgets.h"
#include "services/session/auth_controller.h"
#include "shared/async_view.h"
#include "shared/plain_label.h"
#include "shared/state_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

// Compares the whole string, case included, so "Ring_Sequentially" would be returned as it is. An
// empty strategy gives an empty label.
QString followMeStrategyLabel(const QString &strategy)
{
    if (strategy == u"ring_sequentially") {
        return QStringLiteral("Secuencial (uno por uno)");
    }
    if (strategy == u"ring_simultaneously") {
        return QStringLiteral("Simultáneo (todos a la vez)");
    }
    return strategy;
}

// Creates all widgets once; refresh later only changes their values, visibility and handlers. The
// three server toggles get no handler here, because whether they may act depends on the session's
// permission.
CallSettings::CallSettings(QWidget *parent) : QWidget(parent), kit::Consumer(this)
{
    setObjectName(QStringLiteral("CallSettings"));
    const AppLocalizations &t = AppLocalizations::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 12);
    column->setSpacing(12);
    column->addWidget(new Eyebrow(t.callsTitle(), this));

    // The handlers below capture the container and not the page, since neither the save nor the
    // retry needs a widget.
    kit::ProviderContainer *container = &widgetRef().container();
    m_autoAnswer = new ToggleRow(t.callsAutoAnswer(), t.callsAutoAnswerHint(), this);
    m_autoAnswer->setObjectName(QStringLiteral("callsAutoAnswer"));
    m_autoAnswer->setOnChanged([container](bool on) { kit::fireAndForget(saveAutoAnswer(container, on)); });
    column->addWidget(m_autoAnswer);

    // Only the server-backed rows go into the scroll area that m_server wraps. Auto-answer stays
    // outside, so the status of the server request does not affect it.
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget(scroll);
    list->setProperty("tvRole", QStringLiteral("page"));
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    m_dnd = new ToggleRow(t.callsDnd(), t.callsDndHint(), list);
    m_dnd->setObjectName(QStringLiteral("callsDnd"));
    m_waiting = new ToggleRow(t.callsWaiting(), t.callsWaitingHint(), list);
    m_waiting->setObjectName(QStringLiteral("callsWaiting"));
    m_forwarding = new ToggleRow(t.callsForwarding(), t.callsForwardingHint(), list);
    m_forwarding->setObjectName(QStringLiteral("callsForwarding"));
    rows->addWidget(m_dnd);
    rows->addWidget(m_waiting);
    rows->addWidget(m_forwarding);

    m_forwardField = new QWidget(list);
    m_forwardField->setObjectName(QStringLiteral("callsForwardField"));
    auto *field = new QHBoxLayout(m_forwardField);
    field->setContentsMargins(0, 0, 0, 0);
    m_forwardEdit = new QLineEdit(m_forwardField);
    m_forwardEdit->setObjectName(QStringLiteral("callsForwardEdit"));
    m_forwardEdit->setPlaceholderText(t.callsForwardTo());
    m_forwardEdit->setToolTip(t.callsForwardTo());
    m_forwardEdit->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_forwardSave = new QToolButton(m_forwardField);
    m_forwardSave->setObjectName(QStringLiteral("callsForwardSave"));
    m_forwardSave->setProperty("tvRole", QStringLiteral("iconButton"));
    m_forwardSave->setFont(AppIcons::font(20));
    m_forwardSave->setText(AppIcons::glyph(0xe5ca));
    m_forwardSave->setToolTip(t.callsForwardSave());
    auto *label = new QLabel(t.callsForwardTo(), m_forwardField);
    label->setProperty("tvRole", QStringLiteral("muted"));
    field->addWidget(label);
    field->addWidget(m_forwardEdit, 1);
    field->addWidget(m_forwardSave);
    rows->addWidget(m_forwardField);
    // The explicit hide matters for the first refresh: it copies the stored number into the edit
    // only when the field goes from hidden to shown.
    m_forwardField->hide();
    connect(m_forwardSave, &QToolButton::clicked, this, [this] {
        ExtensionCallSettingsChange change;
        change.forwardTo = m_forwardEdit->text().trimmed();
        kit::fireAndForget(update(change));
    });
    connect(m_forwardEdit, &QLineEdit::returnPressed, this, [this] {
        ExtensionCallSettingsChange change;
        change.forwardTo = m_forwardEdit->text();
        kit::fireAndForget(update(change));
    });

    m_followMe = new QWidget(list);
    m_followMe->setObjectName(QStringLiteral("callsFollowMe"));
    auto *followMe = new QVBoxLayout(m_followMe);
    followMe->setContentsMargins(0, 8, 0, 0);
    followMe->setSpacing(8);
    followMe->addWidget(new Eyebrow(t.callsFollowMeTitle(), m_followMe));
    // Title and subtitle stay empty until showFollowMe fills them from the configuration.
    m_followMeRow = new ToggleRow(QString(), QString(), m_followMe);
    m_followMeRow->setObjectName(QStringLiteral("callsFollowMeRow"));
    followMe->addWidget(m_followMeRow);
    m_destinations = new QFrame(m_followMe);
    m_destinations->setObjectName(QStringLiteral("callsFollowMeDestinations"));
    m_destinations->setProperty("tvRole", QStringLiteral("tile"));
    m_destinationRows = new QVBoxLayout(m_destinations);
    m_destinationRows->setContentsMargins(12, 6, 12, 6);
    m_destinationRows->setSpacing(0);
    followMe->addWidget(m_destinations);
    rows->addWidget(m_followMe);
    m_followMe->hide();

    auto *note = settingsText(t.callsSavedNote(), true, list);
    rows->addWidget(note);
    rows->addStretch(1);
    scroll->setWidget(list);

    m_server = new AsyncView(scroll, this);
    m_server->setObjectName(QStringLiteral("callsServerSettings"));
    m_server->setKeepData(false);
    m_server->setRetry([container] { container->invalidate(extensionSettingsProvider); });
    column->addWidget(m_server, 1);

    // Must stay last: refresh uses the widgets created above without null checks.
    startWatching();
}

// Runs again whenever a watched provider changes, so it has to cope with any mix of loading,
// failed and loaded values. Local preferences, server settings and follow-me are handled one after
// the other, and a failure in one does not stop the next from being drawn.
void CallSettings::refresh(kit::WidgetRef &ref)
{
    const kit::AsyncValue<CallPrefs> prefs = ref.watch(callPrefsProvider);
    // Shown as off until the preferences have finished loading and hold a value.
    m_autoAnswer->setValue(!prefs.isLoading() && prefs.hasValue() && prefs.value().autoAnswer);

    const std::optional<Session> session = ref.watch(sessionProvider);
    const bool mayUpdate = SessionRbac::can(session, QStringLiteral("extension:update"));
    const bool mayViewFollowMe = SessionRbac::can(session, QStringLiteral("follow_me:view"));

    const kit::AsyncValue<ExtensionCallSettings> settings = ref.watch(extensionSettingsProvider);
    m_server->setStatus(asyncStatusOf(settings));
    // On an error or without a value the rows keep what they last showed; m_server has already
    // received the status.
    if (settings.hasValue() && !settings.hasError()) {
        const ExtensionCallSettings &value = settings.value();
        m_dnd->setValue(value.doNotDisturb);
        m_waiting->setValue(value.callWaiting);
        m_forwarding->setValue(value.callForwarding);
        // The number can be edited only while forwarding is on and the session may update the
        // extension; either one missing hides the field.
        const bool showField = value.callForwarding && mayUpdate;
        // Copying the number only on the change from hidden to shown keeps a later refresh from
        // overwriting what the user is typing. isHidden reports this widget's own flag, whereas
        // isVisible would also be false while the whole page is not on screen.
        if (showField && m_forwardField->isHidden()) {
            m_forwardEdit->setText(value.forwardTo);
        }
        m_forwardField->setVisible(showField);
    }
    // Without the update permission the rows lose their handlers but still show the server's
    // values.
    for (ToggleRow *row : {m_dnd, m_waiting, m_forwarding}) {
        if (!mayUpdate) {
            row->setOnChanged({});
        }
    }
    if (mayUpdate && !m_dnd->isInteractive()) {
        // The permission came back with a new session: ask for changes again.
        const auto ask = [this](std::optional<bool> ExtensionCallSettingsChange::*member) {
            // The member pointer is captured by value because the inner handler outlives this
            // call. Each change sets just one field: for m_dnd, dnd becomes true or false and the
            // handler leaves the others untouched.
            return [this, member](bool on) {
                ExtensionCallSettingsChange change;
                change.*member = on;
                kit::fireAndForget(update(change));
            };
        };
        m_dnd->setOnChanged(ask(&ExtensionCallSettingsChange::dnd));
        m_waiting->setOnChanged(ask(&ExtensionCallSettingsChange::callWaiting));
        m_forwarding->setOnChanged(ask(&ExtensionCallSettingsChange::forwarding));
    }

    // Returning before the watch means follow-me is not requested here for a session that may not
    // view it.
    if (!mayViewFollowMe) {
        m_followMe->hide();
        return;
    }
    const kit::AsyncValue<std::optional<FollowMeConfig>> followMe = ref.watch(followMeProvider);
    // The section keeps the previous values while it reloads after a change.
    if (followMe.hasError() || !followMe.hasValue()) {
        // A settled failure hides the section, and so does a first load with nothing drawn yet.
        // Only a reload with the section already shown leaves it alone.
        if (!followMe.isLoading() || !m_followMeShown) {
            showFollowMe(std::nullopt);
        }
        return;
    }
    showFollowMe(followMe.value());
}

// Draws the section from scratch for a configuration, or hides it for nullopt. The early return
// leaves the old destination rows in place, hidden with their parent, until the next configuration
// replaces them.
void CallSettings::showFollowMe(const std::optional<FollowMeConfig> &config)
{
    m_followMeShown = config.has_value();
    m_followMe->setVisible(config.has_value());
    if (!config) {
        return;
    }
    const AppLocalizations &t = AppLocalizations::current();
    m_followMeRow->setTitle(config->name.isEmpty() ? t.callsFollowMe() : config->name);
    // A sequential strategy with a ring timeout of 20 reads "Secuencial (uno por uno)", the
    // separator, then "20s".
    m_followMeRow->setSubtitle(followMeStrategyLabel(config->strategy) + t.callsRingSeparator()
        + QString::number(config->ringTimeout) + QStringLiteral("s"));
    m_followMeRow->setValue(config->enabled);
    // Copied because the handler runs long after the config reference has ended. Setting the
    // handler on each call keeps it bound to the id now shown.
    const QString id = config->id;
    m_followMeRow->setOnChanged([this, id](bool on) { kit::fireAndForget(setFollowMe(id, on)); });

    // takeAt only detaches the layout item and leaves the widget alive under m_destinations, so
    // both need deleting. Deleting a line also deletes its badge and labels, which are its
    // children.
    while (QLayoutItem *item = m_destinationRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_destinations->setVisible(!config->destinations.isEmpty());
    for (qsizetype i = 0; i < config->destinations.size(); ++i) {
        const FollowMeDestination &destination = config->destinations[i];
        auto *line = new QFrame(m_destinations);
        line->setObjectName(QStringLiteral("followMeDestination"));
        // Each line but the last gets a divider: with three destinations, indexes 0 and 1 have one
        // and index 2 does not.
        if (i + 1 < config->destinations.size()) {
            line->setProperty("tvRole", QStringLiteral("infoRow"));
            line->setProperty("tvDivider", true);
        }
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 6, 0, 6);
        row->setSpacing(10);
        auto *badge = new QLabel(QString::number(destination.priority), line);
        badge->setAlignment(Qt::AlignCenter);
        badge->setFixedSize(22, 22);
        badge->setProperty("tvRole", QStringLiteral("brandIconTile"));
        badge->setFont(themeFont(12, 600));
        AppTextStyle figures = AppTheme::bodyMedium();
        // Digits of equal width keep the numbers aligned from row to row.
        figures.tabularFigures = true;
        // A destination without a number shows its type, so the row is not left blank.
        auto *number = plainLabel(destination.number.isEmpty() ? destination.type : destination.number, line);
        number->setObjectName(QStringLiteral("followMeNumber"));
        number->setFont(figures.font());
        auto *timeout = new QLabel(QString::number(destination.ringTimeout) + QStringLiteral("s"), line);
        timeout->setProperty("tvRole", QStringLiteral("muted"));
        row->addWidget(badge);
        row->addWidget(number, 1);
        row->addWidget(timeout);
        m_destinationRows->addWidget(line);
    }
}

// Sends one change for the current extension and reports the outcome. The change is taken by value
// because the coroutine frame must own it across the await. Without an extension id it ends
// without a request or a message.
QCoro::Task<> CallSettings::update(ExtensionCallSettingsChange change)
{
    // Both guards are taken before the await, while page and container are still known to exist.
    QPointer<CallSettings> self(this);
    kit::ProviderContainer *container = &widgetRef().container();
    const kit::WeakContainer weak(*container);
    const std::optional<QString> extensionId = container->read(currentExtensionIdProvider);
    if (!extensionId) {
        co_return;
    }
    bool saved = false;
    // Any exception becomes saved = false, so the steps below handle both outcomes in one place.
    try {
        co_await container->read(extensionSettingsRepositoryProvider)->update(*extensionId, change);
        saved = true;
    } catch (...) {
        saved = false;
    }
    // Reloading does not depend on the page: if it was closed meanwhile, other readers of the
    // provider still get the new values.
    if (saved && weak.get()) {
        weak.get()->invalidate(extensionSettingsProvider);
    }
    if (self) {
        const AppLocalizations &t = AppLocalizations::current();
        showSettingsMessage(this, saved ? t.callsSaved() : t.callsSaveFailed());
    }
}

// Switches one follow-me configuration on or off. Success shows no message, as the reloaded
// section displays the result; failure shows a message and leaves the provider as it was.
QCoro::Task<> CallSettings::setFollowMe(QString id, bool on)
{
    QPointer<CallSettings> self(this);
    const kit::WeakContainer container(widgetRef().container());
    try {
        co_await container.get()->read(followMeRepositoryProvider)->setEnabled(id, on);
    } catch (...) {
        if (self) {
            showSettingsMessage(this, AppLocalizations::current().callsFollowMeFailed());
        }
        co_return;
    }
    if (auto *live = container.get()) {
        live->invalidate(followMeProvider);
    }
}

// Static, so closing the page cannot leave it with a dangling this. The container must be alive at
// the call; after the await it is reached only through the weak handle.
QCoro::Task<> CallSettings::saveAutoAnswer(kit::ProviderContainer *container, bool on)
{
    const kit::WeakContainer weak(*container);
    co_await container->read(callPrefsStoreProvider)->saveAutoAnswer(on);
    if (auto *live = weak.get()) {
        live->invalidate(callPrefsProvider);
    }
}

} // namespace tervanis
