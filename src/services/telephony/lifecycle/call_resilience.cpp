#include "services/telephony/lifecycle/call_resilience.h"

#include "data/providers/agent_providers.h"
#include "services/notifications/desktop_notifier.h"
#include "services/observability/crash_reporter.h"
#include "services/session/auth_controller.h"
#include "services/telephony/audio/audio_service.h"
#include "services/telephony/audio/ringtone_service.h"
#include "services/telephony/audio/unawaited.h"
#include "services/telephony/call_controller.h"
#include "services/telephony/telephony_engine.h"
#include "services/telephony/telephony_engine_provider.h"

#include <QVBoxLayout>

#include <algorithm>

namespace tervanis {

namespace {

const QString source = QStringLiteral("CallResilience");

bool keepsAwake(const std::optional<ActiveCall> &call)
{
    if (!call) {
        return false;
    }
    switch (call->state) {
    case CallState::confirmed:
    case CallState::held:
    case CallState::transferring:
        return true;
    case CallState::incoming:
    case CallState::outgoing:
    case CallState::early:
        return false;
    }
    return false;
}

} // namespace

CallResilience::CallResilience(
    QWidget *child, QWidget *parent, AppLifecycle *lifecycle, ConnectivityMonitor *connectivity)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_lifecycle(lifecycle ? lifecycle : new AppLifecycle(this))
    , m_connectivity(connectivity ? connectivity : new ConnectivityMonitor(this, ConnectivityMonitor::Start::later))
{
    setObjectName(QStringLiteral("CallResilience"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setChild(child);

    // Start, in this order: lifecycle, connectivity, saved devices, then the platform's links and actions.
    m_lifecycleConnection
        = connect(m_lifecycle, &AppLifecycle::stateChanged, this, &CallResilience::onLifecycleChanged);
    m_connectivityConnection
        = connect(m_connectivity, &ConnectivityMonitor::changed, this, &CallResilience::onConnectivityChanged);
    applySavedDevices();
    subscribePlatform();

    kit::WidgetRef &ref = widgetRef();
    // Calls come only from the engine, and making it (the native library's start and its device scan) takes
    // tens of milliseconds the first window should not wait for: the current call is watched from the moment
    // someone first uses the engine (the sign-in, a dial), not made here for the watching.
    afterEngineStarts([this] { watchCurrentCall(); });
    // Re-registering on a returning network is for a signed-in user: by then the reports must be coming.
    ref.listen(sessionProvider, [this](const std::optional<Session> &, const std::optional<Session> &next) {
        if (next) {
            startConnectivity();
        }
    });
    if (signedIn()) {
        startConnectivity();
    }
    ref.listen(agentStatusProvider, [this](const QString &, const QString &next) {
        try {
            widgetRef().read(platformServiceProvider)->setPresence(next);
        } catch (...) {
            CrashReporter::logException(source, std::current_exception());
        }
    });
    startWatching();
}

CallResilience::~CallResilience()
{
    // End, in this order: lifecycle, connectivity, links, actions.
    disconnect(m_lifecycleConnection);
    disconnect(m_connectivityConnection);
    disconnect(m_dialConnection);
    disconnect(m_actionConnection);
}

void CallResilience::setChild(QWidget *child)
{
    if (child == m_child) {
        return;
    }
    if (m_child) {
        m_layout->removeWidget(m_child);
        m_child->setParent(nullptr);
    }
    m_child = child;
    if (m_child) {
        m_layout->addWidget(m_child);
    }
}

void CallResilience::refresh(kit::WidgetRef &)
{
    // Nothing to draw: the wrapped view draws itself; the watchers are listeners set up once.
}

void CallResilience::showEvent(QShowEvent *event)
{
    // The window exists once we are shown inside it.
    m_lifecycle->watchWindow(window());
    QWidget::showEvent(event);
}

void CallResilience::startConnectivity()
{
    if (m_connectivity) {
        m_connectivity->start();
    }
}

bool CallResilience::signedIn()
{
    try {
        return widgetRef().read(sessionProvider).has_value();
    } catch (...) {
        CrashReporter::logException(source, std::current_exception());
        return false;
    }
}

bool CallResilience::lineStillUp()
{
    try {
        kit::ProviderContainer &container = widgetRef().container();
        return container.contains(callControllerProvider) && container.read(callControllerProvider).has_value();
    } catch (...) {
        CrashReporter::logException(source, std::current_exception());
        return false;
    }
}

void CallResilience::reregister()
{
    try {
        unawaited(widgetRef().read(telephonyEngineProvider)->reregister(), source);
    } catch (...) {
        CrashReporter::logException(source, std::current_exception());
    }
}

void CallResilience::afterEngineStarts(std::function<void()> then)
{
    try {
        kit::ProviderContainer &container = widgetRef().container();
        if (container.contains(telephonyEngineProvider)) {
            then();
        } else {
            container.whenCreated(telephonyEngineProvider, this, [this, then = std::move(then)] {
                try {
                    then();
                } catch (...) {
                    CrashReporter::logException(source, std::current_exception());
                }
            });
        }
    } catch (...) {
        CrashReporter::logException(source, std::current_exception());
    }
}

void CallResilience::watchCurrentCall()
{
    kit::WidgetRef &ref = widgetRef();
    ref.listen(callControllerProvider,
        [this](const std::optional<ActiveCall> &, const std::optional<ActiveCall> &next) { onCurrentCall(next); });
    // A controller someone made before this turn may already hold a call: reported like a change, so it still
    // rings and keeps the machine awake.
    if (const std::optional<ActiveCall> current = ref.read(callControllerProvider)) {
        onCurrentCall(current);
    }
}

void CallResilience::applySavedDevices()
{
    kit::WidgetRef &ref = widgetRef();
    try {
        // An engine not made yet gets the same devices when it starts, before it can place or take a call.
        const bool engineRuns = ref.container().contains(telephonyEngineProvider);
        const auto input = ref.read(selectedInputProvider);
        const bool hasInput = input && !input->isEmpty();
        if (hasInput) {
            unawaited(ref.read(audioServiceProvider)->selectInput(*input), source);
            if (engineRuns) {
                ref.read(telephonyEngineProvider)->selectInputDevice(*input);
            }
        }
        const auto output = ref.read(selectedOutputProvider);
        const bool hasOutput = output && !output->isEmpty();
        if (hasOutput) {
            unawaited(ref.read(audioServiceProvider)->selectOutput(*output), source);
            if (engineRuns) {
                ref.read(telephonyEngineProvider)->selectOutputDevice(*output);
            }
        }
        if (!engineRuns && (hasInput || hasOutput)) {
            afterEngineStarts([this, input = hasInput ? *input : QString(), output = hasOutput ? *output : QString()] {
                const std::shared_ptr<TelephonyEngine> engine = widgetRef().read(telephonyEngineProvider);
                if (!input.isEmpty()) {
                    engine->selectInputDevice(input);
                }
                if (!output.isEmpty()) {
                    engine->selectOutputDevice(output);
                }
            });
        }
    } catch (...) {
        CrashReporter::logException(source, std::current_exception());
    }
}

void CallResilience::subscribePlatform()
{
    PlatformService *platform = nullptr;
    try {
        platform = widgetRef().read(platformServiceProvider);
    } catch (...) {
        CrashReporter::logException(source, std::current_exception());
        return;
    }
    if (!platform) {
        return;
    }
    m_dialConnection = connect(platform, &PlatformService::dialRequests, this, &CallResilience::onDialRequest);
    m_actionConnection = connect(platform, &PlatformService::actions, this, &CallResilience::onPlatformAction);
}

void CallResilience::onDialRequest(const QString &number)
{
    // Signed out, the request is dropped, not kept for later.
    if (!signedIn()) {
        return;
    }
    unawaited(widgetRef().notifier(callControllerProvider).dialNumber(number), source);
}

void CallResilience::onPlatformAction(PlatformAction action)
{
    // Signed out there is nobody to take or end a call for: the tray and the hotkeys must not start the telephony
    // engine. A line still up from before the sign-out can still be ended.
    if (!signedIn() && !lineStillUp()) {
        CrashReporter::logInfo(
            QStringLiteral("call"), QStringLiteral("acción ignorada: no hay nadie con sesión iniciada"));
        return;
    }
    CallController &controller = widgetRef().notifier(callControllerProvider);
    switch (action) {
    case PlatformAction::answer:
        unawaited(controller.accept(), source);
        return;
    case PlatformAction::hangup:
        unawaited(controller.hangup(), source);
        return;
    case PlatformAction::toggleMute:
        unawaited(controller.toggleMute(), source);
        return;
    }
}

void CallResilience::onConnectivityChanged(const QStringList &kinds)
{
    const bool online = std::any_of(kinds.begin(), kinds.end(), [](const QString &kind) { return kind != u"none"; });
    if (online && !m_wasOnline && signedIn()) {
        reregister();
    }
    m_wasOnline = online;
}

void CallResilience::onLifecycleChanged(AppLifecycleState state)
{
    switch (state) {
    case AppLifecycleState::paused:
    case AppLifecycleState::hidden:
        m_wasBackgrounded = true;
        return;
    case AppLifecycleState::resumed:
        if (m_wasBackgrounded) {
            m_wasBackgrounded = false;
            if (signedIn()) {
                reregister();
            }
        }
        return;
    case AppLifecycleState::inactive:
    case AppLifecycleState::detached:
        return;
    }
}

void CallResilience::onCurrentCall(const std::optional<ActiveCall> &call)
{
    kit::WidgetRef &ref = widgetRef();
    try {
        ref.read(platformServiceProvider)->setPreventSleep(keepsAwake(call));
    } catch (...) {
        CrashReporter::logException(source, std::current_exception());
    }
    withdrawStaleToast();

    const bool ring = call && call->direction == CallDirection::inbound && call->state == CallState::incoming
        && ref.read(agentStatusProvider) != u"dnd";
    try {
        const std::shared_ptr<RingtoneService> ringtone = ref.read(ringtoneServiceProvider);
        unawaited(ring ? ringtone->start() : ringtone->stop(), QStringLiteral("Ringtone"));
    } catch (...) {
        CrashReporter::logException(source, std::current_exception());
    }
}

void CallResilience::withdrawStaleToast()
{
    // The toast's buttons act on the line it announced only while that line still rings.
    DesktopNotifier *notifier = widgetRef().read(desktopNotifierProvider);
    const std::optional<QString> toastLine = notifier ? notifier->ringingLine() : std::nullopt;
    if (!toastLine) {
        return;
    }
    const QList<ActiveCall> &lines = widgetRef().notifier(callControllerProvider).lines();
    const bool stillRings = std::any_of(lines.begin(), lines.end(),
        [&](const ActiveCall &line) { return line.id == *toastLine && line.state == CallState::incoming; });
    if (!stillRings) {
        unawaited(notifier->callStoppedRinging(*toastLine), source);
    }
}

} // namespace tervanis
