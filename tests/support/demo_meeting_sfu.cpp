#include "demo_meeting_sfu.h"

#include "loopback_sfu.h"
#include "platform_demo.h"
#include "platform_standin.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <memory>

namespace tervanis::testsupport {

namespace {

const QString kMeetingApi = QStringLiteral("/api/v1/video");
constexpr int kDemoToneHz = 660;
constexpr int kLobbyChecksBeforeAdmission = 2;

struct DemoMeetings
{
    LoopbackSfu *sfu = nullptr;
    int joins = 0;
    QHash<QString, int> lobbyChecks; // participant id → checks so far
};

// The signed-in user a request comes from: the subject of its bearer token; empty without one.
QString demoMeetingUser(const StandInRequest &request)
{
    const QByteArray authorization = request.header("Authorization");
    if (!authorization.startsWith("Bearer ")) {
        return {};
    }
    const QList<QByteArray> parts = authorization.mid(7).split('.');
    if (parts.size() != 3) {
        return {};
    }
    const QByteArray claims = QByteArray::fromBase64(parts.at(1), QByteArray::Base64UrlEncoding);
    return QJsonDocument::fromJson(claims).object().value("sub").toString();
}

// The name the platform knows a signed-in user by, from the profile the sign-in hands out; empty for anyone else.
QString demoMeetingUserName(const QString &user)
{
    for (const char *fixture : {"auth/login_agent.json", "auth/login_supervisor.json"}) {
        const QJsonObject profile
            = PlatformStandIn::fixture(QLatin1String(fixture)).toObject().value("user").toObject();
        if (user.isEmpty() || profile.value("id").toString() != user) {
            continue;
        }
        const QString full = profile.value("full_name").toString().trimmed();
        return full.isEmpty() ? (profile.value("first_name").toString() + QLatin1Char(' ')
                                    + profile.value("last_name").toString())
                                    .trimmed()
                              : full;
    }
    return {};
}

// An account on the media server for each join. A user who joins again is the same participant (the server
// replaces the old session), so that leaving and joining never shows a second self; another user, or a request
// without a user, is someone else, so that two windows can meet each other.
QJsonObject demoMeetingCredentials(DemoMeetings &meetings, const QString &user, bool moderator)
{
    const int n = ++meetings.joins;
    const QString token = QStringLiteral("demo-meeting-token-%1").arg(n);
    QString identity;
    QString name;
    // The user is in the meeting under the name their profile gives.
    const QString profileName = demoMeetingUserName(user);
    if (user == u"usr-demo-supervisor") {
        identity = QStringLiteral("supervisor-demo");
        name = profileName.isEmpty() ? QStringLiteral("Sergio Demo") : profileName;
    } else if (!user.isEmpty()) {
        identity = QStringLiteral("agente-demo");
        name = profileName.isEmpty() ? QStringLiteral("Agente Demo") : profileName;
    } else {
        identity = QStringLiteral("invitado-demo-%1").arg(n);
        name = n == 1 ? QStringLiteral("Agente Demo") : QStringLiteral("Agente Demo %1").arg(n);
    }
    meetings.sfu->addAccount(token, identity, name);
    return QJsonObject {{"server_url", meetings.sfu->url()}, {"token", token},
        {"user_info", QJsonObject {{"display_name", name}, {"is_moderator", moderator}}}};
}

} // namespace

bool startDemoMeetingSfu(PlatformStandIn &standIn)
{
    auto *sfu = new LoopbackSfu(&standIn);
    // The application gathers candidates on the machine's network addresses, never on loopback: the server
    // offers those too, so that its media reaches the application as a real server's would.
    sfu->setIceAddresses(LoopbackSfu::machineAddresses());
    // Secure like the platform it stands beside, with the same authority's certificate.
    const bool secure = standIn.baseUrl().scheme() == u"https";
    if (!(secure ? sfu->listenSecure(QFileInfo(standIn.caFile()).absolutePath()) : sfu->listen())) {
        std::fprintf(stderr, "tervanis_standin: the demo media server did not start (%s); meetings will not connect\n",
            qPrintable(sfu->errorString()));
        delete sfu;
        return false;
    }
    sfu->addSyntheticParticipant(QStringLiteral("laura"), QStringLiteral("Laura Méndez"), kDemoToneHz);
    auto meetings = std::make_shared<DemoMeetings>();
    meetings->sfu = sfu;

    standIn.on("POST", kMeetingApi + "/rooms/:id/join").handler([meetings](const StandInRequest &request) {
        if (request.params.value("id") == u"vr-2") {
            const QString participant = QStringLiteral("vp-lobby-%1").arg(meetings->lobbyChecks.size() + 1);
            meetings->lobbyChecks.insert(participant, 0);
            return StandInResponse::json(QJsonObject {{"participant_id", participant}, {"in_lobby", true}});
        }
        return StandInResponse::json(
            QJsonObject {{"participant_id", QStringLiteral("vp-%1").arg(meetings->joins + 1)}, {"in_lobby", false},
                {"livekit_config", demoMeetingCredentials(*meetings, demoMeetingUser(request), true)}});
    });
    // Who is in a meeting of the media server is who the server has: the moderation panel and the tiles agree.
    // Every room meets on the one media server.
    standIn.on("GET", kMeetingApi + "/rooms/:id/participants").handler([meetings](const StandInRequest &) {
        QJsonArray people;
        for (const auto &[identity, name] : meetings->sfu->participantNames()) {
            people.append(QJsonObject {{"id", identity}, {"name", name}, {"is_moderator", identity != u"laura"}});
        }
        return StandInResponse::json(QJsonObject {{"participants", people}});
    });
    // The daily meeting is held on the media server: the room list counts whoever the server has, as the
    // conference's header does.
    const auto rooms = [meetings] {
        return QJsonArray {
            demoVideoRoom("vr-1", "Reunión diaria de ventas", "VEN-4821", int(meetings->sfu->participantNames().size())),
            demoVideoRoom("vr-2", "Capacitación de nuevos agentes", "CAP-1177", 0)};
    };
    standIn.on("GET", kMeetingApi + "/rooms").handler([rooms](const StandInRequest &) {
        return StandInResponse::json(QJsonObject {{"rooms", rooms()}});
    });
    standIn.on("GET", kMeetingApi + "/rooms/code/:code").handler([rooms](const StandInRequest &request) {
        const QJsonObject daily = rooms().first().toObject();
        if (request.params.value("code").compare(daily.value("room_code").toString(), Qt::CaseInsensitive) != 0) {
            return StandInResponse::json(QJsonObject {{"message", "Sala no encontrada"}}, 404);
        }
        return StandInResponse::json(QJsonObject {{"room", daily}});
    });
    standIn.on("GET", kMeetingApi + "/lobby/:id").handler([meetings](const StandInRequest &request) {
        const QString participant = request.params.value("id");
        if (!meetings->lobbyChecks.contains(participant)) {
            return StandInResponse::json(QJsonObject {{"message", "No encontrado"}}, 404);
        }
        const int checks = ++meetings->lobbyChecks[participant];
        if (checks <= kLobbyChecksBeforeAdmission) {
            return StandInResponse::json(QJsonObject {{"lobby", QJsonObject {{"status", "waiting"}}}});
        }
        return StandInResponse::json(QJsonObject {{"lobby",
            QJsonObject {{"status", "approved"},
                {"livekit_config", demoMeetingCredentials(*meetings, demoMeetingUser(request), false)}}}});
    });
    std::printf("  meetings      : media server %s with Laura Méndez (test picture, %d Hz tone)\n",
        qPrintable(sfu->url()), kDemoToneHz);
    return true;
}

} // namespace tervanis::testsupport
