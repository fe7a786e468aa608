// The platform stand-in started by hand (scripts/run.sh does it): serves the demo platform on a fixed port.
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

#include "support/platform_demo.h"
#include "support/platform_standin.h"

using tervanis::testsupport::PlatformDemo;
using tervanis::testsupport::PlatformStandIn;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tervanis_standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in of the Tervanis platform (demo data)."));
    parser.addHelpOption();
    const QString defaultPort = qEnvironmentVariable("TERVANIS_STANDIN_PORT", QStringLiteral("8787"));
    QCommandLineOption portOption(
        QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1."), QStringLiteral("port"), defaultPort);
    QCommandLineOption tlsOption(QStringLiteral("tls-dir"),
        QStringLiteral("Folder made by scripts/gen_ca.sh (default: the build tree's)."), QStringLiteral("dir"));
    QCommandLineOption plainOption(QStringLiteral("plain"), QStringLiteral("Serve plain HTTP and WS instead of TLS."));
    QCommandLineOption quietOption(QStringLiteral("quiet"), QStringLiteral("Do not print each request."));
    parser.addOptions({portOption, tlsOption, plainOption, quietOption});
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port == 0 || port > 65535) {
        std::fprintf(stderr, "tervanis_standin: invalid port %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }

    PlatformStandIn::Options options;
    options.port = quint16(port);
    options.tls = !parser.isSet(plainOption);
    options.tlsDirectory = parser.value(tlsOption);
    PlatformStandIn standIn(options);
    if (!standIn.start()) {
        std::fprintf(stderr, "tervanis_standin: cannot start: %s\n", qPrintable(standIn.errorString()));
        return 1;
    }
    PlatformDemo::install(standIn);

    const QString wsScheme = options.tls ? QStringLiteral("wss") : QStringLiteral("ws");
    std::printf("Platform stand-in ready\n");
    std::printf("  REST base URL : %s\n", qPrintable(standIn.apiBaseUrl().toString()));
    std::printf("  web host      : %s (realtime %s://%s/ws)\n", qPrintable(standIn.webHost()), qPrintable(wsScheme),
        qPrintable(standIn.webHost()));
    if (options.tls) {
        std::printf("  trusted CA    : %s\n", qPrintable(standIn.caFile()));
    }
    std::printf("Demo sign-in:\n");
    for (const auto &account : PlatformDemo::accounts()) {
        std::printf("  %-32s password %-10s (%s)\n", qPrintable(account.email), qPrintable(account.password),
            qPrintable(account.description));
    }
    std::fflush(stdout);

    if (!parser.isSet(quietOption)) {
        // Method and path only: bodies carry passwords and tokens.
        QObject::connect(&standIn, &PlatformStandIn::requestReceived, &standIn, [&standIn] {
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
    return app.exec();
}
