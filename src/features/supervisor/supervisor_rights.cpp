/*
 * Decides from the session's permissions whether supervision is open to the signed-in user, and
 * acts when it is not. The other two functions both go through maySupervise: one reads the session
 * once, at the moment of a press, the other watches it so that a changed session is judged again.
 */
#include "features/supervisor/supervisor_rights.h"

#include "core/i18n/app_localizations.h"
#include "data/providers/shell_selections.h"
#include "kit/reactive/reactive.h"
#include "services/session/auth_controller.h"
#include "shared/snack_bar.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace tervanis {

bool maySupervise(const std::optional<Session> &session)
{
    if (!session) {
        return false;
    }
    const bool contactCenter
        = SessionRbac::can(session, QStringLiteral("contactcenter:view")) || session->isAgentOrSupervisor();
    return contactCenter && SessionRbac::can(session, QStringLiteral("contact_center:supervisor:view"));
}

bool supervisionAllowed(kit::ProviderContainer &container, QWidget *host)
{
    if (maySupervise(container.read(sessionProvider))) {
        return true;
    }
    if (host) {
        SnackBar::show(host->window(), AppLocalizations::current().supNoRight());
    }
    return false;
}

void closeSupervisionWithoutRight(kit::WidgetRef &ref, QWidget *pane)
{
    const std::optional<Session> session = ref.watch(sessionProvider);
    // Without a session the shell is on its way out: the sign-out puts the sections back itself.
    if (!session || maySupervise(session)) {
        return;
    }
    // The timer's lambda takes the container because ref need not outlive this call. With pane as
    // context object the call is dropped if the pane is destroyed first. Both conditions are read
    // again, as section or session may have changed by then.
    kit::ProviderContainer *container = &ref.container();
    QTimer::singleShot(0, pane, [container] {
        if (container->read(navSectionProvider) == NavSection::supervisor
            && !maySupervise(container->read(sessionProvider))) {
            container->set(drillInProvider, false);
            container->set(navSectionProvider, NavSection::dialer);
        }
    });
}

} // namespace tervanis
