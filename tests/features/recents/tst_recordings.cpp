// The recordings of a call: the analysis found however many jobs the tenant has and asked again after a failure,
// the scorecard's limits and its disposition, and the player against a real sound server.
#include <QTest>
#include <QJsonArray>
#include <QJsonObject>

#include "recents_fixture.h"
#include "services/telephony/audio/pulse_test_daemon.h"

#include "data/providers/call_providers.h"
#include "domain/entities/recent_call.h"
#include "kit/sound/sound_player.h"
#include "shared/media/memory_audio.h"
#include "features/recents/recordings_section.h"
#include "shared/snack_bar.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace tervanis;
using audiotest::PulseTestDaemon;
using tervanis::test::RecentsFixture;

namespace {

// Its recording_id, such as "other-7" for 7, matches none of the call's recordings, so these jobs
// only fill up the pages.
QJsonObject fillerJob(int number)
{
    return QJsonObject {{"id", QStringLiteral("job-%1").arg(number)},
        {"recording_id", QStringLiteral("other-%1").arg(number)}, {"transcript_text", "otra llamada"},
        {"sentiment", "neutral"}};
}

// The one job that belongs to a recording under test. Its id stays "job-target" wherever it stands
// in the list; only recording_id ties it to a player.
QJsonObject analysedJob(const QString &recordingId)
{
    return QJsonObject {{"id", "job-target"}, {"recording_id", recordingId}, {"transcript_text", "Agente: Hola."},
        {"sentiment", "Positive"},
        {"analysis_result",
            QJsonObject {{"summary", "Se resolvió el cambio de plan."}, {"agent_performance", QJsonObject {{"score", 9}}},
                {"customer_satisfaction", "satisfied"}, {"call_outcome", "resolved"},
                {"key_topics", QJsonArray {"plan"}}}}};
}

// Searches the whole tree below the host and gives an empty list when no snack bar is up, so it
// can be polled until one appears.
QStringList snackTexts(QWidget *host)
{
    QStringList texts;
    for (auto *snack : host->findChildren<SnackBar *>()) {
        texts << snack->text();
    }
    return texts;
}

// Each list is longer than the scorecard shows: 9 topics for 6 places, 6 actions for 4, and 5 of
// each kind of tip for 3. The upper-case satisfaction also checks that case is ignored.
RecordingAnalysis richAnalysis()
{
    RecordingAnalysis analysis;
    analysis.qaScore = 7;
    analysis.customerSatisfaction = QStringLiteral("SATISFIED");
    analysis.callOutcome = QStringLiteral("resolved");
    for (int i = 1; i <= 9; ++i) {
        analysis.keyTopics << QStringLiteral("tema %1").arg(i);
    }
    for (int i = 1; i <= 6; ++i) {
        analysis.actionItems << QStringLiteral("acción %1").arg(i);
    }
    for (int i = 1; i <= 5; ++i) {
        analysis.agentRecommendations << QStringLiteral("consejo %1").arg(i);
        analysis.customerHandlingTips << QStringLiteral("trato %1").arg(i);
    }
    return analysis;
}

} // namespace

// Each test gets a fresh fixture and call from init(), while the sound server runs for the whole
// class. Most tests open the section, poll for the player by its recording id and then work on the
// player's named children.
class TestRecordings : public QObject
{
    Q_OBJECT

    PulseTestDaemon m_pulse;
    RecentsFixture m_fixture;
    // Made by the first openSection() of a test and kept until cleanup(), so sections opened later
    // in the same test see the same provider state.
    std::unique_ptr<kit::ProviderScope> m_scope;
    std::unique_ptr<QWidget> m_host;
    // The call that openSection() shows. A test that needs another one replaces it before opening.
    RecentCallPtr m_call;

    // Builds the section in a new host and destroys the previous host, as when the user moves to
    // another call. The container is made only once, so what its providers hold carries over to
    // the second opening. m_host owns the returned widget: pointers taken from an earlier opening
    // are dangling after the next.
    QWidget *openSection()
    {
        if (!m_scope) {
            m_scope = std::make_unique<kit::ProviderScope>(m_fixture.makeContainer());
        }
        m_host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_host.get());
        layout->addWidget(new RecordingsSection(m_call, m_host.get()));
        layout->addStretch(1);
        m_host->resize(520, 900);
        m_host->show();
        return m_host.get();
    }

    // Null until the recordings have loaded, which is why the tests poll it before using the
    // result. It reads m_host, so openSection() has to come first.
    RecordingPlayer *player(const QString &id) const
    {
        for (auto *candidate : m_host->findChildren<RecordingPlayer *>()) {
            if (candidate->property("recordingId").toString() == id) {
                return candidate;
            }
        }
        return nullptr;
    }

    // Counts the look-ups of every player in the section, not of one recording; a test that cares
    // filters by the recording_id query value.
    QList<testsupport::StandInRequest> jobRequests() const
    {
        return m_fixture.standIn->requestsTo(QStringLiteral("/api/v1/transcription/jobs"));
    }

private slots:
    // A null sink takes the sound without any hardware. Being the default, it receives the
    // player's stream, and its name is what playsFetchedBytesWithProgress() compares.
    void initTestCase()
    {
        QVERIFY2(m_pulse.start({QStringLiteral("load-module module-null-sink sink_name=recents_out"),
                     QStringLiteral("set-default-sink recents_out")}),
            qPrintable(m_pulse.errorString()));
    }

    void init()
    {
        QVERIFY(m_fixture.start());
        auto call = std::make_shared<RecentCall>();
        call->id = QStringLiteral("c1");
        // The recordings are asked for by this id, not by the call's id; noRecordingsTakesNoRoom()
        // leaves it empty.
        call->uniqueId = QStringLiteral("u1");
        call->name = QStringLiteral("Carla Méndez");
        m_call = call;
    }

    // The order matters: the widgets go while their container still lives, then the scope, and the
    // back end last. The locale is global, so Spanish is set again for the tests that compare
    // Spanish texts after one has switched to English.
    void cleanup()
    {
        m_host.reset();
        m_scope.reset();
        m_fixture.stop();
        AppLocalizations::setLocale(QLocale(QStringLiteral("es")));
    }

    // 200 completed jobs on a back end that does not filter by recording: the 150th is on the second page.
    void analysisOfJobNumber150IsFound()
    {
        // The target takes the place of filler number 150, so the list still has 200 jobs.
        for (int i = 1; i <= 200; ++i) {
            m_fixture.jobs.append(i == 150 ? analysedJob("rec-1") : fillerJob(i));
        }
        openSection();
        QTRY_VERIFY_WITH_TIMEOUT(player("rec-1"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(player("rec-1")->findChild<QWidget *>(QStringLiteral("qaScorecard")), 15000);
        QVERIFY(player("rec-1")->findChild<QLabel *>(QStringLiteral("sentimentPill")));
        // The player of rec-2 looks up its own analysis at the same time, so only the requests for
        // rec-1 are collected.
        QStringList pages;
        for (const auto &request : jobRequests()) {
            if (request.queryValue("recording_id") == "rec-1") {
                pages << request.queryValue("page");
                QCOMPARE(request.queryValue("status"), QString("completed"));
            }
        }
        // An exact comparison: the search goes on past a page without a match, and each page is
        // asked for once.
        QCOMPARE(pages, (QStringList {"1", "2"}));
        // rec-2 has no job: all pages are read, then none.
        QTRY_VERIFY(!player("rec-2")->findChild<QWidget *>(QStringLiteral("sentimentPill")));
    }

    // A failed look-up is not kept for the session: the next time the player opens it asks again.
    void failedLookUpIsRetriedOnTheNextOpen()
    {
        m_fixture.jobs.append(analysedJob("rec-1"));
        m_fixture.standIn->on("GET", "/api/v1/transcription/jobs").status(500).json(QJsonObject {}).times(2);
        openSection();
        QTRY_VERIFY_WITH_TIMEOUT(player("rec-1"), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(jobRequests().size(), 2, 15000);
        // A request is counted before its answer has been handled. Waiting for the error in the
        // provider makes sure the failure has really been stored before the section is opened
        // again.
        QTRY_VERIFY(m_fixture.container->read(recordingAnalysisProvider(QStringLiteral("rec-1"))).hasError());
        QVERIFY(!player("rec-1")->findChild<QWidget *>(QStringLiteral("qaScorecard")));

        openSection(); // another call was shown in between: the players open anew
        QTRY_VERIFY_WITH_TIMEOUT(player("rec-1")->findChild<QWidget *>(QStringLiteral("qaScorecard")), 15000);
    }

    // Minutes are not turned into hours: 3725 s is 62 × 60 + 5, shown as 62:05. The format appears
    // in upper case after the title, and without a format the separator goes too.
    void titleAndTimes_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("total");
        QTest::newRow("75 s, lower-case format") << "rec-1" << "Grabación · WAV" << "01:15";
        QTest::newRow("3725 s, no format") << "rec-2" << "Grabación" << "62:05";
    }
    // Nothing has been played here, so the position is zero and the total is the length listed
    // with the recording; the file's own length takes over only once it is loaded.
    void titleAndTimes()
    {
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(QString, total);
        openSection();
        QTRY_VERIFY_WITH_TIMEOUT(player(id), 15000);
        QCOMPARE(player(id)->findChild<QLabel *>(QStringLiteral("recordingTitle"))->text(), title);
        QCOMPARE(player(id)->findChild<QLabel *>(QStringLiteral("recordingPosition"))->text(), QString("00:00"));
        QCOMPARE(player(id)->findChild<QLabel *>(QStringLiteral("recordingTotal"))->text(), total);
    }

    // The host is shown, so a hidden section here means that it hid itself and leaves no empty gap
    // in the detail.
    void noRecordingsTakesNoRoom()
    {
        auto call = std::make_shared<RecentCall>();
        call->id = QStringLiteral("c9");
        m_call = call; // no unique id: nothing is asked
        QWidget *host = openSection();
        auto *section = host->findChild<RecordingsSection *>();
        QVERIFY(!section->isVisible());
        for (const auto &request : m_fixture.standIn->requests()) {
            QVERIFY2(!request.path.startsWith(QLatin1String("/api/v1/pbx/recordings")), qPrintable(request.path));
        }
    }

    // The rows stand on both sides of each colour change: red up to 4, amber from 5 to 7, green
    // from 8. Scores outside 0 to 10 are clamped before text, colour and fill are derived, so 12
    // reads 10/10 with a full bar and -3 reads 0/10 with an empty one.
    void scoreBars_data()
    {
        QTest::addColumn<int>("score");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<double>("fraction");
        QTest::newRow("4 red") << 4 << "4/10" << "#e5484d" << 0.4;
        QTest::newRow("5 amber") << 5 << "5/10" << "#e0a000" << 0.5;
        QTest::newRow("7 amber") << 7 << "7/10" << "#e0a000" << 0.7;
        QTest::newRow("8 green") << 8 << "8/10" << "#10a76d" << 0.8;
        QTest::newRow("12 clamped") << 12 << "10/10" << "#10a76d" << 1.0;
        QTest::newRow("negative clamped") << -3 << "0/10" << "#e5484d" << 0.0;
    }
    // The card is built directly from an analysis, without section or network. It publishes colour
    // and fill as properties, so the test needs no painted pixels.
    void scoreBars()
    {
        QFETCH(int, score);
        QFETCH(QString, shown);
        QFETCH(QString, colour);
        QFETCH(double, fraction);
        RecordingAnalysis analysis;
        analysis.qaScore = score;
        auto &container = m_fixture.makeContainer();
        QaScorecard card(analysis, QStringLiteral("u1"), &container);
        auto *value = card.findChild<QLabel *>(QStringLiteral("scoreValue"));
        QCOMPARE(value->text(), shown);
        QCOMPARE(value->property("scoreColour").toString(), colour);
        QCOMPARE(card.findChild<QWidget *>(QStringLiteral("scoreFill"))->property("fraction").toDouble(), fraction);
    }

    // Counts what is left of the long lists of richAnalysis(): 6 topics, 4 actions and 3 tips of
    // each kind.
    void scorecardLimits()
    {
        auto &container = m_fixture.makeContainer();
        QaScorecard card(richAnalysis(), QStringLiteral("u1"), &container);
        QCOMPARE(card.findChildren<QLabel *>(QStringLiteral("topicChip")).size(), 6);
        QCOMPARE(card.findChildren<QWidget *>(QStringLiteral("actionItem")).size(), 4);
        QCOMPARE(card.findChildren<QWidget *>(QStringLiteral("coachTip")).size(), 3);
        QCOMPARE(card.findChildren<QWidget *>(QStringLiteral("handlingTip")).size(), 3);
        QCOMPARE(card.findChild<QLabel *>(QStringLiteral("satisfactionPill"))->text(), QString("Satisfecho"));

        // An outcome without a matching disposition gives no suggestion, and an analysis without a
        // score gets no bar at all rather than one at zero.
        RecordingAnalysis onlyOutcome;
        onlyOutcome.callOutcome = QStringLiteral("closed");
        QaScorecard bare(onlyOutcome, QStringLiteral("u1"), &container);
        QVERIFY(!bare.findChild<QWidget *>(QStringLiteral("suggestion")));
        QVERIFY(!bare.findChild<QWidget *>(QStringLiteral("scoreBar")));
    }

    // The whole text has to match, whatever its case. "dissatisfied" contains "satisfied", so a
    // search within the text would mistake one for the other; "very satisfied" matches neither and
    // falls back to neutral.
    void satisfactionAndSuggestion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pill");
        QTest::newRow("satisfied, any case") << "SaTiSfIeD" << "Satisfecho";
        QTest::newRow("dissatisfied") << "dissatisfied" << "Insatisfecho";
        QTest::newRow("more words") << "very satisfied" << "Neutral";
    }
    // Unlike satisfaction, the outcome is matched with its case: "Resolved" gives no suggestion,
    // whereas "resolved" does in appliesTheSuggestedDisposition().
    void satisfactionAndSuggestion()
    {
        QFETCH(QString, text);
        QFETCH(QString, pill);
        const auto &l10n = AppLocalizations::current();
        QCOMPARE(QaScorecard::satisfaction(l10n, text).first, pill);
        QVERIFY(!QaScorecard::suggested(l10n, QStringLiteral("Resolved")));
        QCOMPARE(QaScorecard::suggested(l10n, QStringLiteral("followup_needed"))->value, QString("Requiere seguimiento"));
    }

    // The value sent is the Spanish word also in the English interface; the suggestion stays to be applied again.
    void appliesTheSuggestedDisposition()
    {
        // Set before the card is built, because the card takes its texts from the current locale.
        // The test then sees "Resolved" on the label but "Resuelto" in the request.
        AppLocalizations::setLocale(QLocale(QStringLiteral("en")));
        auto &container = m_fixture.makeContainer();
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        RecordingAnalysis analysis;
        analysis.callOutcome = QStringLiteral("resolved");
        auto *card = new QaScorecard(analysis, QStringLiteral("u1"), &container, &host);
        layout->addWidget(card);
        host.show();
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("suggestionText"))->text(),
            QString("Suggested disposition: Resolved"));
        QTest::mouseClick(card->findChild<QPushButton *>(QStringLiteral("applyDisposition")), Qt::LeftButton);
        // The confirmation appears after the answer has come back, so once it is there the request
        // can be read without further waiting.
        QTRY_COMPARE_WITH_TIMEOUT(snackTexts(&host), QStringList {"Disposition «Resuelto» applied"}, 15000);
        const auto sent = m_fixture.standIn->requestsTo(QStringLiteral("/api/v1/pbx/cdr/disposition"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().json().toObject(), (QJsonObject {{"call_id", "u1"}, {"disposition", "Resuelto"}}));

        // From here on the same address fails, so the second press takes the error path on the
        // same card.
        m_fixture.standIn->on("POST", "/api/v1/pbx/cdr/disposition").status(500).json(QJsonObject {});
        QTest::mouseClick(card->findChild<QPushButton *>(QStringLiteral("applyDisposition")), Qt::LeftButton);
        // The first confirmation may still be on screen, so this polls until the failure text
        // stands first. value(0) gives an empty string for an empty list, where first() would not
        // be allowed.
        QTRY_COMPARE_WITH_TIMEOUT(
            snackTexts(&host).value(0), QString("Couldn't apply the disposition"), 15000);
        QVERIFY(card->findChild<QPushButton *>(QStringLiteral("applyDisposition"))->isVisible());
    }

    // The first press fetches the bytes and plays them on the sound server, with progress; pause and play again
    // reuse them.
    void playsFetchedBytesWithProgress()
    {
        // The steps build on each other in one playback: loading, playing, pause, resume, end. The
        // single stream request counted at the end proves that resuming did not fetch again.
        openSection();
        QTRY_VERIFY_WITH_TIMEOUT(player("rec-1"), 15000);
        RecordingPlayer *rec = player("rec-1");
        auto *button = rec->findChild<QPushButton *>(QStringLiteral("playButton"));
        QTest::mouseClick(button, Qt::LeftButton);
        // Checked without polling: the loading state is set within the click itself, before any
        // answer can arrive.
        QVERIFY(rec->isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(rec->isPlaying(), 15000);
        QVERIFY(!rec->isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!m_pulse.sinkStreams().isEmpty(), 15000);
        QCOMPARE(m_pulse.sinkStreams().first().sink, QString("recents_out"));
        // The player reports the file's own length and its position as it plays.
        QTRY_COMPARE_WITH_TIMEOUT(rec->totalMs(), qint64(1500), 15000);
        // The listed length of 01:15 gives way to the 1500 ms of the fetched file, and the half
        // second is cut off, not rounded up.
        QCOMPARE(rec->findChild<QLabel *>(QStringLiteral("recordingTotal"))->text(), QString("00:01"));
        QTRY_VERIFY_WITH_TIMEOUT(rec->positionMs() > 0, 15000);

        QTest::mouseClick(button, Qt::LeftButton);
        // The widget's own state changes with the click, while the sound player reaches paused a
        // little later; hence a plain check here and a polled one below.
        QVERIFY(!rec->isPlaying());
        QTRY_COMPARE(rec->audio()->player()->playbackState(), kit::SoundPlayer::State::paused);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(rec->isPlaying());
        // The end of playback goes back to paused at the start.
        QTRY_VERIFY_WITH_TIMEOUT(!rec->isPlaying(), 15000);
        // Position zero tells a finished playback from a pause, which would keep its place.
        QCOMPARE(rec->positionMs(), qint64(0));
        QCOMPARE(m_fixture.standIn->requestsTo(QStringLiteral("/api/v1/pbx/recordings/rec-1/stream")).size(), 1);
    }

    // Closing the player (another call selected, the section left) stops its sound.
    void closingThePlayerStopsTheSound()
    {
        openSection();
        QTRY_VERIFY_WITH_TIMEOUT(player("rec-1"), 15000);
        QTest::mouseClick(player("rec-1")->findChild<QPushButton *>(QStringLiteral("playButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_pulse.sinkStreams().isEmpty(), 15000);
        // Destroying the host takes the section and its players with it. The server's own list of
        // streams is then polled, since the sound could outlast the widget.
        m_host.reset();
        QTRY_VERIFY_WITH_TIMEOUT(m_pulse.sinkStreams().isEmpty(), 15000);
    }

    void summaryAndTranscriptFold()
    {
        m_fixture.jobs.append(analysedJob("rec-1"));
        openSection();
        // The player appears before its analysis, so both are polled for together, with the null
        // check first.
        QTRY_VERIFY_WITH_TIMEOUT(player("rec-1") && player("rec-1")->findChild<QPushButton *>("transcriptToggle"), 15000);
        RecordingPlayer *rec = player("rec-1");
        QCOMPARE(rec->findChild<QLabel *>(QStringLiteral("recordingSummary"))->text(),
            QString("Se resolvió el cambio de plan."));
        QCOMPARE(rec->findChild<QLabel *>(QStringLiteral("sentimentPill"))->text(), QString("🙂 Positivo"));
        auto *toggle = rec->findChild<QPushButton *>(QStringLiteral("transcriptToggle"));
        auto *transcript = rec->findChild<QWidget *>(QStringLiteral("transcript"));
        // A layout shows a new child on its next pass: the analysis may exist a moment before it is on screen.
        QTRY_VERIFY_WITH_TIMEOUT(toggle->isVisible(), 15000);
        QCOMPARE(toggle->text(), QString("Ver transcripción"));
        // The transcript exists from the start but stays folded; the button changes its visibility
        // and its own caption together.
        QVERIFY(!transcript->isVisible());
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(toggle->text(), QString("Ocultar transcripción"));
        QVERIFY(transcript->isVisible());
        // The label sits inside the transcript widget. Its text can be selected for copying, and
        // as plain text it shows characters such as < just as they were transcribed.
        QVERIFY(transcript->findChild<QLabel *>()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        QCOMPARE(transcript->findChild<QLabel *>()->textFormat(), Qt::PlainText);
    }

    // A failed fetch leaves the player neither loaded nor loading, so the next press starts over.
    // The count of 2 shows a second request, in contrast to the reuse after a successful fetch.
    void failedFetchReportsAndFetchesAgain()
    {
        m_fixture.audioStatus = 500;
        openSection();
        QTRY_VERIFY_WITH_TIMEOUT(player("rec-1"), 15000);
        RecordingPlayer *rec = player("rec-1");
        auto *button = rec->findChild<QPushButton *>(QStringLiteral("playButton"));
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(snackTexts(m_host.get()), QStringList {"No se pudo reproducir la grabación"}, 15000);
        QVERIFY(!rec->isLoaded());
        QVERIFY(!rec->isLoading());
        m_fixture.audioStatus = 200;
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(rec->isPlaying(), 15000);
        QCOMPARE(m_fixture.standIn->requestsTo(QStringLiteral("/api/v1/pbx/recordings/rec-1/stream")).size(), 2);
    }

    // fmt() takes milliseconds: 75,000 is 01:15. progressOf() gives 0 for a total of zero, as
    // before the length is known, instead of dividing by it, and stops at 1 when the position runs
    // past the end, as with 2000 of 1000.
    void fmtPadsMinutes()
    {
        QCOMPARE(RecordingPlayer::fmt(0), QString("00:00"));
        QCOMPARE(RecordingPlayer::fmt(75'000), QString("01:15"));
        QCOMPARE(RecordingPlayer::fmt(3'725'000), QString("62:05"));
        QCOMPARE(RecordingPlayer::progressOf(500, 0), 0.0);
        QCOMPARE(RecordingPlayer::progressOf(2000, 1000), 1.0);
    }
};

QTEST_MAIN(TestRecordings)
#include "tst_recordings.moc"
