// The platform stand-in started by hand (scripts/run.sh does it): serves the demo platform on a fixed port, and
// with --sip also the demo PBX with its answering parties.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

#include "support/demo_meeting_sfu.h"
#include "support/demo_scale.h"
#include "support/demo_sip.h"
#include "support/loopback_sfu.h"
#include "support/platform_demo.h"
#include "support/platform_standin.h"

using tervanis::testsupport::DemoScale;
using tervanis::testsupport::DemoSipStack;
using tervanis::testsupport::installDemoPbx;
using tervanis::testsupport::PlatformDemo;
using tervanis::testsupport::PlatformStandIn;

#if defined(__SANITIZE_ADDRESS__)
// The stand-in runs GStreamer (the demo media server), whose libraries are built without frame pointers: with the
// fast unwinder their allocations carry no stack, and the leak suppressions for what those libraries keep could
// not match. Whatever test starts it, the stand-in unwinds fully unless ASAN_OPTIONS says otherwise.
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
#endif

namespace {

// Carries a signal from the handler into the event loop: the handler writes to [1] and a notifier
// watches [0].
int s_signalPipe[2] = {-1, -1};
// Set by the notifier's slot in the event loop, not by the signal handler, so a plain bool will
// do.
bool s_stopRequested = false;

// SIGTERM and SIGINT end the event loop, so that the PBX and its parties are stopped on the way out.
void onStopSignal(int)
{
    // A handler may call only async-signal-safe functions. write() is one and
    // QCoreApplication::quit() is not, so the handler just leaves a byte.
    const char byte = 1;
    (void)::write(s_signalPipe[1], &byte, 1);
}

// Call it once the application object exists and before any slow start-up. A byte written while no
// events are processed waits in the pipe until the loop reads it.
void quitOnStopSignals(QCoreApplication &app)
{
    if (::pipe(s_signalPipe) != 0) {
        // Without the pipe the default actions stay in place, and a signal ends the process at
        // once with no orderly stop.
        return;
    }
    auto *notifier = new QSocketNotifier(s_signalPipe[0], QSocketNotifier::Read, &app);
    // A signal during start-up, before the loop runs, is remembered: quit() alone would be lost then.
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        s_stopRequested = true;
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// Returns 0 or the exit code 2. An option that is not given yields the value 0, which main()
// treats as off, so "--scale 0" equals no --scale.
int countOption(const QCommandLineParser &parser, const QCommandLineOption &option, int *value)
{
    bool ok = true;
    *value = parser.isSet(option) ? parser.value(option).toInt(&ok) : 0;
    // "abc" fails the conversion, while "-3" converts and is refused by the sign.
    if (!ok || *value < 0) {
        std::fprintf(stderr, "tervanis_standin: --%s needs a whole number of 0 or more, not %s\n",
            qPrintable(option.names().first()), qPrintable(parser.value(option)));
        return 2;
    }
    return 0;
}

bool readPortOption(const QCommandLineParser &parser, const QCommandLineOption &option, quint16 *port)
{
    bool ok = false;
    // Parsed wider than a port so that the range check sees the real number: 70000 is refused
    // here, where a cast to quint16 would turn it into 4464.
    const uint value = parser.value(option).toUInt(&ok);
    if (!ok || value == 0 || value > 65535) {
        std::fprintf(stderr, "tervanis_standin: --%s: invalid port %s\n", qPrintable(option.names().first()),
            qPrintable(parser.value(option)));
        return false;
    }
    *port = quint16(value);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tervanis_standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in of the Tervanis platform (demo data)."));
    parser.addHelpOption();
    // The environment variable only replaces the default, so --port on the command line wins.
    // Either value passes through readPortOption() below.
    const QString defaultPort = qEnvironmentVariable("TERVANIS_STANDIN_PORT", QStringLiteral("8787"));
    QCommandLineOption portOption(
        QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1."), QStringLiteral("port"), defaultPort);
    QCommandLineOption tlsOption(QStringLiteral("tls-dir"),
        QStringLiteral("Folder made by scripts/gen_ca.sh (default: the build tree's)."), QStringLiteral("dir"));
    QCommandLineOption plainOption(QStringLiteral("plain"), QStringLiteral("Serve plain HTTP and WS instead of TLS."));
    QCommandLineOption quietOption(QStringLiteral("quiet"), QStringLiteral("Do not print each request."));
    QCommandLineOption sipOption(QStringLiteral("sip"),
        QStringLiteral("Also run the demo PBX: kamailio on 127.0.0.1 (UDP 5060, TLS 5061, WSS 8443) with answering "
                       "baresip parties, and a control port for demo calls."));
    QCommandLineOption sipDirOption(QStringLiteral("sip-dir"),
        QStringLiteral("Folder for the PBX's configs and logs (default: demo-sip beside the TLS folder)."),
        QStringLiteral("dir"));
    QCommandLineOption sipControlOption(QStringLiteral("sip-control-port"),
        QStringLiteral("Port on 127.0.0.1 that takes \"call <extension>\" lines."), QStringLiteral("port"),
        QStringLiteral("5090"));
    // Tests run their own PBX beside a demo that may be running, so every port of it can be moved.
    QCommandLineOption sipUdpOption(QStringLiteral("sip-udp-port"),
        QStringLiteral("The PBX's UDP port, where the parties register."), QStringLiteral("port"),
        QStringLiteral("5060"));
    QCommandLineOption sipTlsOption(QStringLiteral("sip-tls-port"),
        QStringLiteral("The PBX's TLS port; the sessions name it in their SIP domain when it is not 5061."),
        QStringLiteral("port"), QStringLiteral("5061"));
    QCommandLineOption sipWssOption(QStringLiteral("sip-wss-port"),
        QStringLiteral("The PBX's WSS port (\"/ws\")."), QStringLiteral("port"), QStringLiteral("8443"));
    QCommandLineOption scaleOption(QStringLiteral("scale"),
        QStringLiteral("Serve a generated data set of N contacts, directory entries, conversations, calls, e-mails, "
                       "SMS and rooms."),
        QStringLiteral("N"));
    QCommandLineOption activityOption(QStringLiteral("activity"),
        QStringLiteral("Every SECONDS, a customer message, a presence change and a queue change over the realtime "
                       "channel (with the --scale data; 25 when --scale is not given)."),
        QStringLiteral("SECONDS"));
    parser.addOptions({portOption, tlsOption, plainOption, quietOption, sipOption, sipDirOption, sipControlOption,
        sipUdpOption, sipTlsOption, sipWssOption, scaleOption, activityOption});
    // Ends the program itself on --help or an unknown option, before anything has been started.
    parser.process(app);
    // Comes before the PBX starts, so that a signal during that wait still leads to an orderly
    // stop.
    quitOnStopSignals(app);

    int scale = 0;
    int activity = 0;
    // The helper has already printed the reason. Bad arguments end with 2, a failed start further
    // down with 1.
    if (countOption(parser, scaleOption, &scale) != 0 || countOption(parser, activityOption, &activity) != 0) {
        return 2;
    }

    quint16 port = 0;
    DemoSipStack::Options sipOptions;
    // The PBX ports are checked even without --sip; their defaults pass. The first bad one ends
    // the chain, so one message is printed.
    if (!readPortOption(parser, portOption, &port) || !readPortOption(parser, sipControlOption, &sipOptions.controlPort)
        || !readPortOption(parser, sipUdpOption, &sipOptions.udpPort)
        || !readPortOption(parser, sipTlsOption, &sipOptions.tlsPort)
        || !readPortOption(parser, sipWssOption, &sipOptions.wssPort)) {
        return 2;
    }

    PlatformStandIn::Options options;
    options.port = port;
    options.tls = !parser.isSet(plainOption);
    // Empty when --tls-dir is not given; the PBX set-up below then falls back to the default
    // folder.
    options.tlsDirectory = parser.value(tlsOption);

    // The PBX comes up before the platform, so that a client signing in finds its registrar.
    DemoSipStack sip;
    if (parser.isSet(sipOption)) {
        const QString tlsDir
            = options.tlsDirectory.isEmpty() ? PlatformStandIn::defaultTlsDirectory() : options.tlsDirectory;
        // With a TLS folder /build/tls the default becomes /build/tls/../demo-sip, which is
        // /build/demo-sip.
        sipOptions.workDir = parser.isSet(sipDirOption) ? parser.value(sipDirOption)
                                                        : QDir(tlsDir).absoluteFilePath(QStringLiteral("../demo-sip"));
        // The PBX takes its certificate and key from the TLS folder even with --plain, which
        // changes only the platform's own server.
        sipOptions.certFile = tlsDir + QStringLiteral("/server.pem");
        sipOptions.keyFile = tlsDir + QStringLiteral("/server.key");
        if (sipOptions.tlsPort != 5061) {
            PlatformDemo::setSipDomain(QStringLiteral("127.0.0.1:%1").arg(sipOptions.tlsPort));
        }
        std::printf("Starting the demo PBX...\n");
        // Output to a pipe or file is buffered, so without the flush the line would not show
        // during the start.
        std::fflush(stdout);
        QString error;
        if (!sip.start(sipOptions, &error)) {
            std::fprintf(stderr, "tervanis_standin: the demo PBX did not start: %s\n", qPrintable(error));
            return 1;
        }
    }

    // Declared after sip and therefore destroyed before it.
    PlatformStandIn standIn(options);
    if (!standIn.start()) {
        std::fprintf(stderr, "tervanis_standin: cannot start: %s\n", qPrintable(standIn.errorString()));
        return 1;
    }
    PlatformDemo::install(standIn);
    tervanis::testsupport::startDemoMeetingSfu(standIn);
    // Needs both sides up: the PBX from above and the platform just started.
    if (parser.isSet(sipOption)) {
        installDemoPbx(standIn, sip);
    }
    std::unique_ptr<DemoScale> scaled;
    if (scale > 0 || activity > 0) {
        // "--activity 10" alone gives 25 of each, while "--scale 200" alone gives 200 and no live
        // changes.
        scaled = std::make_unique<DemoScale>(standIn, scale > 0 ? scale : 25);
        scaled->install();
        if (activity > 0) {
            scaled->startActivity(activity);
        }
    }

    const QString wsScheme = options.tls ? QStringLiteral("wss") : QStringLiteral("ws");
    std::printf("Platform stand-in ready\n");
    std::printf("  REST base URL : %s\n", qPrintable(standIn.apiBaseUrl().toString()));
    std::printf("  web host      : %s (realtime %s://%s/ws)\n", qPrintable(standIn.webHost()), qPrintable(wsScheme),
        qPrintable(standIn.webHost()));
    if (options.tls) {
        std::printf("  trusted CA    : %s\n", qPrintable(standIn.caFile()));
    }
    if (scaled) {
        std::printf("  demo data     : %d of each list%s\n", scaled->count(),
            activity > 0 ? qPrintable(QStringLiteral(", live activity every %1 s").arg(activity)) : "");
    }
    if (parser.isSet(sipOption)) {
        // The casts match %u: a quint16 passed to printf() would be promoted to int.
        std::printf("  demo PBX      : 127.0.0.1, TLS %u, WSS %u /ws; agent extension %s\n",
            unsigned(sipOptions.tlsPort), unsigned(sipOptions.wssPort), qPrintable(DemoSipStack::agentExtension()));
        for (const auto &peer : DemoSipStack::peers()) {
            std::printf("                  %s  %s\n", qPrintable(peer.extension), qPrintable(peer.name));
        }
        std::printf("  supervisor    : extension %s (sign in as the supervisor); a listen-in on the agent's live call\n"
                    "                  rings it from %s (%s), which plays the customer's tone\n",
            qPrintable(DemoSipStack::supervisorExtension()), qPrintable(DemoSipStack::listenerExtension()),
            qPrintable(DemoSipStack::listenerName()));
        std::printf("  demo calls    : scripts/demo-call.sh [extension] (control port %u)\n",
            unsigned(sipOptions.controlPort));
    }
    std::printf("Demo sign-in:\n");
    for (const auto &account : PlatformDemo::accounts()) {
        std::printf("  %-32s password %-10s (%s)\n", qPrintable(account.email), qPrintable(account.password),
            qPrintable(account.description));
    }
    // Lets a program that reads this output through a pipe see the whole text before the event
    // loop starts.
    std::fflush(stdout);

    if (!parser.isSet(quietOption)) {
        // Method and path only: bodies carry passwords and tokens.
        QObject::connect(&standIn, &PlatformStandIn::requestReceived, &standIn, [&standIn] {
            // This slot is connected before the one that clears the record, and slots run in the
            // order of connection, so lastRequest() still finds the request here.
            const auto request = standIn.lastRequest();
            std::printf("standin: %s %s\n", request.method.constData(), qPrintable(request.path));
            std::fflush(stdout);
        });
        QObject::connect(&standIn, &PlatformStandIn::webSocketConnected, &standIn, [] {
            std::printf("standin: realtime client connected\n");
            std::fflush(stdout);
        });
    }
    // A demo session polls all day and nobody reads the record here, so it must not grow.
    QObject::connect(&standIn, &PlatformStandIn::requestReceived, &standIn, [&standIn] { standIn.clearRequests(); });
    // If the stop was already seen during start-up, the loop is not entered, because exec() would
    // not notice the earlier quit(). That counts as a normal end, with status 0.
    const int status = s_stopRequested ? 0 : app.exec();
    // Stopped by hand while the platform is still up; left to the destructors, the PBX would go
    // after the platform.
    sip.stop();
    // Media negotiations still waiting on a client end when their server goes; they unwind on the next turns.
    qDeleteAll(standIn.findChildren<tervanis::testsupport::LoopbackSfu *>(Qt::FindDirectChildrenOnly));
    // The main loop has ended, so these last turns are run by hand, for about half a second at
    // most.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 500);
    return status;
}
