// The media libraries (GStreamer, webrtcbin, libnice) are not in the process until a meeting is joined or a call
// made: the whole application signs in and opens Meetings and Settings without them, and joining a room on the
// media server loads them. Without the media module, the room and the call fail with the reason instead.
// The platform and its media server run in a stand-in process of their own, so that this one holds nothing but
// the application.
// Two smaller pieces follow the same rule: the TLS backend (with OpenSSL) comes with the first HTTP request, not
// with the client, and the mail HTML parser with the first mail filtered, never with the signed-in application.

#include <QTest>

#include "app/tervanis_app.h"
#include "core/env/app_env.h"
#include "core/i18n/app_localizations.h"
#include "core/storage/app_secure_store.h"
#include "data/providers/shell_selections.h"
#include "domain/entities/nav_section.h"
#include "features/settings/settings_view.h"
#include "features/shell/app_shell.h"
#include "features/video/conference/conference_screen.h"
#include "features/video/conference/pre_join_screen.h"
#include "features/email/email_html_filter.h"
#include "features/video/video_detail.h"
#include "kit/http/http_client.h"
#include "kit/media/media_module.h"
#include "kit/securestore/memory_secure_store.h"
#include "kit/sfu/room_factory.h"
#include "kit/sip_ws/call_media.h"
#include "services/session/auth_controller.h"
#include "services/telephony/audio/audio_service.h"
#include "services/telephony/telephony_engine_provider.h"
#include "support/container_settle.h"
#include "support/demo_client.h"
#include "support/platform_demo.h"
#include "support/platform_standin.h"
#include "support/process_lifetime.h"
#include "support/sip/peer_process.h"
#include "support/standin_wait.h"
#include "support/test_paths.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>

using namespace tervanis;
using tervanis::testsupport::completes;
using tervanis::testsupport::waitForTask;

namespace {

const QString kMissingModule = QStringLiteral("/nonexistent/libtervanis_media.so");

// The shared objects mapped into this process whose file names contain one of `names`.
QStringList mappedLibraries(const QStringList &names)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        return {QStringLiteral("(no /proc/self/maps)")};
    }
    QStringList found;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QString file = QString::fromUtf8(line.mid(line.indexOf('/')));
        const QString base = file.section(QLatin1Char('/'), -1);
        for (const QString &name : names) {
            if (line.contains('/') && base.contains(name) && !found.contains(base)) {
                found.append(base);
            }
        }
    }
    return found;
}

const QStringList kMediaLibraries {QStringLiteral("libgst"), QStringLiteral("libnice"), QStringLiteral("tervanis_media")};
const QStringList kTlsLibraries {QStringLiteral("libqopensslbackend"), QStringLiteral("libssl")};
const QStringList kMailParserLibraries {QStringLiteral("libgumbo")};

template<typename Screen>
Screen *shownMeetingScreen(QWidget &host)
{
    for (Screen *screen : host.findChildren<Screen *>()) {
        if (screen->isVisible()) {
            return screen;
        }
    }
    return nullptr;
}

} // namespace

class TestMediaOnDemand : public QObject
{
    Q_OBJECT

    QProcess m_standIn;
    quint16 m_port = 0;

    QString standInOutput() { return QString::fromUtf8(m_standIn.readAll()); }

private slots:
    void initTestCase()
    {
        QVERIFY2(mappedLibraries(kMediaLibraries).isEmpty(), qPrintable(mappedLibraries(kMediaLibraries).join(", ")));
        m_port = test::findFreePorts(1);
        m_standIn.setProcessChannelMode(QProcess::MergedChannels);
        testsupport::endWithThisProcess(m_standIn);
        m_standIn.start(testsupport::testBinaryPath(QStringLiteral("tervanis_standin")),
            {QStringLiteral("--port"), QString::number(m_port), QStringLiteral("--quiet"), QStringLiteral("--tls-dir"),
                testsupport::PlatformStandIn::defaultTlsDirectory()});
        QVERIFY(m_standIn.waitForStarted(15000));
        QString output;
        const bool ready = QTest::qWaitFor(
            [&] {
                output += standInOutput();
                return output.contains(QStringLiteral("Platform stand-in ready")) || m_standIn.state() == QProcess::NotRunning;
            },
            60000);
        QVERIFY2(ready && m_standIn.state() == QProcess::Running, qPrintable(output));
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = QStringLiteral("https://127.0.0.1:%1/api/v1").arg(m_port);
        settings.webBaseUrl = QStringLiteral("https://127.0.0.1:%1").arg(m_port);
        settings.extraCaFile = testsupport::PlatformStandIn::defaultTlsDirectory() + QStringLiteral("/ca.pem");
        settings.errorReportUrl.clear();
        AppEnv::overrideSettings(settings);
        setAppSecureStore(std::make_shared<kit::MemorySecureStore>());
        AppLocalizations::setLocale(QLocale(QLocale::Spanish));
    }

    void cleanupTestCase()
    {
        kit::media::setMediaModuleFilesForTesting({});
        AppEnv::resetSettings();
        m_standIn.terminate();
        QVERIFY(m_standIn.waitForFinished(30000));
    }

    // A call's media without the module: no SDP, the load error as the reason, and the engine's check fails.
    void callMediaWithoutTheModule()
    {
        kit::media::setMediaModuleFilesForTesting({kMissingModule});
        QString error;
        QVERIFY(!kit::sip::initializeCallMedia(&error));
        QVERIFY2(error.contains(QStringLiteral("media module")) && error.contains(kMissingModule), qPrintable(error));

        QObject owner;
        kit::sip::CallMedia *media = kit::sip::createCallMedia({}, &owner);
        QVERIFY(media);
        QCOMPARE(media->parent(), &owner);
        const auto offer = waitForTask(media->createOffer());
        QVERIFY(!offer.error);
        QCOMPARE(offer.value.value_or("not finished"), QByteArray());
        QCOMPARE(waitForTask(media->answerOffer("v=0\r\n")).value.value_or("not finished"), QByteArray());
        QCOMPARE(waitForTask(media->acceptAnswer("v=0\r\n")).value, std::optional<bool>(false));
        QCOMPARE(media->errorText(), error);
        QVERIFY(!media->canSendDtmf());
        QVERIFY2(mappedLibraries(kMediaLibraries).isEmpty(), qPrintable(mappedLibraries(kMediaLibraries).join(", ")));
    }

    // Before anything here signs in (the application's client trusts the stand-in's authority, and reading that
    // loads the backend): a client alone loads nothing of TLS, its first HTTPS request does. The stand-in's
    // certificate is not trusted by this client, so the request fails on it, after the handshake was tried.
    void tlsBackendComesWithTheFirstRequest()
    {
        QVERIFY2(mappedLibraries(kTlsLibraries).isEmpty(), qPrintable(mappedLibraries(kTlsLibraries).join(", ")));
        kit::HttpClientOptions options;
        options.baseUrl = QUrl(QStringLiteral("https://127.0.0.1:%1/api/v1").arg(m_port));
        options.connectTimeout = std::chrono::seconds(15);
        kit::HttpClient client(options);
        QVERIFY2(mappedLibraries(kTlsLibraries).isEmpty(), qPrintable(mappedLibraries(kTlsLibraries).join(", ")));

        const auto outcome = waitForTask(client.get(QStringLiteral("/auth/me")));
        QVERIFY(outcome.finished);
        const auto error = outcome.errorAs<kit::HttpError>();
        QVERIFY(error);
        QCOMPARE(error->type(), kit::HttpErrorType::badCertificate);
        QVERIFY2(mappedLibraries(kTlsLibraries).join(' ').contains(QStringLiteral("libqopensslbackend")),
            qPrintable(mappedLibraries(kTlsLibraries).join(", ")));
    }

    // The whole application: signed in, Meetings and Settings open, nothing of the media is mapped; joining a
    // room either loads it (and the conference runs) or, without the module, fails with the reason.
    void joiningARoomLoadsTheMedia_data()
    {
        QTest::addColumn<bool>("moduleThere");
        // In this order: once loaded, the module stays.
        QTest::newRow("module missing") << false;
        QTest::newRow("module built") << true;
    }
    void joiningARoomLoadsTheMedia()
    {
        QFETCH(bool, moduleThere);
        kit::media::setMediaModuleFilesForTesting(moduleThere ? QStringList() : QStringList {kMissingModule});

        testsupport::IdlePlatformService platform;
        std::vector<kit::Override> overrides
            = testsupport::wholeAppOverrides(&platform, QStringLiteral("https://127.0.0.1:%1").arg(m_port));
        overrides.push_back(
            audioDevicesProvider.overrideWith([](kit::Ref &) -> QCoro::Task<QList<AudioDevice>> { co_return {}; }));
        kit::ProviderContainer container(std::move(overrides));
        kit::ProviderScope scope(container);
        auto root = std::make_unique<TervanisApp>();
        root->resize(1280, 800);
        root->show();
        QTRY_VERIFY_WITH_TIMEOUT(container.read(authControllerProvider).is<Unauthenticated>(), 15000);
        const testsupport::DemoAccount agent = testsupport::PlatformDemo::accounts().first();
        QVERIFY(waitForTask(completes(container.notifier(authControllerProvider).login(agent.email, agent.password, false)))
                    .value.value_or(false));
        QTRY_VERIFY_WITH_TIMEOUT(root->findChild<AppShell *>(), 15000);

        container.set(navSectionProvider, NavSection::settings);
        QTRY_VERIFY_WITH_TIMEOUT(root->findChild<SettingsCenter *>(), 15000);
        QVERIFY2(mappedLibraries(kMailParserLibraries).isEmpty(),
            qPrintable(mappedLibraries(kMailParserLibraries).join(", ")));
        container.set(navSectionProvider, NavSection::video);
        container.set(selectedVideoProvider, std::optional<QString>(QStringLiteral("vr-1")));
        VideoDetail *detail = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((detail = root->findChild<VideoDetail *>()) && detail->showsRoom(), 15000);
        QVERIFY2(mappedLibraries(kMediaLibraries).isEmpty(), qPrintable(mappedLibraries(kMediaLibraries).join(", ")));

        detail->join();
        PreJoinScreen *preJoin = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((preJoin = shownMeetingScreen<PreJoinScreen>(*root)), 15000);
        QVERIFY2(mappedLibraries(kMediaLibraries).isEmpty(), qPrintable(mappedLibraries(kMediaLibraries).join(", ")));
        // No devices of this machine: the room only receives.
        preJoin->micSwitch()->setChecked(false);
        preJoin->cameraSwitch()->setChecked(false);
        preJoin->joinButton()->click();
        QPointer<ConferenceScreen> conference;
        QTRY_VERIFY_WITH_TIMEOUT((conference = shownMeetingScreen<ConferenceScreen>(*root)), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!conference->isConnecting(), 30000);
        if (!moduleThere) {
            const QString error = conference->connectionError().value_or(QString());
            // In the user's language, without the loader's own words or the files it looked for.
            QCOMPARE(error,
                QStringLiteral("No se pudo conectar a la sala.\n")
                    + AppLocalizations::current().confMediaUnavailable());
            QVERIFY2(!error.contains(kMissingModule) && !error.contains(QLatin1Char('/')), qPrintable(error));
            QVERIFY2(mappedLibraries(kMediaLibraries).isEmpty(), qPrintable(mappedLibraries(kMediaLibraries).join(", ")));
        } else {
            QVERIFY2(!conference->connectionError(), qPrintable(conference->connectionError().value_or(QString())));
            QTRY_VERIFY_WITH_TIMEOUT(!conference->room().remoteParticipants().isEmpty(), 30000);
            const QStringList mapped = mappedLibraries(kMediaLibraries);
            for (const QString &library : {QStringLiteral("libtervanis_media"), QStringLiteral("libgstreamer-1.0"),
                     QStringLiteral("libgstwebrtc-1.0"), QStringLiteral("libnice")}) {
                QVERIFY2(mapped.join(' ').contains(library), qPrintable(mapped.join(", ")));
            }
        }
        QVERIFY(waitForTask(completes(container.notifier(authControllerProvider).logout())).value.value_or(false));
        QTRY_VERIFY_WITH_TIMEOUT(container.read(authControllerProvider).is<Unauthenticated>(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!conference, 15000);
        // The views go first; then what the container leaves ends while the stand-in still answers.
        root.reset();
        testsupport::disposeAndSettle(container);
    }

    // After the whole application ran (above) without it: the first mail filtered loads the parser, and the mail
    // comes out filtered.
    void mailParserComesWithTheFirstMail()
    {
        QVERIFY2(mappedLibraries(kMailParserLibraries).isEmpty(),
            qPrintable(mappedLibraries(kMailParserLibraries).join(", ")));
        const QString filtered
            = filterEmailHtml(QStringLiteral("<p onclick=\"steal()\">Hola <b>equipo</b><script>steal()</script></p>"));
        QCOMPARE(filtered, QStringLiteral("<p>Hola <b>equipo</b></p>"));
        QCOMPARE(mappedLibraries(kMailParserLibraries).size(), 1);
    }
};

QTEST_MAIN(TestMediaOnDemand)
#include "tst_media_on_demand.moc"
