/*
 * Runs one baresip process as a SIP party and drives it over a local TCP control connection.
 * Starting writes a private config directory, launches the program, connects to its control port
 * and waits for the registration. From then on incoming bytes are cut into JSON messages and
 * sorted into two lists, events and responses, which the commands and waits search. Both lists
 * fill only while the Qt event loop turns, so every wait here goes through QTest::qWaitFor, and
 * neither list is emptied during the object's life.
 */
#include "support/sip/baresip_peer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

namespace tervanis::test {

namespace {

// Writing an empty text returns 0 bytes and still counts as success, which the empty contacts file
// relies on.
bool writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

} // namespace

BaresipPeer::~BaresipPeer()
{
    stop();
}

// Built from the options that start() stores, so it names the right user and registrar only after
// start() has been called.
QString BaresipPeer::aor() const
{
    return QStringLiteral("sip:%1@127.0.0.1:%2").arg(m_options.user).arg(m_options.registrarUdpPort);
}

bool BaresipPeer::start(const QString &workDir, const BaresipOptions &options, QString *error)
{
    m_options = options;
    const QString dir = workDir + QStringLiteral("/baresip-") + options.user;
    m_recordings = dir + QStringLiteral("/recordings");
    QDir().mkpath(m_recordings);
    // One free block for everything: baresip also takes the SIP port + 1 for TLS, then the control port and the
    // RTP range. Separate searches could hand the control port out as the SIP port + 1, which nobody held yet.
    const quint16 sipPort = findFreePorts(2 + 1 + 20);
    // With a block starting at 12000, SIP gets 12000, TLS 12001, control 12002 and RTP 12003 to
    // 12022, which is all 23 ports. Changing the RTP range means changing the size of the block as
    // well.
    const quint16 controlPort = sipPort + 2;
    const quint16 rtpPort = sipPort + 3;
    // The players are audio bridges with no source on their other end, which never run: what the party hears is
    // decoded and recorded (the recordings are made before the player) and then played nowhere. ALSA's null
    // device would take the frames as fast as they come, so its writer never sleeps and keeps a core busy for the
    // whole call.
    const QString config = options.extraConfig
        + QStringLiteral("poll_method\tepoll\n"
                         "sip_listen\t%7:%1\n"
                         "net_interface\t%7\n"
                                          "audio_player\taubridge,heard\n"
                                          "audio_alert\taubridge,alert\n"
                                          "audio_source\tausine,%2\n"
                                          "ausrc_srate\t48000\n"
                                          "ausrc_channels\t2\n"
                                          "rtp_ports\t%3-%4\n"
                                          "module_path\t/usr/lib/baresip/modules\n"
                                          "module\tg711.so\n"
                                          "module\tausine.so\n"
                                          "module\taubridge.so\n"
                                          "module\tsndfile.so\n"
                                          "module\tsrtp.so\n"
                                          "module_tmp\taccount.so\n"
                                          "module_app\tmenu.so\n"
                                          "module_app\tctrl_tcp.so\n"
                                          "ctrl_tcp_listen\t127.0.0.1:%5\n"
                                          "snd_path\t%6\n")
                               .arg(sipPort)
                               .arg(options.toneHz)
                               .arg(rtpPort)
                               .arg(rtpPort + 19)
                               .arg(controlPort)
                               .arg(m_recordings)
                               .arg(options.address);
    QString account
        = QStringLiteral("<%1;transport=udp>;auth_pass=%2;answermode=%3;regint=300;"
                         "audio_codecs=pcmu,pcma")
              .arg(aor(), options.password, options.autoAnswer ? QStringLiteral("auto") : QStringLiteral("manual"));
    if (!options.displayName.isEmpty()) {
        QString quoted = options.displayName;
        // A quote or backslash inside the name would end or alter the quoted string in the account
        // line, so both are dropped: A "B" C becomes A B C.
        quoted.remove(QLatin1Char('"')).remove(QLatin1Char('\\'));
        account.prepend(QLatin1Char('"') + quoted + QStringLiteral("\" "));
    }
    if (!options.mediaEncryption.isEmpty()) {
        account += QStringLiteral(";mediaenc=") + options.mediaEncryption;
    }
    // The caller's options are appended as they stand, so they must bring their own leading
    // semicolon.
    account += options.accountOptions;
    account += QLatin1Char('\n');
    // All three files must exist before the launch, because baresip is pointed at this directory
    // with -f.
    if (!writeFile(dir + QStringLiteral("/config"), config) || !writeFile(dir + QStringLiteral("/accounts"), account)
        || !writeFile(dir + QStringLiteral("/contacts"), QString())) {
        if (error) {
            *error = QStringLiteral("cannot write baresip config in ") + dir;
        }
        return false;
    }
    if (!m_process.start(QStringLiteral("baresip"),
            {QStringLiteral("-4"), QStringLiteral("-f"), dir, QStringLiteral("-s")},
            dir + QStringLiteral("/baresip.log"), error)) {
        return false;
    }
    // The process is up before its control module listens, so connecting straight away could be
    // refused. From here on a failed start leaves baresip running, with its log still readable,
    // until stop() or the destructor ends it.
    if (!waitForTcpPort(controlPort, 10000)) {
        if (error) {
            *error = QStringLiteral("baresip did not open its control port:\n") + m_process.log().right(3000);
        }
        return false;
    }
    // UniqueConnection keeps a repeated start() from connecting the slot a second time.
    connect(&m_control, &QTcpSocket::readyRead, this, &BaresipPeer::onReadyRead, Qt::UniqueConnection);
    m_control.connectToHost(QHostAddress::LocalHost, controlPort);
    if (!m_control.waitForConnected(5000)) {
        if (error) {
            *error = QStringLiteral("cannot connect to baresip's control port");
        }
        return false;
    }
    // The registration may finish before we connect and its event is then not sent to us: ask as well.
    const bool registered = QTest::qWaitFor(
        [this] {
            // The event is checked first, so reginfo is sent only while no REGISTER_OK has come
            // in. Each query waits up to a second and turns the event loop, so the event can also
            // arrive during it.
            return eventCount(QStringLiteral("REGISTER_OK")) > 0
                || command(QStringLiteral("reginfo"), QString(), 1000)
                       .value(QStringLiteral("data"))
                       .toString()
                       .contains(QStringLiteral("OK"));
        },
        10000);
    if (!registered) {
        if (error) {
            *error = QStringLiteral("baresip did not register:\n") + m_process.log().right(3000);
        }
        return false;
    }
    return true;
}

void BaresipPeer::stop()
{
    // Asking baresip to quit lets it end its calls and exit by itself. The process stop below then
    // returns at once, and it terminates or kills only a process that is still there.
    if (m_process.isRunning() && m_control.state() == QAbstractSocket::ConnectedState) {
        command(QStringLiteral("quit"), QString(), 1000);
        (void)QTest::qWaitFor([this] { return !m_process.isRunning(); }, 4000);
    }
    m_control.abort();
    m_process.stop(2000);
}

// One read may bring part of a message or several of them, so the bytes collect in m_buffer and
// the loop takes out whole messages until the rest is incomplete. For "2:{}," the colon is at 1
// and the length is 2, so 1 + 1 + 2 + 1 = 5 bytes are needed and removed.
void BaresipPeer::onReadyRead()
{
    m_buffer += m_control.readAll();
    // Netstrings: <length>:<json>,
    while (true) {
        const int colon = m_buffer.indexOf(':');
        if (colon <= 0) {
            return;
        }
        bool ok = false;
        const int length = m_buffer.left(colon).toInt(&ok);
        // Without a readable length there is no way to find where the next message begins, so
        // everything collected so far is dropped.
        if (!ok) {
            m_buffer.clear();
            return;
        }
        if (m_buffer.size() < colon + 1 + length + 1) {
            return;
        }
        const QJsonObject object = QJsonDocument::fromJson(m_buffer.mid(colon + 1, length)).object();
        m_buffer.remove(0, colon + 1 + length + 1);
        // Messages marked as neither event nor response are discarded.
        if (object.value(QStringLiteral("event")).toBool()) {
            m_events.append(object);
        } else if (object.value(QStringLiteral("response")).toBool()) {
            m_responses.append(object);
        }
    }
}

QJsonObject BaresipPeer::command(const QString &name, const QString &params, int timeoutMs)
{
    // The counter never restarts, so a late response to a command that timed out cannot be taken
    // for the answer to a later one.
    const QString token = QStringLiteral("t%1").arg(++m_token);
    QJsonObject request {{QStringLiteral("command"), name}, {QStringLiteral("token"), token}};
    if (!params.isEmpty()) {
        request.insert(QStringLiteral("params"), params);
    }
    const QByteArray json = QJsonDocument(request).toJson(QJsonDocument::Compact);
    // The prefix counts the bytes of the UTF-8 JSON, not its characters:
    // {"command":"quit","token":"t1"} is sent with the prefix 31.
    m_control.write(QByteArray::number(json.size()) + ':' + json + ',');
    m_control.flush();
    QJsonObject found;
    (void)QTest::qWaitFor(
        [&] {
            // The response is appended by onReadyRead() while qWaitFor turns the event loop, so
            // the list is searched again on each round.
            for (const QJsonObject &response : std::as_const(m_responses)) {
                if (response.value(QStringLiteral("token")).toString() == token) {
                    found = response;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

int BaresipPeer::eventCount(const QString &type) const
{
    int count = 0;
    for (const QJsonObject &event : m_events) {
        count += event.value(QStringLiteral("type")).toString() == type ? 1 : 0;
    }
    return count;
}

QStringList BaresipPeer::eventParams(const QString &type) const
{
    QStringList params;
    for (const QJsonObject &event : m_events) {
        if (event.value(QStringLiteral("type")).toString() == type) {
            params.append(event.value(QStringLiteral("param")).toString());
        }
    }
    return params;
}

// Occurrences count from the creation of the object, so an event that came in before the call
// satisfies the wait at once. To wait for one more, pass the earlier eventCount() plus 1.
bool BaresipPeer::waitForEvent(const QString &type, int timeoutMs, int occurrences)
{
    return QTest::qWaitFor([&] { return eventCount(type) >= occurrences; }, timeoutMs);
}

QStringList BaresipPeer::recordings(const QString &kind) const
{
    const QStringList files
        = QDir(m_recordings).entryList({QStringLiteral("dump-*-%1.wav").arg(kind)}, QDir::Files, QDir::Name);
    QStringList paths;
    for (const QString &file : files) {
        paths.append(m_recordings + QLatin1Char('/') + file);
    }
    return paths;
}

QString BaresipPeer::latestRecording(const QString &kind) const
{
    const QStringList all = recordings(kind);
    // Takes the last in name order; file times are not looked at.
    return all.isEmpty() ? QString() : all.last();
}

} // namespace tervanis::test
