#include <QTest>

#include "data/providers/shell_selections.h"
#include "features/voicemail/voicemail_list_model.h"
#include "features/voicemail/voicemail_player.h"
#include "voicemail_fixture.h"

#include <QAbstractButton>
#include <QRegularExpression>

using namespace tervanis;
using tervanis::test::VoicemailFixture;

namespace {

// Whether each playing stream of the sound server is corked (paused), in the server's order.
QList<bool> corkedStreams(const audiotest::PulseTestDaemon &pulse)
{
    QList<bool> corked;
    static const QRegularExpression corkedLine(QStringLiteral("^\\s*Corked: (yes|no)"));
    for (const QString &line : pulse.pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")}).split(u'\n')) {
        if (const auto match = corkedLine.match(line); match.hasMatch()) {
            corked << (match.captured(1) == u"yes");
        }
    }
    return corked;
}

} // namespace

// A message played for real: downloaded once, heard on the sound server's output, paused and resumed there.
class TestVoicemailPlayback : public QObject
{
    Q_OBJECT

    VoicemailFixture m_fx;
    audiotest::PulseTestDaemon m_pulse;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_pulse.start({QStringLiteral("load-module module-null-sink sink_name=vm_out")}),
            qPrintable(m_pulse.errorString()));
        registerAppFonts();
        AppTheme::apply(AppBrightness::light);
    }
    void init() { QVERIFY(m_fx.startVoicemail()); }
    void cleanup() { m_fx.stopVoicemail(); }

    void playPauseResumeOnTheOutput()
    {
        m_fx.standIn->on("GET", "/api/v1/pbx/voicemail/messages/:id/audio")
            .bytes(testsupport::pcmWav(6000), "audio/wav");
        m_fx.makeContainer();
        m_fx.mountPanes();
        QTRY_COMPARE_WITH_TIMEOUT(m_fx.center->model()->rowCount(), 5, 15000);
        QVERIFY(m_fx.clickRow(QStringLiteral("vm-1")));
        QTRY_VERIFY(m_fx.detail->player());
        VoicemailPlayer *player = m_fx.detail->player();
        QVERIFY(corkedStreams(m_pulse).isEmpty());

        QTest::mouseClick(player->playButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), 15000);
        // The audio reaches the output: one running stream on the null sink, and the position moves.
        QTRY_COMPARE_WITH_TIMEOUT(m_pulse.sinkStreams().size(), 1, 15000);
        QCOMPARE(m_pulse.sinkStreams().first().sink, QStringLiteral("vm_out"));
        QTRY_COMPARE_WITH_TIMEOUT(corkedStreams(m_pulse), QList<bool> {false}, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(player->progress() > 0, 15000);
        // The player's own length replaces the message's until now.
        QTRY_COMPARE_WITH_TIMEOUT(player->totalLabel()->text(), QStringLiteral("00:06"), 15000);

        QTest::mouseClick(player->playButton(), Qt::LeftButton);
        QVERIFY(!player->isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(corkedStreams(m_pulse).isEmpty() || corkedStreams(m_pulse) == QList<bool> {true}, 15000);
        const double pausedAt = player->progress();

        QTest::mouseClick(player->playButton(), Qt::LeftButton);
        QVERIFY(player->isPlaying());
        QTRY_COMPARE_WITH_TIMEOUT(corkedStreams(m_pulse), QList<bool> {false}, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(player->progress() > pausedAt, 15000);

        // Downloaded once, marked heard once, whatever the presses.
        QCOMPARE(m_fx.requestCount("GET", test::voicemailMessagesPath + "vm-1/audio"), 1);
        QTRY_COMPARE(m_fx.requestCount("POST", test::voicemailMessagesPath + "vm-1/read"), 1);

        // Leaving the message ends its playback.
        m_fx.container->set(selectedVoicemailProvider, std::optional<QString>());
        QTRY_VERIFY(!m_fx.detail->player());
        QTRY_VERIFY_WITH_TIMEOUT(m_pulse.sinkStreams().isEmpty(), 15000);
    }
};

QTEST_MAIN(TestVoicemailPlayback)
#include "tst_voicemail_playback.moc"
