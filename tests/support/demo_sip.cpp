#include "support/demo_sip.h"

#include "support/platform_standin.h"
#include "support/sip/baresip_peer.h"
#include "support/sip/kamailio_peer.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace tervanis::testsupport {

namespace {

QString partyPassword(const QString &extension)
{
    return QStringLiteral("demo-sip-") + extension;
}

// kamailio answers the agent's client only on WebSocket upgrades of "/ws" on the WSS port.
QString webSocketGlobals(quint16 port)
{
    return QStringLiteral("listen=tls:127.0.0.1:%1\n"
                          "alias=\"localhost:%1\"\n"
                          "loadmodule \"xhttp.so\"\n"
                          "loadmodule \"websocket.so\"\n"
                          "modparam(\"websocket\", \"sub_protocols\", 1)\n"
                          "modparam(\"websocket\", \"keepalive_mechanism\", 0)\n")
        .arg(port);
}

QString webSocketRoute(quint16 port)
{
    return QStringLiteral("\nevent_route[xhttp:request] {\n"
                          "    set_reply_close();\n"
                          "    set_reply_no_connect();\n"
                          "    if ($Rp != %1) {\n"
                          "        xhttp_reply(\"403\", \"Forbidden\", \"\", \"\");\n"
                          "        exit;\n"
                          "    }\n"
                          "    if ($hu != \"/ws\") {\n"
                          "        xhttp_reply(\"404\", \"Not Found\", \"\", \"\");\n"
                          "        exit;\n"
                          "    }\n"
                          "    ws_handle_handshake();\n"
                          "    exit;\n"
                          "}\n")
        .arg(port);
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

// The demo session hands out this extension and password (fixtures/auth/login_agent.json).
QString DemoSipStack::agentExtension()
{
    return QStringLiteral("1001");
}

QString DemoSipStack::agentPassword()
{
    return partyPassword(agentExtension());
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
    for (const DemoSipPeer &peer : peers()) {
        pbx.users.insert(peer.extension, partyPassword(peer.extension));
    }
    pbx.certFile = options.certFile;
    pbx.keyFile = options.keyFile;
    pbx.udpPort = options.udpPort;
    pbx.tlsPort = options.tlsPort;
    pbx.extraGlobals = webSocketGlobals(options.wssPort);
    pbx.extraRouteBlocks = webSocketRoute(options.wssPort);
    m_kamailio = std::make_unique<test::KamailioPeer>();
    if (!m_kamailio->start(options.workDir, pbx, error)) {
        return false;
    }

    for (const DemoSipPeer &peer : peers()) {
        test::BaresipOptions party;
        party.user = peer.extension;
        party.password = partyPassword(peer.extension);
        party.registrarUdpPort = options.udpPort;
        party.toneHz = toneHz();
        party.autoAnswer = peer.role == DemoSipPeer::Role::tone;
        party.mediaEncryption = QStringLiteral("srtp"); // takes SDES keys when offered, plain RTP otherwise
        if (peer.role == DemoSipPeer::Role::echo) {
            // The echo module answers by itself and joins the call's player to its source through an audio bridge,
            // whose two ends must share one format.
            party.extraConfig = QStringLiteral("audio_player\taubridge,echo\naudio_source\taubridge,echo\n"
                                               "ausrc_srate\t8000\nausrc_channels\t1\n"
                                               "auplay_srate\t8000\nauplay_channels\t1\n"
                                               "module\taubridge.so\nmodule_app\techo.so\n");
        }
        auto baresip = std::make_shared<test::BaresipPeer>();
        if (!baresip->start(options.workDir, party, error)) {
            *error = peer.extension + QStringLiteral(": ") + *error;
            stop();
            return false;
        }
        m_parties.append(baresip);
    }

    m_busyWatch = new QTimer(this);
    m_busyWatch->setInterval(100);
    connect(m_busyWatch, &QTimer::timeout, this, &DemoSipStack::rejectIncomingCalls);
    m_busyWatch->start();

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
    if (m_busyWatch) {
        m_busyWatch->stop();
    }
    if (m_control) {
        m_control->close();
    }
    for (const auto &party : std::as_const(m_parties)) {
        party->stop();
    }
    m_parties.clear();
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
    return all;
}

QString DemoSipStack::callAgent(const QString &extension)
{
    for (int i = 0; i < peers().size() && i < m_parties.size(); ++i) {
        if (peers().at(i).extension != extension) {
            continue;
        }
        const QString agent = QStringLiteral("sip:%1@127.0.0.1:%2").arg(agentExtension()).arg(m_options.udpPort);
        const QJsonObject reply = m_parties.at(i)->command(QStringLiteral("dial"), agent);
        if (reply.isEmpty()) {
            return QStringLiteral("the party did not answer the dial command");
        }
        if (!reply.value(QStringLiteral("ok")).toBool()) {
            return reply.value(QStringLiteral("data")).toString();
        }
        return QString();
    }
    return QStringLiteral("no demo party has extension ") + extension;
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
            m_busyWatch->stop(); // the command waits in a nested loop; no second tick meanwhile
            party.command(QStringLiteral("hangup"), QString(), 2000);
            m_busyWatch->start();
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
