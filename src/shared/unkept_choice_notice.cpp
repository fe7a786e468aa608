/*
 * Turns the refusals collected in UnkeptChoices into one snack bar over a host widget. The
 * reported signal and a single pass from the event loop run the same function, which takes what
 * takeUntold() returns, joins one line per kind and stays silent when there is none.
 */
#include "shared/unkept_choice_notice.h"

#include "core/i18n/app_localizations.h"
#include "core/storage/app_secure_store.h"
#include "shared/snack_bar.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace tervanis {

namespace {
void tellUnkeptChoices(QWidget *host)
{
    const AppLocalizations &t = AppLocalizations::current();
    QStringList lines;
    for (const UnkeptChoice kind : UnkeptChoices::instance().takeUntold()) {
        switch (kind) {
        case UnkeptChoice::preference:
            lines << t.preferenceNotKept();
            break;
        case UnkeptChoice::session:
            lines << t.sessionNotKept();
            break;
        case UnkeptChoice::sessionUnanswered:
            lines << t.sessionNotKeptYet();
            break;
        }
    }
    if (!lines.isEmpty()) {
        SnackBar::show(host, lines.join(QLatin1Char('\n')));
    }
}
} // namespace

void showUnkeptChoiceNotices(QWidget *host)
{
    // The host is the context object of both the connection and the timer, so destroying it drops
    // them and the captured pointer is not used afterwards.
    QObject::connect(&UnkeptChoices::instance(), &UnkeptChoices::reported, host, [host] { tellUnkeptChoices(host); });
    // A refusal from before the host existed (the session saved at sign-in) is told once the host shows.
    QTimer::singleShot(0, host, [host] { tellUnkeptChoices(host); });
}

} // namespace tervanis
