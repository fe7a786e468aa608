/*
 * Writes the configuration for a kamailio registrar and proxy, then launches it and waits until it
 * accepts TLS connections. The options are turned into text in one place: users and static routes
 * become hash table entries, and the extra fields are pasted in at fixed points of the script.
 * WebSocket support is only more text added to those extra fields, so it has to be set up before
 * the start. The ports finally used are kept in the object's own copy of the options.
 */
#include "support/sip/kamailio_peer.h"

#include <QDir>
#include <QFile>

namespace tervanis::test {

namespace {

bool kamailioPeerWriteFile(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

} // namespace

QString KamailioPeer::config(const QString &controlSocket, const QString &tlsConfigFile, const KamailioOptions &options)
{
    // These lines land in the htable mod-init event route, so the table is filled before requests
    // are handled. User alice with password alicepw becomes $sht(users=>alice) = "alicepw"; and
    // since values are pasted as they stand, they must not contain a double quote.
    QString users;
    for (auto it = options.users.cbegin(); it != options.users.cend(); ++it) {
        users += QStringLiteral("    $sht(users=>%1) = \"%2\";\n").arg(it.key(), it.value());
    }
    // The request route looks in this table before the registered locations, so a static route
    // wins over a contact registered under the same user name.
    QString routes;
    for (auto it = options.staticRoutes.cbegin(); it != options.staticRoutes.cend(); ++it) {
        routes += QStringLiteral("    $sht(static=>%1) = \"%2\";\n").arg(it.key(), it.value());
    }
    // The ports become strings so that one arg() call can take all eight values. That call
    // substitutes in a single pass, so a %1 inside a password or an extra block is not replaced by
    // a later value.
    const QString udp = QString::number(options.udpPort);
    const QString tls = QString::number(options.tlsPort);
    // The order of the request route matters. Requests inside a dialog are relayed and left before
    // the password check, so only REGISTER and new requests from this proxy's own addresses are
    // challenged. CANCEL is handled before it too, because it cannot be answered with credentials.
    // Record-Route is added before relaying, which keeps later requests of the dialog coming
    // through here, and the reply route gives contacts on connection-based transports an alias
    // that leads back over the same connection.
    return QStringLiteral(R"KAM(#!KAMAILIO
debug=2
log_stderror=yes
fork=yes
children=2
# One TLS worker: this kamailio with OpenSSL 3 can crash when two worker processes shake hands at once.
tcp_children=1
auto_aliases=no
listen=udp:127.0.0.1:%1
listen=tls:127.0.0.1:%2
alias="localhost:%1"
alias="localhost:%2"
enable_tls=yes
tcp_accept_no_cl=yes
tcp_connection_lifetime=3605
mpath="/usr/lib/x86_64-linux-gnu/kamailio/modules/"
loadmodule "tls.so"
loadmodule "kex.so"
loadmodule "corex.so"
loadmodule "tm.so"
loadmodule "tmx.so"
loadmodule "sl.so"
loadmodule "rr.so"
loadmodule "pv.so"
loadmodule "maxfwd.so"
loadmodule "textops.so"
loadmodule "siputils.so"
loadmodule "xlog.so"
loadmodule "sanity.so"
loadmodule "ctl.so"
loadmodule "usrloc.so"
loadmodule "registrar.so"
loadmodule "auth.so"
loadmodule "htable.so"
loadmodule "nathelper.so"
modparam("tls", "config", "%3")
modparam("usrloc", "db_mode", 0)
modparam("registrar", "received_avp", "$avp(RECEIVED)")
modparam("registrar", "max_expires", 3600)
modparam("nathelper", "received_avp", "$avp(RECEIVED)")
modparam("htable", "htable", "users=>size=4;autoexpire=0;")
modparam("htable", "htable", "static=>size=4;autoexpire=0;")
modparam("ctl", "binrpc", "%4")
%5

event_route[htable:mod-init] {
%6%7}

request_route {
%8
    if (!mf_process_maxfwd_header("10")) {
        sl_send_reply("483", "Too Many Hops");
        exit;
    }
    if (!sanity_check("1511", "7")) {
        exit;
    }
    # Clients on TLS/WS are reached back over their own connection.
    if (proto == TLS || proto == TCP || proto == WS || proto == WSS) {
        force_rport();
        if (is_method("REGISTER")) {
            fix_nated_register();
        } else if (is_first_hop()) {
            add_contact_alias();
        }
    }
    if (has_totag()) {
        if (loose_route()) {
            handle_ruri_alias();
            t_on_reply("NATREPLY");
            t_relay();
            exit;
        }
        if (is_method("ACK")) {
            if (t_check_trans()) {
                t_relay();
            }
            exit;
        }
        sl_send_reply("404", "Not here");
        exit;
    }
    if (is_method("CANCEL")) {
        if (t_check_trans()) {
            t_relay();
        }
        exit;
    }
    t_check_trans();
    if (is_method("REGISTER") || from_uri == myself) {
        if ($au == $null || $sht(users=>$au) == $null) {
            auth_challenge("$fd", "1");
            exit;
        }
        $avp(pw) = $sht(users=>$au);
        if (!pv_auth_check("$fd", "$avp(pw)", "0", "1")) {
            auth_challenge("$fd", "1");
            exit;
        }
        consume_credentials();
    }
    if (is_method("REGISTER")) {
        save("location");
        exit;
    }
    if (is_method("INVITE|SUBSCRIBE|REFER")) {
        record_route();
    }
    if ($rU == $null) {
        sl_send_reply("484", "Address Incomplete");
        exit;
    }
    t_on_reply("NATREPLY");
    if ($sht(static=>$rU) != $null) {
        $du = $sht(static=>$rU);
        t_relay();
        exit;
    }
    if (!lookup("location")) {
        sl_send_reply("404", "Not Found");
        exit;
    }
    t_relay();
}

onreply_route[NATREPLY] {
    if (proto == TLS || proto == TCP || proto == WS || proto == WSS) {
        add_contact_alias();
    }
}
)KAM")
               .arg(udp, tls, tlsConfigFile, controlSocket, options.extraGlobals, users, routes,
                   options.extraRequestRoute)
        + options.extraRouteBlocks;
}

namespace {

// WSS is one more TLS listener whose connections speak HTTP first, hence xhttp next to the
// websocket module. The alias makes the proxy recognise localhost with this port as itself.
QString kamailioWebSocketGlobals(quint16 port)
{
    return QStringLiteral("listen=tls:127.0.0.1:%1\n"
                          "alias=\"localhost:%1\"\n"
                          "loadmodule \"xhttp.so\"\n"
                          "loadmodule \"websocket.so\"\n"
                          "modparam(\"websocket\", \"sub_protocols\", 1)\n"
                          "modparam(\"websocket\", \"keepalive_mechanism\", 0)\n")
        .arg(port);
}

// xhttp runs this block for each HTTP request, on whichever listener it arrives, so the port is
// checked first. With port 8443, a request on another port gets 403, one for /chat on 8443 gets
// 404, and only /ws on 8443 goes on to the handshake.
QString kamailioWebSocketRoute(quint16 port)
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

// Call it before KamailioPeer::start(), which copies the options; changes made afterwards have no
// effect on the running process.
void listenWebSocket(KamailioOptions &options, quint16 port)
{
    options.extraGlobals += kamailioWebSocketGlobals(port);
    options.extraRouteBlocks += kamailioWebSocketRoute(port);
}

bool KamailioPeer::start(const QString &workDir, const KamailioOptions &options, QString *error)
{
    m_options = options;
    // One missing port replaces both: with udpPort 5080 and tlsPort 0, the 5080 is given up too.
    // If the search returns 12000, UDP gets 12000 and TLS 12001.
    if (m_options.udpPort == 0 || m_options.tlsPort == 0) {
        const quint16 first = findFreePorts(2);
        m_options.udpPort = first;
        m_options.tlsPort = first + 1;
    }
    const QString runDir = workDir + QStringLiteral("/kamailio-run");
    QDir().mkpath(runDir);
    const QString tlsConfig = workDir + QStringLiteral("/kamailio-tls.cfg");
    const QString cfg = workDir + QStringLiteral("/kamailio.cfg");
    const QString tlsText = QStringLiteral("[server:default]\nmethod = TLSv1.2+\nverify_certificate = no\n"
                                           "require_certificate = no\nprivate_key = %1\ncertificate = %2\n\n"
                                           "[client:default]\nverify_certificate = no\nrequire_certificate = no\n")
                                .arg(m_options.keyFile, m_options.certFile);
    // The socket directory has to exist first, because its path is written into the configuration
    // below.
    if (!m_control.make(runDir, error)) {
        return false;
    }
    const QString control = QStringLiteral("unix:") + m_control.filePath(QStringLiteral("ctl"));
    if (!kamailioPeerWriteFile(tlsConfig, tlsText) || !kamailioPeerWriteFile(cfg, config(control, tlsConfig, m_options))) {
        if (error) {
            *error = QStringLiteral("cannot write kamailio config in ") + workDir;
        }
        return false;
    }
    // -DD keeps the main process in the foreground and -E sends its log to stderr, so PeerProcess
    // holds the real main process and captures its output. -m and -M set the shared and
    // per-process memory in megabytes.
    const QStringList args {QStringLiteral("-f"), cfg, QStringLiteral("-P"), runDir + QStringLiteral("/k.pid"),
        QStringLiteral("-Y"), runDir, QStringLiteral("-DD"), QStringLiteral("-E"), QStringLiteral("-m"),
        QStringLiteral("64"), QStringLiteral("-M"), QStringLiteral("8")};
    // Its workers have no parent watch of their own: the main process takes them down on SIGTERM.
    m_process.setLifetime({.signal = SIGTERM, .ownGroup = true});
    if (!m_process.start(QStringLiteral("kamailio"), args, workDir + QStringLiteral("/kamailio.log"), error)) {
        return false;
    }
    // Only the TLS port is probed, since a UDP port gives no sign of being open to a connect. On a
    // time-out the process is stopped here, so a failed start leaves none running.
    if (!waitForTcpPort(m_options.tlsPort, 10000)) {
        if (error) {
            *error = QStringLiteral("kamailio did not open its TLS port:\n") + m_process.log().right(3000);
        }
        m_process.stop();
        return false;
    }
    return true;
}

void KamailioPeer::stop()
{
    // start() gave kamailio its own process group, so once the main process is gone this also
    // kills the workers left in that group.
    m_process.stop();
}

} // namespace tervanis::test
