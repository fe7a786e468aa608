#include "services/realtime/realtime_service_provider.h"

#include "services/observability/crash_reporter.h"
#include "services/realtime/realtime_service.h"
#include "services/session/auth_controller.h"

#include <QCoro/QCoroTask>

namespace tervanis {

namespace {

// The refresh asked for by a refused connection is not awaited; it never throws, but stays guarded anyway.
QCoro::Task<> refreshDetached(QCoro::Task<> refresh)
{
    try {
        co_await std::move(refresh);
    } catch (...) {
        CrashReporter::logException(QStringLiteral("RealtimeService.refreshTokens"), std::current_exception());
    }
}

} // namespace

const kit::Provider<std::shared_ptr<RealtimeService>> realtimeServiceProvider {
    "realtimeServiceProvider", [](kit::Ref &ref) -> std::shared_ptr<RealtimeService> {
        const std::optional<Session> session = ref.watch(sessionProvider);
        if (!session || session->tokens.accessToken.isEmpty()) {
            return nullptr;
        }
        // The container outlives every service it builds: disposal of this provider disposes the service first.
        kit::ProviderContainer *container = &ref.container();
        auto readToken = [container] {
            const std::optional<Session> current = container->read(sessionProvider);
            return current ? current->tokens.accessToken : QString();
        };
        auto onUnauthorized
            = [container] { refreshDetached(container->notifier(authControllerProvider).refreshTokens()); };
        // Deleted later: the last owner may let go from inside one of the socket's own signals.
        std::shared_ptr<RealtimeService> service(
            new RealtimeService(std::move(readToken), std::move(onUnauthorized)), [](RealtimeService *dead) {
                dead->dispose();
                dead->deleteLater();
            });
        const std::weak_ptr<RealtimeService> weak = service;
        ref.onDispose([weak] {
            if (const auto alive = weak.lock()) {
                alive->dispose();
            }
        });
        service->connect();
        return service;
    }};

} // namespace tervanis
