#include "support/demo_sip.h"

#include "features/supervisor/supervision_fixture.h"
#include "support/demo_call_log.h"
#include "support/platform_standin.h"
#include "support/sip/baresip_peer.h"
#include "support/sip/kamailio_peer.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonObject>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QtTest/QTest>

#include <algorithm>

namespace tervanis::testsupport {

namespace {

QString partyPassword(const QString &extension)
{
    return QStringLiteral("demo-sip-") + extension;
}

// The parties' SIP stack follows a REFER whose target carries a Replaces header by dialling the target with that
// header turned into a mangled part of the address ("sip:1002@host?Replaces=id?to-tag?a?from-tag?b") and no
// Replaces header, so the colleague's phone would ring a second time instead of taking its consultation over. The
// demo's PBX mends such a request of its parties (and only such a request) into the address and the Replaces header
// the target asked for, as a party that honours Replaces would have sent.
QString mendRefersOfTheParties()
{
    return QStringLiteral(R"KAM(
    $var(mended) = 0;
    if (is_method("INVITE") && !has_totag() && $fU =~ "^20[0-9][0-9]$" && !is_present_hf("Replaces")
            && $ru =~ "[?]Replaces=[^?;]+[?]to-tag[?][^?]+[?]from-tag[?][^?]+") {
        $var(replaces) = $(ru{re.subst,/^[^?]*[?]Replaces=//});
        $var(replaces) = $(var(replaces){re.subst,/[?]to-tag[?]/;to-tag=/});
        $var(replaces) = $(var(replaces){re.subst,/[?]from-tag[?]/;from-tag=/});
        $var(replaces) = $(var(replaces){re.subst,/[?]early-only/;early-only/g});
        $ru = $(ru{re.subst,/[?].*$//});
        append_hf("Replaces: $var(replaces)\r\n");
        $var(mended) = 1;
        xlog("L_INFO", "demo: a party's transfer to $ru mended with Replaces: $var(replaces)\n");
    }
)KAM");
}

// The log says which calls reach the phones of this client's users, and whether each rings or takes over a call
// there (a request mended above carries its Replaces only once sent); a request is named once, when it comes with its
// credentials (a retransmission ends at t_check_trans).
QString logCallsToTheUsers()
{
    return QStringLiteral(R"KAM(
    if (is_method("INVITE") && !has_totag() && is_present_hf("Proxy-Authorization") && $rU =~ "^10[0-9][0-9]$") {
        t_check_trans();
        if (is_present_hf("Replaces") || $var(mended) == 1) {
            xlog("L_INFO", "demo: a call to $rU replaces one of its calls\n");
        } else {
            xlog("L_INFO", "demo: a call to $rU rings\n");
        }
    }
)KAM");
}

} // namespace

const QList<DemoSipPeer> &DemoSipStack::peers()
{
    static const QList<DemoSipPeer> all {
        {QStringLiteral("2001"), QStringLiteral("Tono de prueba"), DemoSipPeer::Role::tone},
        {QStringLiteral("2002"), QStringLiteral("Eco"), DemoSipPeer::Role::echo},
        {QStringLiteral("2003"), QStringLiteral("Línea ocupada"), DemoSipPeer::Role::busy},
    };
    return all;
}

QJsonArray demoPbxDirectory()
{
    QJsonArray entries;
    for (const DemoSipPeer &peer : DemoSipStack::peers()) {
        entries.append(QJsonObject {{"id", "ext-demo-" + peer.extension}, {"extension", peer.extension},
            {"display_name", peer.name}, {"caller_id_name", peer.name}, {"caller_id_number", peer.extension},
            {"branch_name", "PBX de demostración"}, {"is_active", true}, {"registration_status", "Registered"}});
    }
    return entries;
}

void installDemoPbxDirectory(PlatformStandIn &standIn)
{
    standIn.on("GET", "/api/v1/pbx/extensions").handler([](const StandInRequest &request) {
        const QString page = request.queryValue("page");
        QJsonObject body = PlatformStandIn::fixture(page == "2" ? "calls/extensions_page2.json"
                : page == "1"                                   ? "calls/extensions_page1.json"
                                                                : "calls/empty_extensions.json")
                               .toObject();
        const QJsonArray parties = demoPbxDirectory();
        if (body.contains("total")) {
            body.insert("total", body.value("total").toInt() + parties.size());
        }
        if (page == "2") {
            QJsonArray extensions = body.value("extensions").toArray();
            for (const QJsonValue &party : parties) {
                extensions.append(party);
            }
            body.insert("extensions", extensions);
        }
        return StandInResponse::json(body);
    });
}

void installDemoPbx(PlatformStandIn &standIn, DemoSipStack &sip)
{
    installDemoPbxDirectory(standIn);
    DemoCallLog &log = DemoCallLog::of(standIn);
    QObject::connect(&sip, &DemoSipStack::callEnded, &log,
        [&log](const QJsonObject &cdr, qint64 recordedSeconds) { log.addCall(cdr, recordedSeconds); });

    const auto failure = [](const QString &message, int status) {
        return StandInResponse::json(QJsonObject {{"message", message}}, status);
    };
    const auto recording = [&sip, failure](bool on) {
        return [&sip, failure, on](const StandInRequest &request) {
            if (request.json().toObject().value("extension").toString() != DemoSipStack::agentExtension()
                || !sip.setRecording(on)) {
                return failure(QStringLiteral("La extensión no tiene una llamada en curso"), 404);
            }
            return StandInResponse::json(QJsonObject {{"success", true}});
        };
    };
    standIn.on("POST", "/api/v1/pbx/ami/record-by-extension").handler(recording(true));
    standIn.on("POST", "/api/v1/pbx/ami/stop-recording-by-extension").handler(recording(false));

    // The agent's live PBX calls head the supervisor's list; their id names the call a listen-in asks for.
    standIn.on("GET", "/api/v1/contact-center/supervisor/active-calls").handler([&sip](const StandInRequest &) {
        QJsonArray calls;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const DemoSipStack::Call &call : sip.liveCalls()) {
            calls.append(QJsonObject {{"id", QStringLiteral("pbx-") + DemoSipStack::agentExtension()},
                {"channel", "voice"}, {"status", "active"}, {"customer_name", call.partyName},
                {"customer_identifier", call.party}, {"duration_seconds", call.answeredAt.secsTo(now)},
                {"direction", call.agentCalled ? "outbound" : "inbound"}});
        }
        for (const QJsonValue &call : test::supCallsJson(9)) {
            calls.append(call);
        }
        return StandInResponse::json(QJsonObject {{"data", calls}});
    });
    const auto listen = [&sip, failure](const QString &spy, const QString &agent, const QString &mode) {
        const QString error = sip.listenIn(spy, agent, mode);
        return error.isEmpty() ? StandInResponse::json(QJsonObject {{"success", true}}) : failure(error, 409);
    };
    standIn.on("POST", "/api/v1/pbx/ami/spy").handler([listen](const StandInRequest &request) {
        const QJsonObject body = request.json().toObject();
        const QString mode = body.value("barge").toBool() ? QStringLiteral("barge")
            : body.value("whisper").toBool()             ? QStringLiteral("whisper")
                                                         : QStringLiteral("monitor");
        return listen(body.value("spy_extension").toString(), body.value("target_extension").toString(), mode);
    });
    standIn.on("POST", "/api/v1/contact-center/supervisor/conversations/:id/spy")
        .handler([listen, failure](const StandInRequest &request) {
            const QString id = request.params.value("id");
            if (!id.startsWith(QLatin1String("pbx-"))) {
                return failure(QStringLiteral("Solo las llamadas del PBX de demostración admiten escucha"), 409);
            }
            const QJsonObject body = request.json().toObject();
            return listen(body.value("supervisor_extension").toString(), id.mid(4), body.value("mode").toString());
        });
    standIn.on("POST", "/api/v1/contact-center/supervisor/conversations/:id/spy/stop")
        .handler([&sip](const StandInRequest &) {
            sip.stopListening();
            return StandInResponse::json(QJsonObject {{"success", true}});
        });
}

// The demo session hands out this extension and password (fixtures/auth/login_agent.json).
QString DemoSipStack::agentExtension()
{
    return QStringLiteral("1001");
}

QString DemoSipStack::agentPassword()
{
    return partyPassword(agentExtension());
}

// The supervisor's session hands out 1002 (fixtures/auth/login_supervisor.json): the phone a listen-in rings.
QString DemoSipStack::supervisorExtension()
{
    return QStringLiteral("1002");
}

QString DemoSipStack::supervisorPassword()
{
    return partyPassword(supervisorExtension());
}

QString DemoSipStack::listenerExtension()
{
    return QStringLiteral("2090");
}

QString DemoSipStack::listenerName()
{
    return QStringLiteral("Escucha de supervisión");
}

QStringList DemoSipStack::missingPrograms()
{
    QStringList missing;
    for (const QString &program : {QStringLiteral("kamailio"), QStringLiteral("baresip")}) {
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            missing.append(program);
        }
    }
    const QString modules = QStringLiteral("/usr/lib/x86_64-linux-gnu/kamailio/modules/");
    for (const QString &module : {QStringLiteral("tls.so"), QStringLiteral("websocket.so")}) {
        if (!missing.contains(QStringLiteral("kamailio")) && !QFile::exists(modules + module)) {
            missing.append(QStringLiteral("kamailio ") + module);
        }
    }
    return missing;
}

DemoSipStack::DemoSipStack(QObject *parent) : QObject(parent) { }

DemoSipStack::~DemoSipStack()
{
    stop();
}

bool DemoSipStack::start(const Options &options, QString *error)
{
    m_options = options;
    const QStringList missing = missingPrograms();
    if (!missing.isEmpty()) {
        *error = QStringLiteral("not installed: %1 (scripts/setup.sh installs them from scripts/packages.txt)")
                     .arg(missing.join(QStringLiteral(", ")));
        return false;
    }
    QDir().mkpath(options.workDir);
    // A PBX left from an earlier run, or another one, would take our registrations.
    for (const quint16 port : {options.tlsPort, options.wssPort, options.controlPort}) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(300)) {
            *error = QStringLiteral("port %1 on 127.0.0.1 is taken (an earlier demo still running?)").arg(port);
            return false;
        }
    }

    test::KamailioOptions pbx;
    pbx.users.insert(agentExtension(), agentPassword());
    pbx.users.insert(supervisorExtension(), supervisorPassword());
    pbx.users.insert(listenerExtension(), partyPassword(listenerExtension()));
    for (const DemoSipPeer &peer : peers()) {
        pbx.users.insert(peer.extension, partyPassword(peer.extension));
    }
    pbx.certFile = options.certFile;
    pbx.keyFile = options.keyFile;
    pbx.udpPort = options.udpPort;
    pbx.tlsPort = options.tlsPort;
    test::listenWebSocket(pbx, options.wssPort);
    pbx.extraRequestRoute = mendRefersOfTheParties() + logCallsToTheUsers();
    m_kamailio = std::make_unique<test::KamailioPeer>();
    if (!m_kamailio->start(options.workDir, pbx, error)) {
        return false;
    }

    for (const DemoSipPeer &peer : peers()) {
        test::BaresipOptions party;
        party.user = peer.extension;
        party.password = partyPassword(peer.extension);
        party.displayName = peer.name;
        party.registrarUdpPort = options.udpPort;
        party.toneHz = toneHz();
        party.autoAnswer = peer.role != DemoSipPeer::Role::busy;
        party.mediaEncryption = QStringLiteral("srtp"); // takes SDES keys when offered, plain RTP otherwise
        // Everything the party sends goes through the PBX, as a phone set up with its PBX as outbound proxy does:
        // a transfer target naming the PBX's TLS port (or any port) still reaches the PBX the way the party is
        // registered.
        party.accountOptions = QStringLiteral(";outbound1=\"sip:127.0.0.1:%1;transport=udp;lr\"").arg(options.udpPort);
        if (peer.role == DemoSipPeer::Role::echo) {
            // An audio bridge joins the call's player to its source, so the party says what it hears; its two ends
            // must share one format. (The echo module would do the same but hides the call's events, which the
            // call history needs.)
            // When it places the call it must not ring back on its player: that ringback would take the bridge, and
            // the call's own player never joins it (the party then says nothing). Its sounds are looked for in a
            // folder without any.
            party.extraConfig = QStringLiteral("audio_player\taubridge,%2\naudio_source\taubridge,%2\n"
                                               "ausrc_srate\t8000\nausrc_channels\t1\n"
                                               "auplay_srate\t8000\nauplay_channels\t1\n"
                                               "audio_path\t%1\n")
                                    .arg(options.workDir, echoBridge());
        }
        auto baresip = std::make_shared<test::BaresipPeer>();
        if (!baresip->start(options.workDir, party, error)) {
            *error = peer.extension + QStringLiteral(": ") + *error;
            stop();
            return false;
        }
        m_parties.append(baresip);
        m_seenEvents.append(0);
    }
    test::BaresipOptions listener;
    listener.user = listenerExtension();
    listener.password = partyPassword(listenerExtension());
    listener.displayName = listenerName();
    listener.registrarUdpPort = options.udpPort;
    listener.toneHz = toneHz();
    listener.autoAnswer = false;
    m_listener = std::make_shared<test::BaresipPeer>();
    if (!m_listener->start(options.workDir, listener, error)) {
        *error = listenerExtension() + QStringLiteral(": ") + *error;
        stop();
        return false;
    }

    m_watch = new QTimer(this);
    m_watch->setInterval(100);
    connect(m_watch, &QTimer::timeout, this, &DemoSipStack::watchParties);
    m_watch->start();

    m_control = new QTcpServer(this);
    if (!m_control->listen(QHostAddress::LocalHost, options.controlPort)) {
        *error = QStringLiteral("control port %1: %2").arg(options.controlPort).arg(m_control->errorString());
        stop();
        return false;
    }
    connect(m_control, &QTcpServer::newConnection, this, &DemoSipStack::onControlConnection);
    return true;
}

void DemoSipStack::stop()
{
    if (m_watch) {
        m_watch->stop();
    }
    if (m_control) {
        m_control->close();
    }
    for (const auto &party : std::as_const(m_parties)) {
        party->stop();
    }
    m_parties.clear();
    m_seenEvents.clear();
    if (m_listener) {
        m_listener->stop();
        m_listener.reset();
    }
    if (m_kamailio) {
        m_kamailio->stop();
    }
}

QList<qint64> DemoSipStack::pids() const
{
    QList<qint64> all;
    if (m_kamailio && m_kamailio->isRunning()) {
        all.append(m_kamailio->pid());
    }
    for (const auto &party : m_parties) {
        all.append(party->pid());
    }
    if (m_listener) {
        all.append(m_listener->pid());
    }
    return all;
}

QString DemoSipStack::callAgent(const QString &extension)
{
    for (int i = 0; i < peers().size() && i < m_parties.size(); ++i) {
        if (peers().at(i).extension != extension) {
            continue;
        }
        const QString agent = QStringLiteral("sip:%1@127.0.0.1:%2").arg(agentExtension()).arg(m_options.udpPort);
        test::BaresipPeer &party = *m_parties.at(i);
        const qsizetype before = party.events().size();
        const QJsonObject reply = party.command(QStringLiteral("dial"), agent);
        if (reply.isEmpty()) {
            return QStringLiteral("the party did not answer the dial command");
        }
        if (!reply.value(QStringLiteral("ok")).toBool()) {
            return reply.value(QStringLiteral("data")).toString();
        }
        return waitUntilRinging(party, before, QStringLiteral("the agent's extension ") + agentExtension());
    }
    return QStringLiteral("no demo party has extension ") + extension;
}

QString DemoSipStack::waitUntilRinging(test::BaresipPeer &party, qsizetype eventsBefore, const QString &target)
{
    // The party's last call may still be closing when it dials again (the agent's BYE reaches it after the
    // dial): the events of a call it had before the dial are not the new call's.
    QSet<QString> earlierCalls;
    const QList<QJsonObject> earlier = party.events();
    for (qsizetype i = 0; i < eventsBefore && i < earlier.size(); ++i) {
        earlierCalls.insert(earlier.at(i).value(QStringLiteral("id")).toString());
    }
    earlierCalls.remove(QString());
    QString failure;
    bool rang = false;
    const auto settled = [&] {
        const QList<QJsonObject> events = party.events();
        for (qsizetype i = eventsBefore; i < events.size(); ++i) {
            if (earlierCalls.contains(events.at(i).value(QStringLiteral("id")).toString())) {
                continue;
            }
            const QString type = events.at(i).value(QStringLiteral("type")).toString();
            if (type == QLatin1String("CALL_RINGING") || type == QLatin1String("CALL_PROGRESS")
                || type == QLatin1String("CALL_ESTABLISHED")) {
                rang = true;
                return true;
            }
            if (type == QLatin1String("CALL_CLOSED")) {
                failure = events.at(i).value(QStringLiteral("param")).toString();
                return true;
            }
        }
        return false;
    };
    if (!QTest::qWaitFor(settled, 10000)) {
        return QStringLiteral("%1 did not ring within 10 s").arg(target);
    }
    if (rang) {
        return QString();
    }
    // kamailio answers 404 for an extension nobody has registered.
    if (failure.contains(QLatin1String("404")) || failure.contains(QLatin1String("Not Found"))) {
        return QStringLiteral("nobody is registered at %1 (sign in to the application first)").arg(target);
    }
    // A binding left by an application that has gone fails on the way (500 from the proxy).
    return QStringLiteral("%1 could not be reached (%2); sign in to the application first")
        .arg(target, failure.trimmed());
}

QList<DemoSipStack::Call> DemoSipStack::liveCalls() const
{
    QList<Call> live;
    for (const Call &call : m_calls) {
        if (call.answeredAt.isValid()) {
            live.append(call);
        }
    }
    return live;
}

QString DemoSipStack::listenIn(const QString &spyExtension, const QString &agent, const QString &mode)
{
    Q_UNUSED(mode) // the listening party stands in for the customer in every mode: it only plays the tone
    if (agent != agentExtension()) {
        return QStringLiteral("extension %1 has no call on the demo PBX").arg(agent);
    }
    if (!waitForLiveCall()) {
        return QStringLiteral("extension %1 has no live call").arg(agent);
    }
    if (spyExtension.isEmpty() || !std::all_of(spyExtension.cbegin(), spyExtension.cend(), [](QChar c) {
            return c.isDigit();
        })) {
        return QStringLiteral("the supervisor's extension must be a number, not \"%1\"").arg(spyExtension);
    }
    if (!m_listener) {
        return QStringLiteral("the demo PBX is not running");
    }
    stopListening();
    const qsizetype before = m_listener->events().size();
    const QJsonObject reply = m_listener->command(QStringLiteral("dial"),
        QStringLiteral("sip:%1@127.0.0.1:%2").arg(spyExtension).arg(m_options.udpPort));
    if (reply.isEmpty() || !reply.value(QStringLiteral("ok")).toBool()) {
        return QStringLiteral("the listening party could not dial: ") + reply.value(QStringLiteral("data")).toString();
    }
    return waitUntilRinging(*m_listener, before, QStringLiteral("the supervisor's extension ") + spyExtension);
}

void DemoSipStack::stopListening()
{
    // Without a call baresip just answers that there is none.
    if (m_listener) {
        m_listener->command(QStringLiteral("hangup"), QString(), 2000);
    }
}

// The agent's phone and the party learn that a call is up at about the same moment; the party's event may still
// be on its way when the agent acts on the call.
bool DemoSipStack::waitForLiveCall()
{
    return QTest::qWaitFor(
        [this] {
            for (int i = 0; i < m_parties.size(); ++i) {
                followCalls(i);
            }
            return !liveCalls().isEmpty();
        },
        3000);
}

bool DemoSipStack::setRecording(bool on)
{
    if (on && !waitForLiveCall()) {
        return false;
    }
    bool found = false;
    for (Call &call : m_calls) {
        if (!call.answeredAt.isValid()) {
            continue;
        }
        found = true;
        if (on && !call.recordingSince.isValid()) {
            call.recordingSince = QDateTime::currentDateTimeUtc();
        } else if (!on && call.recordingSince.isValid()) {
            call.recordedSeconds += call.recordingSince.secsTo(QDateTime::currentDateTimeUtc());
            call.recordingSince = QDateTime();
        }
    }
    return found;
}

void DemoSipStack::watchParties()
{
    for (int i = 0; i < m_parties.size(); ++i) {
        followCalls(i);
    }
    rejectIncomingCalls();
    bridgeEchoAgain();
}

QString DemoSipStack::echoBridge() const
{
    return QStringLiteral("echo-%1").arg(m_echoBridges);
}

// The audio bridge forgets both of its ends when either one stops, and the party stops one of them whenever a
// re-offer changes the call (a hold, a resume) or another of its calls ends (a transfer): from then on it would say
// nothing. So after each of these the party's current call gets a bridge of a new name, its two ends joined anew.
void DemoSipStack::bridgeEchoAgain()
{
    if (!m_echoToBridge) {
        return;
    }
    m_echoToBridge = false;
    for (int i = 0; i < peers().size() && i < m_parties.size(); ++i) {
        if (peers().at(i).role != DemoSipPeer::Role::echo) {
            continue;
        }
        ++m_echoBridges;
        const QString device = QStringLiteral("aubridge,") + echoBridge();
        m_watch->stop(); // the commands wait in a nested loop; no second tick meanwhile
        m_parties.at(i)->command(QStringLiteral("auplay"), device, 2000);
        m_parties.at(i)->command(QStringLiteral("ausrc"), device, 2000);
        m_watch->start();
    }
}

// Follows the calls of one party with the agent's extension through its events, and gives out a call record
// for each that ends.
void DemoSipStack::followCalls(int index)
{
    const DemoSipPeer &peer = peers().at(index);
    const QList<QJsonObject> events = m_parties.at(index)->events();
    for (qsizetype i = m_seenEvents.at(index); i < events.size(); ++i) {
        const QJsonObject event = events.at(i);
        const QString type = event.value(QStringLiteral("type")).toString();
        const QString id = event.value(QStringLiteral("id")).toString();
        const QString peerUser = QUrl(event.value(QStringLiteral("peeruri")).toString()).path().section(u'@', 0, 0);
        if (peer.role == DemoSipPeer::Role::echo
            && (type == QLatin1String("CALL_REMOTE_SDP") || type == QLatin1String("CALL_CLOSED"))) {
            m_echoToBridge = true;
        }
        if (id.isEmpty() || !type.startsWith(QLatin1String("CALL_"))) {
            continue;
        }
        if (!m_calls.contains(id)) {
            if (type == QLatin1String("CALL_CLOSED") || !peerUser.endsWith(agentExtension())) {
                continue;
            }
            Call call;
            call.id = id;
            call.party = peer.extension;
            call.partyName = peer.name;
            call.agentCalled = event.value(QStringLiteral("direction")).toString() == QLatin1String("incoming");
            call.startedAt = QDateTime::currentDateTimeUtc();
            m_calls.insert(id, call);
        }
        Call &call = m_calls[id];
        if (type == QLatin1String("CALL_ESTABLISHED") && !call.answeredAt.isValid()) {
            call.answeredAt = QDateTime::currentDateTimeUtc();
        } else if (type == QLatin1String("CALL_CLOSED")) {
            const QDateTime now = QDateTime::currentDateTimeUtc();
            if (call.recordingSince.isValid()) {
                call.recordedSeconds += call.recordingSince.secsTo(now);
            }
            QJsonObject cdr {{"id", QStringLiteral("cdr-pbx-%1").arg(++m_ended)}, {"uniqueid", call.id},
                {"src", call.agentCalled ? agentExtension() : call.party},
                {"dst", call.agentCalled ? call.party : agentExtension()},
                {"start", call.startedAt.toString(Qt::ISODate)}};
            if (call.agentCalled) {
                cdr.insert("source_extension_id", QStringLiteral("ext-demo-") + agentExtension());
                cdr.insert("dest_display_name", call.partyName);
            } else {
                cdr.insert("source_display_name", call.partyName);
            }
            // No talk time marks a call nobody answered (the busy party's too).
            cdr.insert("billsec", call.answeredAt.isValid() ? qMax<qint64>(1, call.answeredAt.secsTo(now)) : 0);
            const qint64 recorded = call.answeredAt.isValid() ? call.recordedSeconds : 0;
            m_calls.remove(id);
            Q_EMIT callEnded(cdr, recorded);
        }
    }
    m_seenEvents[index] = events.size();
}

// The busy party turns every call away; hanging up a call that is still ringing answers 486 Busy Here.
void DemoSipStack::rejectIncomingCalls()
{
    for (int i = 0; i < peers().size() && i < m_parties.size(); ++i) {
        if (peers().at(i).role != DemoSipPeer::Role::busy) {
            continue;
        }
        test::BaresipPeer &party = *m_parties.at(i);
        if (party.eventCount(QStringLiteral("CALL_INCOMING")) > m_rejected) {
            ++m_rejected;
            m_watch->stop(); // the command waits in a nested loop; no second tick meanwhile
            party.command(QStringLiteral("hangup"), QString(), 2000);
            m_watch->start();
        }
    }
}

void DemoSipStack::onControlConnection()
{
    while (QTcpSocket *socket = m_control->nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            while (socket->canReadLine()) {
                const QStringList words
                    = QString::fromUtf8(socket->readLine()).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
                QString answer;
                if (words.size() == 2 && words.first() == QLatin1String("call")) {
                    const QString failure = callAgent(words.at(1));
                    answer = failure.isEmpty() ? QStringLiteral("ok") : QStringLiteral("error: ") + failure;
                } else {
                    answer = QStringLiteral("error: expected \"call <extension>\"");
                }
                socket->write(answer.toUtf8() + '\n');
                socket->flush();
            }
        });
    }
}

} // namespace tervanis::testsupport
