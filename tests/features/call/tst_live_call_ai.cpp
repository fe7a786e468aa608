/*
 * Tests the live assistant's state for a call: how transcript, suggestion and sentiment events
 * change it, when a change of call clears it, and how the sheet shows it. Most tests hand events
 * straight to the notifier and read the state back from the same container. One sends an event
 * over the realtime channel instead, and the last one checks the sheet's widgets against events
 * and a newly published call.
 */
#include <QTest>
#include <QJsonObject>
#include <QJsonValue>

#include "call_screens_fixture.h"
#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "features/call/live_call_ai_sheet.h"
#include "services/realtime/realtime_event.h"
#include "services/realtime/realtime_service.h"
#include "services/realtime/realtime_service_provider.h"
#include "services/session/auth_controller.h"
#include "services/telephony/live_call_ai_notifier.h"

#include <QJsonArray>
#include <QLabel>
#include <QTextEdit>

using namespace tervanis;

namespace {

QJsonObject frame(const QString &type, const QJsonObject &payload)
{
    return QJsonObject {{"type", type}, {"payload", payload}};
}

QJsonObject transcript(const QString &speaker, const QString &text, const QJsonValue &final)
{
    QJsonObject payload {{"speaker", speaker}, {"text", text}};
    // Only an undefined value leaves the key out. A default-constructed QJsonValue is null, not
    // undefined, so passing one sends "final" as null.
    if (!final.isUndefined()) {
        payload.insert("final", final);
    }
    return payload;
}

} // namespace

class TestLiveCallAi : public QObject
{
    Q_OBJECT

    test::CallScreensFixture m_fx;

    // Both helpers look the provider up in the fixture's container on each call, so they keep
    // working after a test replaces that container.
    LiveCallAiNotifier &notifier() { return m_fx.container->notifier(liveCallAiProvider); }
    LiveCallAi state() { return m_fx.container->read(liveCallAiProvider); }
    // Skips the channel and calls the notifier directly, which is why most tests can compare the
    // state on the next line without waiting.
    void feed(const QString &type, const QJsonObject &payload) { notifier().onEvent(RealtimeEvent {type, payload}); }

private Q_SLOTS:
    void initTestCase()
    {
        registerAppFonts();
        AppTheme::apply(AppBrightness::light);
        AppLocalizations::setLocale(QLocale(QStringLiteral("es")));
    }
    // A new container for each test, so no segments, suggestions or sentiment carry over from the
    // one before.
    void init() { m_fx.makeContainer(); }
    void cleanup() { m_fx.stop(); }

    // "cliente", "customer" and "remote" all count as the same speaker, so the three events
    // rewrite one segment, and the last one makes it final. The agent's text then starts a second
    // segment.
    void partialTranscriptGrowsInPlace()
    {
        feed("ai.assist.transcript", transcript("cliente", "Hola", false));
        feed("ai.assist.transcript", transcript("customer", "Hola, buenas", "partial"));
        feed("ai.assist.transcript", transcript("remote", "Hola, buenas tardes", true));
        QCOMPARE(state().segments.size(), 1);
        QCOMPARE(state().segments.first().text, QStringLiteral("Hola, buenas tardes"));
        QVERIFY(state().segments.first().isFinal);
        feed("ai.assist.transcript", transcript("agent", "Buenas tardes", QJsonValue()));
        QCOMPARE(state().segments.size(), 2);
        QCOMPARE(state().segments.last().speaker, TranscriptSpeaker::agent);
    }

    // The first speaker's partial stays in the list unfinished; a partial from someone else
    // neither replaces nor completes it.
    void partialOfAnotherSpeakerStartsANewSegment()
    {
        feed("ai.assist.transcript", transcript("agent", "Un momento", false));
        feed("ai.assist.transcript", transcript("customer", "Claro", false));
        QCOMPARE(state().segments.size(), 2);
        QVERIFY(!state().segments.first().isFinal);
    }

    // A segment counts as final unless the payload clearly says otherwise. The number 0, an
    // unknown word or a missing flag all give true, while false, "false", "0" and "INTERIM" give
    // false. "final" is preferred to "is_final" when both are there.
    void finalFlagReading_data()
    {
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<bool>("isFinal");
        QTest::newRow("number 0 is not a boolean") << QJsonObject {{"text", "x"}, {"final", 0}} << true;
        QTest::newRow("text 0") << QJsonObject {{"text", "x"}, {"final", "0"}} << false;
        QTest::newRow("interim") << QJsonObject {{"text", "x"}, {"is_final", "INTERIM"}} << false;
        QTest::newRow("other text") << QJsonObject {{"text", "x"}, {"final", "quizá"}} << true;
        QTest::newRow("absent") << QJsonObject {{"text", "x"}} << true;
        QTest::newRow("final wins over is_final")
            << QJsonObject {{"text", "x"}, {"final", false}, {"is_final", true}} << false;
        // Only the flag and the segment count are checked for this row, not which speaker "agente"
        // becomes.
        QTest::newRow("role when no speaker")
            << QJsonObject {{"text", "x"}, {"role", "agente"}, {"final", "false"}} << false;
    }
    void finalFlagReading()
    {
        QFETCH(QJsonObject, payload);
        QFETCH(bool, isFinal);
        feed("ai.assist.transcript", payload);
        QCOMPARE(state().segments.size(), 1);
        QCOMPARE(state().segments.first().isFinal, isFinal);
    }

    // Text made only of spaces and a payload without text both leave the state empty, even when
    // the speaker is known.
    void blankTextIsIgnored()
    {
        feed("ai.assist.transcript", transcript("agent", "   ", true));
        feed("ai.assist.transcript", QJsonObject {{"speaker", "agent"}});
        QVERIFY(state().isEmpty());
    }

    // 251 final segments, "0" to "250", are one too many: "0" is dropped from the front, leaving
    // "1" first and "250" last.
    void onlyTheNewest250SegmentsAreKept()
    {
        for (int i = 0; i < 251; ++i) {
            feed("ai.assist.transcript", transcript("agent", QString::number(i), true));
        }
        QCOMPARE(state().segments.size(), 250);
        QCOMPARE(state().segments.first().text, QStringLiteral("1"));
        QCOMPARE(state().segments.last().text, QStringLiteral("250"));
    }

    void suggestionsReplaceTheOldOnes()
    {
        feed("ai.assist.suggestion", QJsonObject {{"text", "Antigua"}});
        // The list comes first and "text" is added after it. The blank entry is dropped, the other
        // list entry keeps its leading space, and "text" is trimmed.
        feed("ai.assist.suggestion",
            QJsonObject {{"suggestions", QJsonArray {"  ", " Ofrecer descuento"}}, {"text", "  Confirmar datos "}});
        QCOMPARE(state().suggestions, (QStringList {" Ofrecer descuento", "Confirmar datos"}));
        // A "suggestions" value that is not a list, with no other text, yields nothing, and the
        // two earlier suggestions stay.
        feed("ai.assist.suggestion", QJsonObject {{"suggestions", "no es lista"}});
        QCOMPARE(state().suggestions.size(), 2);
    }

    // The value is read from "label" or "sentiment", in upper case too. An unknown word resets the
    // earlier sentiment to unknown, while an event of another type changes nothing.
    void sentimentFollowsTheLastEvent()
    {
        feed("ai.assist.sentiment", QJsonObject {{"label", "NEGATIVE"}});
        QCOMPARE(state().sentiment, CallSentiment::negative);
        feed("ai.assist.sentiment", QJsonObject {{"sentiment", "furioso"}});
        QCOMPARE(state().sentiment, CallSentiment::unknown);
        feed("ai.something.else", QJsonObject {{"sentiment", "positive"}});
        QCOMPARE(state().sentiment, CallSentiment::unknown);
    }

    // Holding and resuming L1 keeps its state. The state is cleared when L2 becomes the current
    // call, and again when no call is left.
    void stateBelongsToTheCurrentCall()
    {
        m_fx.publish({test::callLine("L1", CallState::confirmed)});
        feed("ai.assist.sentiment", QJsonObject {{"sentiment", "positive"}});
        m_fx.publish({test::callLine("L1", CallState::held)});
        m_fx.publish({test::callLine("L1", CallState::confirmed)});
        QCOMPARE(state().sentiment, CallSentiment::positive);
        m_fx.publish({test::callLine("L1", CallState::held), test::callLine("L2", CallState::confirmed)});
        QTRY_VERIFY(state().isEmpty());
        feed("ai.assist.sentiment", QJsonObject {{"sentiment", "positive"}});
        m_fx.publish({});
        QTRY_VERIFY(state().isEmpty());
    }

    void eventsArriveOverTheRealtimeChannel()
    {
        // The container made by init() is stopped first. The server's address goes into the
        // settings and the session into the overrides before the new container is listened to.
        m_fx.stop();
        QVERIFY(m_fx.startStandIn());
        AppEnv::Settings settings = AppEnv::settings();
        settings.webBaseUrl = m_fx.standIn->baseUrl().toString();
        AppEnv::overrideSettings(settings);
        Session session;
        session.userId = QStringLiteral("u-1");
        session.tokens.accessToken = QStringLiteral("token-1");
        session.tokens.expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600);
        m_fx.makeContainer({sessionProvider.overrideWithValue(std::optional<Session>(session))});
        // The callback does nothing; the subscription keeps the provider listened to until the
        // test ends, while the test polls the state itself.
        const kit::Subscription keep = m_fx.container->listen(liveCallAiProvider, [](const auto &, const auto &) {});
        QTRY_COMPARE(m_fx.container->read(realtimeServiceProvider)->state(), RealtimeService::State::open);
        // The singular "suggestion" key is accepted as well, besides "suggestions" and "text".
        m_fx.standIn->pushJson(frame("ai.assist.suggestion", QJsonObject {{"suggestion", "Ofrecer el plan anual"}}));
        QTRY_COMPARE(state().suggestions, QStringList {"Ofrecer el plan anual"});
        // The client only listens.
        QVERIFY(m_fx.standIn->webSocketMessages().isEmpty());
    }

    // The sheet starts out listening with no sentiment pill, shows content once events arrive, and
    // goes back to listening when a new current call clears the state.
    void sheetFollowsTheState()
    {
        m_fx.window->show();
        [](kit::ProviderContainer *c, QWidget *w) -> QCoro::Task<> { co_await LiveCallAiSheet::show(c, w); }(
                                                      m_fx.container.get(), m_fx.window.get());
        LiveCallAiSheet *sheet = m_fx.openView<LiveCallAiSheet>();
        QVERIFY(sheet);
        QVERIFY(sheet->isListening());
        // isVisibleTo() asks whether the pill would show if the sheet were shown, so the check
        // does not depend on the sheet being on screen yet.
        QVERIFY(!sheet->sentimentPill()->isVisibleTo(sheet));

        feed("ai.assist.sentiment", QJsonObject {{"sentiment", "positivo"}});
        feed("ai.assist.suggestion", QJsonObject {{"suggestions", QJsonArray {"Ofrecer descuento"}}});
        feed("ai.assist.transcript", transcript("customer", "<b>Quiero</b> cancelar", false));
        QTRY_VERIFY(!sheet->isListening());
        QVERIFY(sheet->sentimentPill()->text().contains(QStringLiteral("Positivo")));
        QCOMPARE(sheet->shownSuggestions(), QStringList {"Ofrecer descuento"});
        // Had the text been read as HTML, toPlainText() would return "Quiero cancelar" without the
        // tags, and the check below would fail.
        const QString shown = sheet->transcriptView()->toPlainText();
        QVERIFY(shown.contains(QStringLiteral("Cliente")));
        // Shown as typed, never as markup.
        QVERIFY(shown.contains(QStringLiteral("<b>Quiero</b> cancelar")));

        m_fx.publish({test::callLine("L9", CallState::confirmed)});
        QTRY_VERIFY(sheet->isListening());
    }
};

QTEST_MAIN(TestLiveCallAi)
#include "tst_live_call_ai.moc"
