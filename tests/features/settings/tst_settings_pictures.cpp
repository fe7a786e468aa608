/*
 * Draws the settings page to picture files: one per tab for Spanish in light and dark mode, then
 * for English in light mode. Before each data row, init starts the fixture and loads it with demo
 * answers, fixed audio devices, a signed-in agent and log lines. The test then moves from tab to
 * tab by setting settingsTabProvider in the fixture's container, waits until SettingsDetail shows
 * that tab, and takes the picture. It checks that the file exists and compares no pixels.
 */
#include <QTest>
#include <QJsonObject>

#include "settings_fixture.h"

#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "features/settings/settings_view.h"
#include "services/telephony/audio/audio_device.h"
#include "services/telephony/audio/audio_service.h"
#include "services/telephony/audio/ringtone_service.h"
#include "support/platform_demo.h"
#include "support/widget_snapshot.h"

#include <QFile>
#include <QHBoxLayout>

using namespace tervanis;

// Every tab in both modes, beside the list pane, with the demo platform's data: tests/screens/settings/*.png.
class TestSettingsPictures : public QObject
{
    Q_OBJECT

    test::SettingsFixture m_fx;

private slots:
    void initTestCase() { registerAppFonts(); }

    void init()
    {
        QVERIFY(m_fx.start());
        testsupport::PlatformDemo::install(m_fx.env->standIn);
        m_fx.env->standIn.on("GET", QStringLiteral("/api/v1/pbx/extensions/:id"))
            .json(QJsonObject {{"do_not_disturb", false}, {"call_waiting_enabled", true},
                {"call_forwarding_enabled", true}, {"forward_to", "+52 55 1234 0000"}});
        // The overrides replace both device loaders with coroutines that return fixed lists, which
        // keeps the sound hardware of the machine running the test out of the pictures.
        m_fx.makeContainer({audioDevicesProvider.overrideWith([](kit::Ref &) -> QCoro::Task<QList<AudioDevice>> {
                                co_return QList<AudioDevice> {{"m1", "Jabra Evolve2 40 Mono", MediaKind::input},
                                    {"s1", "Jabra Evolve2 40 Stereo", MediaKind::output},
                                    {"s2", "Altavoces internos", MediaKind::output},
                                    {"c1", "Integrated Webcam", MediaKind::camera}};
                            }),
            ringtoneOutputsProvider.overrideWith([](kit::Ref &) -> QCoro::Task<QList<RingOutput>> {
                co_return QList<RingOutput> {{"pulse/jabra", "Jabra Evolve2 40"}};
            })});
        m_fx.signIn(test::agentSession());
        // "s1" is the id of the stereo output in the list above, so the selection points at a
        // device that is really offered. The container must exist before this call.
        m_fx.container->set(selectedOutputProvider, QStringLiteral("s1"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.50"));
        CrashReporter::logInfo(QStringLiteral("SIP"), QStringLiteral("Registro correcto en sip.acme.mx"));
        // A log long enough that its box scrolls, as after a working day.
        for (int i = 0; i < 60; ++i) {
            CrashReporter::logInfo(
                QStringLiteral("Realtime"), QStringLiteral("evento conversation.updated #%1").arg(i));
        }
    }

    void cleanup()
    {
        // The theme is set through a static call and outlasts the fixture; without this the "dark"
        // row would hand its mode on.
        AppTheme::apply(AppBrightness::light);
        m_fx.stop();
    }

    void everyTab_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("locale");
        for (const char *mode : {"light", "dark"}) {
            // The row name doubles as the mode. Qt Test turns a const char * streamed into a
            // QString column into a QString.
            QTest::newRow(mode) << mode << "es";
        }
        QTest::newRow("light-en") << "light" << "en";
    }

    void everyTab()
    {
        QFETCH(QString, mode);
        QFETCH(QString, locale);
        AppLocalizations::setLocale(QLocale(locale));
        AppTheme::apply(mode == u"dark" ? AppBrightness::dark : AppBrightness::light);
        // The frame lives on the stack and owns both panes, so they are destroyed before cleanup
        // stops the fixture.
        QWidget frame;
        frame.setProperty("tvRole", QStringLiteral("page"));
        auto *row = new QHBoxLayout(&frame);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto *center = new SettingsCenter(&frame);
        center->setFixedWidth(280);
        auto *detail = new SettingsDetail(&frame);
        row->addWidget(center);
        // Stretch 1 gives the detail pane what the fixed list leaves: 1100 - 280 = 820 pixels, as
        // margins and spacing are zero.
        row->addWidget(detail, 1);
        frame.resize(1100, 860);
        frame.show();
        for (const SettingsTab &tab : settingsTabs()) {
            m_fx.container->set(settingsTabProvider, tab.id);
            QTRY_COMPARE(detail->shownTab(), tab.id);
            // Let loaders answer before the picture.
            QTest::qWait(400);
            // Spanish adds no suffix: the tab "privacidad" becomes settings/privacidad-dark in the
            // dark row and settings/privacidad-light-en in the English one.
            const QString name = QStringLiteral("settings/") + tab.id + QLatin1Char('-') + mode
                + (locale == u"es" ? QString() : QStringLiteral("-") + locale);
            const QString path = test::snapshot(&frame, name);
            QVERIFY2(QFile::exists(path), qPrintable(name));
        }
    }
};

QTEST_MAIN(TestSettingsPictures)
#include "tst_settings_pictures.moc"
