#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace tervanis::testsupport {

class PlatformStandIn;

struct DemoAccount
{
    QString email;
    QString password;
    QString description;
};

// The demo platform that a hand-started stand-in serves: sign-in accounts and the routes later screens need.
// Add a route here (and its JSON under fixtures/) when a screen needs data to show.
class PlatformDemo
{
public:
    static QList<DemoAccount> accounts();
    static QString twoFactorCode();
    // The SIP domain the sessions hand out, "127.0.0.1" unless set: a PBX on another TLS port than 5061 is
    // named with its port ("127.0.0.1:15061"), which the native engine registers to.
    static void setSipDomain(const QString &domain);
    static void install(PlatformStandIn &standIn);
    // Only the sign-in exchanges (password, second factor, token refresh) and the check-ins a sign-in sends, for a
    // stand-in that serves its own data.
    static void installSignIn(PlatformStandIn &standIn);
};

// A meeting room as the demo lists it: live (active) while anyone is in it.
QJsonObject demoVideoRoom(const QString &id, const QString &name, const QString &code, int participants);

// Demo routes per area, each in its own demo_<area>.cpp; install() calls them all.
void installAgentDemo(PlatformStandIn &standIn);
void installCallsDemo(PlatformStandIn &standIn);
void installConversationsDemo(PlatformStandIn &standIn);
void installThreadsDemo(PlatformStandIn &standIn); // installConversationsDemo includes it
void installWorkspaceDemo(PlatformStandIn &standIn);
void installMailDemo(PlatformStandIn &standIn);
void installDesktopDemo(PlatformStandIn &standIn);
void installContactsDemo(PlatformStandIn &standIn);
void installRecentsDemo(PlatformStandIn &standIn);
void installPanelsDemo(PlatformStandIn &standIn);
void installChromeDemo(PlatformStandIn &standIn);
void installSupervisionDemo(PlatformStandIn &standIn);
void installCrmopsDemo(PlatformStandIn &standIn);
void installSmsDemo(PlatformStandIn &standIn);
void installScreenShareDemo(PlatformStandIn &standIn);

} // namespace tervanis::testsupport
