/*
 * Puts a catch-all around Qt's event delivery: notify() passes the event to QApplication, and an
 * escaping exception becomes a crash log entry and a false result.
 */
#include "tervanis_application.h"

#include "services/observability/crash_reporter.h"

namespace tervanis {

TervanisApplication::TervanisApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool TervanisApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        CrashReporter::logException(QStringLiteral("qt"), std::current_exception());
        return false;
    }
}

} // namespace tervanis
