#include "core/network/app_failure.h"
#include "services/telephony/pjsip/pjsip_bindings.h"
#include "services/telephony/pjsip/pjsip_telephony_engine.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QLibrary>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace tervanis;

// Lets a RegistrationState travel in a QVariant, which is how QSignalSpy stores signal arguments
// and how value<RegistrationState>() reads them back. The macro specialises a Qt template, so it
// stands at global scope and before the first use.
Q_DECLARE_METATYPE(tervanis::RegistrationState)

namespace {

// Separates the fields of an event text: type, line id, code, remote text. The literals below that
// spell out \x1f contain the same character.
const QChar kUs(0x1f);

// Gives a full path beside the test executable. The test and the engine load the same file in one
// process and so share its globals, which is why the journal read here shows the calls made by the
// engine.
QString fakePath(const QString &name = QStringLiteral("fake_pjsip_wrapper"))
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/lib/lib") + name + QStringLiteral(".so");
}

// An event text as the library posts it.
QString ev(const QStringList &fields)
{
    // Nothing is escaped: a field that itself contains the separator yields extra fields on the
    // receiving side. One row below depends on that.
    return fields.join(kUs);
}

// Flattens a line to id:state:direction:name:number:muted or live, for example
// "0:held:inbound:Bob:bob:live". startedAt and encrypted are left out, so a change in them does
// not show in these texts, and the tests that care read the fields directly.
QString describe(const ActiveCall &line)
{
    // section('.', 1) keeps what follows the first dot of toText's result, so expected texts hold
    // the bare value name. Passing all the strings to one arg() call replaces the markers in a
    // single pass, so a "%1" inside a remote name would stay as it is.
    return QStringLiteral("%1:%2:%3:%4:%5:%6")
        .arg(line.id, toText(line.state).section(QLatin1Char('.'), 1),
            toText(line.direction).section(QLatin1Char('.'), 1), line.remoteName, line.remoteNumber,
            line.muted ? QStringLiteral("muted") : QStringLiteral("live"));
}

// Keeps the order of the lines, so comparing two such lists checks positions as well as contents.
QStringList describe(const QList<ActiveCall> &lines)
{
    QStringList out;
    for (const ActiveCall &line : lines) {
        out.append(describe(line));
    }
    return out;
}

// Turns the end of a task, normal or by exception, into plain data that can be polled. The outcome
// is a shared_ptr taken by value because the coroutine frame must own a share: if the waiter gives
// up and returns, a late finish still writes to live memory.
QCoro::Task<> collect(QCoro::Task<> task, std::shared_ptr<std::pair<bool, std::exception_ptr>> outcome)
{
    try {
        co_await std::move(task);
    } catch (...) {
        outcome->second = std::current_exception();
    }
    // Set last and outside the try, so it is reached on both paths and a waiter that sees true
    // also sees the stored exception.
    outcome->first = true;
}

// Runs an engine operation to its end and rethrows what it threw.
void waitForTask(QCoro::Task<> task)
{
    // first means finished, second holds the exception, or null after a normal end.
    auto outcome = std::make_shared<std::pair<bool, std::exception_ptr>>();
    auto runner = collect(std::move(task), outcome);
    // qWaitFor tests the condition before it spins the event loop, so a task that is already
    // finished delivers no pending events here. Tests that count signals depend on this. After 10
    // seconds the wait becomes an exception instead of a hang.
    if (!QTest::qWaitFor([&outcome] { return outcome->first; }, 10000)) {
        throw std::runtime_error("operation did not finish");
    }
    if (outcome->second) {
        // Rethrows with the original type, so callers can catch AppFailure or expect
        // std::invalid_argument as if the operation were an ordinary function.
        std::rethrow_exception(outcome->second);
    }
}

// The first value a lasting listener (a signal stream, as providers read the engine) receives.
QCoro::Task<> firstState(PjsipTelephonyEngine *engine, std::shared_ptr<std::optional<RegistrationState>> out)
{
    // Awaiting begin() suspends until the signal delivers its first value. Just that one value is
    // taken, and if the stream ends without one, out stays empty and the caller's wait for
    // has_value() fails.
    auto states = qCoroSignalListener(engine, &TelephonyEngine::registrationStateChanged);
    auto it = co_await states.begin();
    if (it != states.end()) {
        *out = *it;
    }
}

// Needs a non-null error, because rethrowing a null exception_ptr is undefined; dialling() checks
// this first. An AppFailure without a message gives an empty text, and a different exception gives
// "<other>", which matches no expected failure code.
QString failureMessage(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppFailure &failure) {
        return failure.message().value_or(QString());
    } catch (...) {
        return QStringLiteral("<other>");
    }
}

} // namespace

// The engine's side of the native boundary against a stand-in library whose results the test chooses: loading and
// the fallback cases, start-up failures, the event protocol, dialling rules and the operations' texts.
class TestPjsipEngineProtocol : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the tests. If one of the checks here fails, Qt Test runs no test function,
    // so the others can use the hook pointers without testing them.
    void initTestCase()
    {
        qRegisterMetaType<tervanis::RegistrationState>();
        qRegisterMetaType<QList<tervanis::ActiveCall>>();
        // The library stays loaded for the whole run, since destroying a QLibrary does not unload
        // it and nothing here calls unload(). The journal and m_post therefore remain usable after
        // an engine is gone.
        m_fake.setFileName(fakePath());
        QVERIFY2(m_fake.load(), qPrintable(m_fake.errorString()));
        m_journal = reinterpret_cast<const char *(*)()>(m_fake.resolve("fake_pjw_journal"));
        m_clear = reinterpret_cast<void (*)()>(m_fake.resolve("fake_pjw_clear_journal"));
        m_post = reinterpret_cast<void (*)(const char **, int)>(m_fake.resolve("fake_pjw_post"));
        QVERIFY(m_journal && m_clear && m_post);
    }

    // Runs before each test function and each data row, so neither a chosen result nor a journal
    // entry, such as the shutdown of the previous row's engine, leaks into the next one.
    void init()
    {
        // A further control variable used by a test must be added to this list, otherwise its
        // value stays in the process environment for the rows that follow.
        for (const char *name : {"FAKE_PJW_VORN_RC", "FAKE_PJW_INIT_RC", "FAKE_PJW_CALL_RC", "FAKE_PJW_HOLD_RC",
                 "FAKE_PJW_MUTE_RC", "FAKE_PJW_DEVICES", "FAKE_PJW_BY_NAME_RC", "FAKE_PJW_OP_RC"}) {
            qunsetenv(name);
        }
        m_clear();
    }

    void constructionThrowsWhenTheLibraryIsUnusable_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing file") << QStringLiteral("/nonexistent/libpjsip_wrapper.so");
        // An existing text file, so the path is found and it is the loading itself that has to
        // fail.
        QTest::newRow("not a library") << QStringLiteral("/etc/os-release");
        // A bare name, looked up on the loader's search path. Where zlib is installed it loads
        // properly but exports none of the wrapper's functions, so the failure comes from
        // resolving them.
        QTest::newRow("no start-up exports") << QStringLiteral("libz.so.1");
        QTest::newRow("no pjw_init") << fakePath(QStringLiteral("fake_pjsip_wrapper_no_init"));
    }

    void constructionThrowsWhenTheLibraryIsUnusable()
    {
        QFETCH(QString, path);
        // The exception has to leave the constructor itself and be a PjsipBindingError; a
        // different type fails the row. No engine object exists afterwards, unlike the start-up
        // failures below, where construction succeeds.
        QVERIFY_THROWS_EXCEPTION(PjsipBindingError, PjsipTelephonyEngine engine(path));
    }

    void bundledSearchLooksBesideTheExecutable()
    {
        // canonicalPath() resolves symbolic links, so the expected strings start with the real
        // directory even if the test is started through a link.
        const QString dir = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
        const QString found = PjsipBindings::bundledPath();
        // Which of the three answers is right depends on the directory the test runs from, so all
        // are accepted: the lib subdirectory, the executable's own directory, or the bare file
        // name. Only the precedence of lib/ is checked strictly, and only when the file is there.
        QVERIFY(found == dir + QStringLiteral("/lib/libpjsip_wrapper.so")
            || found == dir + QStringLiteral("/libpjsip_wrapper.so") || found == PjsipBindings::fileName());
        if (QFileInfo::exists(dir + QStringLiteral("/lib/libpjsip_wrapper.so"))) {
            QCOMPARE(found, dir + QStringLiteral("/lib/libpjsip_wrapper.so"));
        }
    }

    // A library that loads but does not start keeps the engine: `failed` reaches even a listener that comes
    // later, and dials are refused without reaching the library.
    void startFailureIsSeenByALateListenerAndRefusesDials_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<bool>("portOpened");
        // Start-up calls init_vorn_api, then set_event_port, then init. A refusal of the first
        // stops before the port is set, while a refusal of init comes after it, hence false here
        // and true in the next row.
        QTest::newRow("messaging refused") << QByteArray("FAKE_PJW_VORN_RC") << false;
        QTest::newRow("library not started") << QByteArray("FAKE_PJW_INIT_RC") << true;
    }

    void startFailureIsSeenByALateListenerAndRefusesDials()
    {
        QFETCH(QByteArray, variable);
        QFETCH(bool, portOpened);
        // Must come before the engine is built: start-up runs in the constructor, as the checks
        // right after it show. The 7 is just a nonzero result.
        qputenv(variable.constData(), "7");
        PjsipTelephonyEngine engine(fakePath());
        QVERIFY(!engine.isReady());
        QCOMPARE(engine.registrationState(), RegistrationState::failed);
        QCOMPARE(journal().contains(QStringLiteral("set_event_port")), portOpened);

        QSignalSpy states(&engine, &TelephonyEngine::registrationStateChanged);
        // The engine failed before this spy existed, so the single signal can only be the replay.
        // It arrives from the event loop, which QTRY_COMPARE keeps running while it waits.
        QTRY_COMPARE(states.size(), 1);
        QCOMPARE(states.at(0).at(0).value<RegistrationState>(), RegistrationState::failed);

        try {
            waitForTask(engine.dial(QStringLiteral("201")));
            QFAIL("dial went through");
        } catch (const AppFailure &failure) {
            QCOMPARE(failure.kind(), FailureKind::unknown);
            QCOMPARE(failure.message().value_or(QString()), QStringLiteral("engine_not_ready"));
        }
        SipCredentials credentials {QStringLiteral("alice"), QStringLiteral("pw"), QStringLiteral("pbx"), {}, {}};
        // In contrast to dial, registering on an engine that did not start completes without an
        // exception. The audio calls below are ignored in the same way, and the device list is
        // empty.
        waitForTask(engine.registerAccount(credentials));
        engine.setAudioLevels(0.5, 0.5);
        QCOMPARE(engine.enumAudioDevices(), QString());
        // These checks look for the journal's own call texts, such as "call(201)", so they show
        // that the requests stopped inside the engine.
        QVERIFY(!journal().contains(QStringLiteral("call(")));
        QVERIFY(!journal().contains(QStringLiteral("register(")));
        QVERIFY(!journal().contains(QStringLiteral("mic(")));
        QCoreApplication::processEvents(); // nothing more is published: register did not change the state
        QCOMPARE(states.size(), 1);
    }

    void aStreamOpenedAfterAFailedStartSeesFailed()
    {
        qputenv("FAKE_PJW_INIT_RC", "1");
        PjsipTelephonyEngine engine(fakePath());
        auto seen = std::make_shared<std::optional<RegistrationState>>();
        auto reader = firstState(&engine, seen);
        // seen points to an optional, and reading an empty one is undefined. QTRY_VERIFY leaves
        // the function on a timeout, so the next line runs only when a value has arrived.
        QTRY_VERIFY(seen->has_value());
        QCOMPARE(**seen, RegistrationState::failed);
    }

    void startUpReadsDevicesAndSharedCapture()
    {
        qputenv("FAKE_PJW_DEVICES", "0|2|0|Micrófono USB\n1|0|2|Altavoz");
        PjsipTelephonyEngine engine(fakePath());
        QVERIFY(engine.isReady());
        QCOMPARE(engine.registrationState(), RegistrationState::unregistered);
        // Compares the whole journal, so an extra, dropped or reordered start-up call fails. The
        // device list and the shared capture mode are asked for only after init.
        QCOMPARE(journal(), QStringLiteral("init_vorn_api\nset_event_port\ninit\nenum\nshared_capture\n"));
        QCOMPARE(engine.enumAudioDevices(), QStringLiteral("0|2|0|Micrófono USB\n1|0|2|Altavoz"));
        // In UTF-8 the byte f3 opens a four-byte sequence and the letter n cannot continue it, so
        // UTF-8 decoding fails; in Latin-1 the same byte is ó. The changed variable takes effect
        // on the running engine, which shows that the library is asked again on each of these
        // calls.
        qputenv("FAKE_PJW_DEVICES", QByteArray("7|1|1|Cami\xf3n")); // not UTF-8: read as Latin-1
        QCOMPARE(engine.enumAudioDevices(), QStringLiteral("7|1|1|Camión"));
    }

    // Each row gives the events, the lines left at the end in list order, and how many lists were
    // published on the way. In these texts type 2 is a call state, 3 an incoming call, 4 media, 7
    // a call taking over a line and 8 a hold by the library. For type 2, code 1 gives outgoing, 3
    // early, 4 connecting, 5 confirmed and 6 disconnected.
    void eventsUpdateTheLines_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("publications");

        const QString bob = QStringLiteral("\"Bob\" <sip:bob@pbx>");
        QTest::newRow("call state for an unknown id creates an outbound line")
            << QStringList {ev({"2", "3", "1", "\"Recepción\" <sip:201@pbx>"})}
            << QStringList {"3:outgoing:outbound:Recepción:201:live"} << 1;
        QTest::newRow("incoming call") << QStringList {ev({"3", "0", "0", bob})}
                                       << QStringList {"0:incoming:inbound:Bob:bob:live"} << 1;
        // The second event carries a different remote text, and it must not overwrite the name,
        // the number or the direction set by the incoming event.
        QTest::newRow("incoming then confirmed keeps name and direction")
            << QStringList {ev({"3", "0", "0", bob}), ev({"2", "0", "5", "ignored"})}
            << QStringList {"0:confirmed:inbound:Bob:bob:live"} << 2;
        QTest::newRow("connecting for an unknown id is early")
            << QStringList {ev({"2", "4", "4", "<sip:201@pbx>"})} << QStringList {"4:early:outbound:201:201:live"} << 1;
        // Codes 4 and 0 leave the state at incoming, yet each event still publishes the list,
        // which makes three publications for three events.
        QTest::newRow("connecting keeps a known line's state")
            << QStringList {ev({"3", "1", "0", bob}), ev({"2", "1", "4", bob}), ev({"2", "1", "0", bob})}
            << QStringList {"1:incoming:inbound:Bob:bob:live"} << 3;
        QTest::newRow("disconnected removes the line")
            << QStringList {ev({"3", "1", "0", bob}), ev({"3", "2", "0", bob}), ev({"2", "1", "6", bob})}
            << QStringList {"2:incoming:inbound:Bob:bob:live"} << 3;
        QTest::newRow("disconnected for an unknown id publishes the same list")
            << QStringList {ev({"3", "1", "0", bob}), ev({"2", "9", "6", ""})}
            << QStringList {"1:incoming:inbound:Bob:bob:live"} << 2;
        // Media answers a line only from early. In the next row the line is still outgoing, so it
        // keeps its state and the media event publishes nothing.
        QTest::newRow("media confirms an early line") << QStringList {ev({"2", "0", "3", bob}), ev({"4", "0", "0", ""})}
                                                      << QStringList {"0:confirmed:outbound:Bob:bob:live"} << 2;
        QTest::newRow("media for an outgoing line changes nothing")
            << QStringList {ev({"2", "0", "1", bob}), ev({"4", "0", "0", ""})}
            << QStringList {"0:outgoing:outbound:Bob:bob:live"} << 1;
        QTest::newRow("media for an unknown id changes nothing")
            << QStringList {ev({"4", "5", "0", ""})} << QStringList {} << 0;
        // The literal is split because a hex escape takes every hex digit that follows: "\x1f1"
        // would be one escape, not a separator and a 1.
        QTest::newRow("three fields are ignored") << QStringList {QStringLiteral("2\x1f"
                                                                                 "1\x1f"
                                                                                 "5")}
                                                  << QStringList {} << 0;
        // The second text consists of two separators, which gives three empty fields, one short of
        // the four an event needs.
        QTest::newRow("empty and garbage texts are ignored")
            << QStringList {QString(), QStringLiteral("\x1f\x1f"), QStringLiteral("garbage")} << QStringList {} << 0;
        QTest::newRow("a non-numeric id acts on line -1")
            << QStringList {ev({"3", "x", "0", "201"})} << QStringList {"-1:incoming:inbound:201:201:live"} << 1;
        // Ids pass through a number on the way in, so "007" and "7" both end up as line "7". An id
        // that cannot be read as a number becomes -1, as in the row above.
        QTest::newRow("leading zeros name the same line")
            << QStringList {ev({"3", "007", "0", "201"}), ev({"2", "7", "5", ""})}
            << QStringList {"7:confirmed:inbound:201:201:live"} << 2;
        // This event splits into five pieces. The pieces from the fourth on belong together again
        // as the remote text, so the name is A, separator, B and the number is 9.
        QTest::newRow("a separator inside the remote text is kept")
            << QStringList {ev({"3", "0", "0", "\"A", "B\" <sip:9@h>"})}
            << QStringList {QStringLiteral("0:incoming:inbound:A\x1f"
                                           "B:9:live")}
            << 1;
        const QString customer = QStringLiteral("\"Cliente\" <sip:2001@pbx>");
        QTest::newRow("a call taking over a line is answered in its place, and the replaced line ends")
            << QStringList {ev({"3", "0", "0", bob}), ev({"2", "0", "5", bob}), ev({"3", "1", "0", bob}),
                   ev({"7", "2", "0", customer}), ev({"2", "0", "6", bob})}
            << QStringList {"2:confirmed:inbound:Cliente:2001:live", "1:incoming:inbound:Bob:bob:live"} << 5;
        QTest::newRow("a call taking over a line shows as answered before the replaced line ends")
            << QStringList {ev({"3", "0", "0", bob}), ev({"2", "0", "5", bob}), ev({"7", "1", "0", customer})}
            << QStringList {"0:confirmed:inbound:Bob:bob:live", "1:confirmed:inbound:Cliente:2001:live"} << 3;
        QTest::newRow("a call taking over a line gone already comes last")
            << QStringList {ev({"3", "0", "0", bob}), ev({"7", "1", "5", customer}), ev({"2", "1", "5", customer}),
                   ev({"4", "1", "1", ""})}
            << QStringList {"0:incoming:inbound:Bob:bob:live", "1:confirmed:inbound:Cliente:2001:live"} << 4;
        QTest::newRow("a line the library holds shows held")
            << QStringList {ev({"3", "0", "0", bob}), ev({"2", "0", "5", bob}), ev({"8", "0", "1", bob})}
            << QStringList {"0:held:inbound:Bob:bob:live"} << 3;
        QTest::newRow("a hold by the library for an unknown id changes nothing")
            << QStringList {ev({"8", "5", "1", bob})} << QStringList {} << 0;
        QTest::newRow("a call taking over a held line comes held, and stays held once its dialog is up")
            << QStringList {ev({"3", "0", "0", bob}), ev({"2", "0", "5", bob}), ev({"8", "0", "1", bob}),
                   ev({"8", "1", "1", customer}), ev({"7", "1", "0", customer}), ev({"2", "0", "6", bob}),
                   ev({"2", "1", "5", customer})}
            << QStringList {"1:held:inbound:Cliente:2001:live"} << 6;
        QTest::newRow("unknown types only log") << QStringList {ev({"9", "0", "0", bob})} << QStringList {} << 0;
        // The first event becomes type 0, which is unknown, and publishes nothing. In the second
        // the code becomes 0, and a call state 0 for an unknown id creates an early outbound line,
        // so one list is published.
        QTest::newRow("non-numeric type and code read as 0")
            << QStringList {ev({"?", "0", "0", bob}), ev({"2", "0", "?", bob})}
            << QStringList {"0:early:outbound:Bob:bob:live"} << 1;
    }

    void eventsUpdateTheLines()
    {
        QFETCH(QStringList, events);
        QFETCH(QStringList, lines);
        QFETCH(int, publications);
        PjsipTelephonyEngine engine(fakePath());
        QList<QList<ActiveCall>> published;
        connect(&engine, &TelephonyEngine::callsChanged, this,
            [&](const QList<ActiveCall> &calls) { published.append(calls); });
        QCoreApplication::processEvents(); // the late-listener replay of the empty list
        // Drops the replayed list, so the count below covers only what the events caused.
        published.clear();
        for (const QString &text : events) {
            // Called directly on the test's thread, so the lists are published before the call
            // returns and no waiting is needed before they are counted.
            engine.handleNativeEvent(text);
        }
        QCOMPARE(published.size(), publications);
        QCOMPARE(describe(engine.calls()), lines);
        // The last published list must agree with the getter. Rows that publish nothing have no
        // list to compare.
        if (!published.isEmpty()) {
            QCOMPARE(describe(published.last()), lines);
        }
    }

    // Every list the window, the history and the supervision feed get: a line the library holds before its dialog
    // is up never shows live as the dialog comes up.
    void aLineShowsOnlyTheStatesItWentThrough_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("states"); // the line's state in each published list that holds it
        const QString bob = QStringLiteral("\"Bob\" <sip:bob@pbx>");
        const QString customer = QStringLiteral("\"Cliente\" <sip:2001@pbx>");
        QTest::newRow("taken over held: held from its first list to its media") << QStringList {
            ev({"3", "0", "0", bob}), ev({"2", "0", "5", bob}), ev({"8", "0", "1", bob}), ev({"8", "1", "1", customer}),
            ev({"7", "1", "0", customer}), ev({"2", "0", "6", bob}), ev({"2", "1", "5", customer}),
            ev({"4", "1", "1", ""})} << QStringLiteral("1") << QStringList {"held", "held", "held", "held"};
        // The library held the replaced line, and the hold's answer has not reached the engine: its word decides.
        QTest::newRow("taken over held while the replaced line still shows live: held from its first list")
            << QStringList {ev({"3", "0", "0", bob}), ev({"2", "0", "5", bob}), ev({"8", "1", "1", customer}),
                   ev({"7", "1", "0", customer}), ev({"2", "0", "6", bob}), ev({"2", "1", "5", customer}),
                   ev({"4", "1", "1", ""})}
            << QStringLiteral("1") << QStringList {"held", "held", "held", "held"};
        QTest::newRow("taken over live: live throughout")
            << QStringList {ev({"3", "0", "0", bob}), ev({"2", "0", "5", bob}), ev({"7", "1", "0", customer}),
                   ev({"2", "0", "6", bob}), ev({"2", "1", "5", customer}), ev({"4", "1", "1", ""})}
            << QStringLiteral("1") << QStringList {"confirmed", "confirmed", "confirmed", "confirmed"};
        // Code 4 leaves the line at incoming, so that state appears twice. The hold then shows
        // held, and neither the confirmation nor the media lifts it, which gives held three times.
        QTest::newRow("answered, then held by the library before its ACK: held as its dialog comes up")
            << QStringList {ev({"3", "0", "0", bob}), ev({"2", "0", "4", bob}), ev({"8", "0", "1", bob}),
                   ev({"2", "0", "5", bob}), ev({"4", "0", "1", ""})}
            << QStringLiteral("0") << QStringList {"incoming", "incoming", "held", "held", "held"};
    }

    void aLineShowsOnlyTheStatesItWentThrough()
    {
        QFETCH(QStringList, events);
        QFETCH(QString, line);
        QFETCH(QStringList, states);
        PjsipTelephonyEngine engine(fakePath());
        QStringList seen;
        connect(&engine, &TelephonyEngine::callsChanged, this, [&](const QList<ActiveCall> &calls) {
            for (const ActiveCall &each : calls) {
                // Lists without the line add nothing to seen. That is also why no clear() is
                // needed after the replay, which here is an empty list.
                if (each.id == line) {
                    seen.append(toText(each.state).section(QLatin1Char('.'), 1));
                }
            }
        });
        QCoreApplication::processEvents(); // the late-listener replay of the empty list
        for (const QString &text : events) {
            engine.handleNativeEvent(text);
        }
        QCOMPARE(seen, states);
    }

    // From the far end's acceptance of a REFER the line is transferring, whatever else the library says about it,
    // until the outcome: told first, then the line goes back to where it was (held stays held), or ends.
    void transferEventsHoldTheLineUntilTheOutcome_data()
    {
        QTest::addColumn<QStringList>("steps"); // event texts, or "hold" for a successful setHold(0, on)
        QTest::addColumn<QStringList>("seen"); // each published line state of line 0, and each transferEnded

        const auto transfer = [](const char *code) { return ev({"6", "0", code, "201"}); };
        QTest::newRow("under way") << QStringList {transfer("1")} << QStringList {"transferring"};
        QTest::newRow("failed: back to the call")
            << QStringList {transfer("1"), transfer("3")} << QStringList {"transferring", "ended failed", "confirmed"};
        QTest::newRow("unreported: back to the call") << QStringList {transfer("1"), transfer("4")}
                                                      << QStringList {"transferring", "ended unreported", "confirmed"};
        QTest::newRow("failed from hold: held again") << QStringList {"hold", transfer("1"), transfer("3")}
                                                      << QStringList {"held", "transferring", "ended failed", "held"};
        // The outcome itself publishes no list. The line leaves only with the disconnected event
        // that follows, so transferEnded is seen before "none".
        QTest::newRow("transferred: told before the line ends") << QStringList {transfer("1"), transfer("2"),
            ev({"2", "0", "6", "201"})} << QStringList {"transferring", "ended transferred", "none"};
        QTest::newRow("a call state meanwhile waits for the outcome") << QStringList {transfer("1"),
            ev({"2", "0", "5", "201"}), transfer("4")} << QStringList {"transferring", "ended unreported", "confirmed"};
        // The hold succeeds during the transfer but publishes nothing at that moment. It only
        // changes the state the line returns to, so held follows the failure where confirmed would
        // stand otherwise.
        QTest::newRow("a hold meanwhile is where the failed transfer goes back to") << QStringList {
            transfer("1"), "hold", transfer("3")} << QStringList {"transferring", "ended failed", "held"};
        // The line is gone before the outcome comes in, and the late outcome is dropped, so no
        // transferEnded follows "none".
        QTest::newRow("hung up while transferring: no outcome") << QStringList {transfer("1"),
            ev({"2", "0", "6", "201"}), transfer("2")} << QStringList {"transferring", "none"};
        QTest::newRow("an outcome without a transfer under way changes nothing")
            << QStringList {transfer("3"), transfer("2")} << QStringList {};
        QTest::newRow("a repeated acceptance changes nothing")
            << QStringList {transfer("1"), transfer("1")} << QStringList {"transferring"};
    }
    void transferEventsHoldTheLineUntilTheOutcome()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, seen);
        // Makes the hold steps succeed, since the line turns held only when the library returns 0.
        qputenv("FAKE_PJW_HOLD_RC", "0");
        PjsipTelephonyEngine engine(fakePath());
        engine.handleNativeEvent(ev({"3", "0", "0", "201"}));
        engine.handleNativeEvent(ev({"2", "0", "5", "201"}));
        // One list collects both signals, so the comparison also checks their order relative to
        // each other. The local name hides the journal() member inside this function.
        QStringList journal;
        connect(&engine, &TelephonyEngine::callsChanged, this, [&](const QList<ActiveCall> &calls) {
            journal.append(calls.isEmpty() ? QStringLiteral("none") : toText(calls.at(0).state).section(u'.', 1));
        });
        connect(&engine, &TelephonyEngine::transferEnded, this, [&](const QString &lineId, TransferOutcome outcome) {
            QCOMPARE(lineId, QStringLiteral("0"));
            journal.append(QStringLiteral("ended ")
                + (outcome == TransferOutcome::transferred   ? QStringLiteral("transferred")
                        : outcome == TransferOutcome::failed ? QStringLiteral("failed")
                                                             : QStringLiteral("unreported")));
        });
        QCoreApplication::processEvents(); // the late listener's replay of the current lines
        journal.clear();
        for (const QString &step : std::as_const(steps)) {
            if (step == u"hold") {
                waitForTask(engine.setHold(QStringLiteral("0"), true));
            } else {
                engine.handleNativeEvent(step);
            }
        }
        QCOMPARE(journal, seen);
    }

    // The talk time counts from the answer, in both directions: no start time while a line rings, the moment of
    // the answer once it is confirmed, and that moment kept through hold and later events.
    void talkTimeStartsAtTheAnswer_data()
    {
        QTest::addColumn<QStringList>("ringing");
        QTest::addColumn<QStringList>("answered");
        QTest::addColumn<QStringList>("later");
        const QString bob = QStringLiteral("\"Bob\" <sip:bob@pbx>");
        QTest::newRow("inbound answered") << QStringList {ev({"3", "0", "0", bob})}
                                          << QStringList {ev({"2", "0", "5", bob})}
                                          << QStringList {ev({"4", "0", "1", ""}), ev({"2", "0", "5", bob})};
        QTest::newRow("outbound answered") << QStringList {ev({"2", "0", "1", bob}), ev({"2", "0", "3", bob})}
                                           << QStringList {ev({"2", "0", "5", bob})}
                                           << QStringList {ev({"4", "0", "0", ""})};
        // Here the media event is the answer and fixes the start time. The code 5 that follows
        // later reports the same call as confirmed and must not restart the clock.
        QTest::newRow("outbound confirmed by its media")
            << QStringList {ev({"2", "0", "3", bob})} << QStringList {ev({"4", "0", "0", ""})}
            << QStringList {ev({"2", "0", "5", bob})};
    }
    void talkTimeStartsAtTheAnswer()
    {
        QFETCH(QStringList, ringing);
        QFETCH(QStringList, answered);
        QFETCH(QStringList, later);
        qputenv("FAKE_PJW_HOLD_RC", "0");
        PjsipTelephonyEngine engine(fakePath());
        for (const QString &text : ringing) {
            engine.handleNativeEvent(text);
        }
        QCOMPARE(engine.calls().size(), 1);
        QVERIFY(!engine.calls().first().startedAt);
        // Taken just before the answer, so the start time must lie between this moment and the
        // time of the check. Both bounds are inclusive because the clock may not have advanced a
        // millisecond in between.
        const QDateTime beforeAnswer = QDateTime::currentDateTime();
        for (const QString &text : answered) {
            engine.handleNativeEvent(text);
        }
        QCOMPARE(engine.calls().first().state, CallState::confirmed);
        const std::optional<QDateTime> started = engine.calls().first().startedAt;
        QVERIFY(started && *started >= beforeAnswer && *started <= QDateTime::currentDateTime());
        // Holding and resuming passes through held and back to confirmed, and that second
        // confirmed must not count as a new answer. The last check compares with the start time
        // saved above.
        waitForTask(engine.setHold(QStringLiteral("0"), true));
        QCOMPARE(engine.calls().first().state, CallState::held);
        waitForTask(engine.setHold(QStringLiteral("0"), false));
        for (const QString &text : later) {
            engine.handleNativeEvent(text);
        }
        QCOMPARE(engine.calls().first().startedAt, started);
    }

    // The number is the part of the address after "sip:" up to an "@" or a ";". A text without
    // brackets serves as the number itself, and where no name is given, or an empty quoted one,
    // the number serves as the name too.
    void remotePartyTexts_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::newRow("quoted name and uri") << "\"Recepción\" <sip:201@pbx>"
                                             << "Recepción"
                                             << "201";
        QTest::newRow("uri only") << "<sip:201@pbx>"
                                  << "201"
                                  << "201";
        QTest::newRow("bare number") << "201"
                                     << "201"
                                     << "201";
        QTest::newRow("empty quoted name") << "\"\" <sip:201@pbx>"
                                           << "201"
                                           << "201";
        QTest::newRow("unquoted name") << "Ana Ruiz <sip:+5255@pbx;user=phone>"
                                       << "Ana Ruiz"
                                       << "+5255";
        QTest::newRow("parameters end the number") << "<sip:300;tag=x>"
                                                   << "300"
                                                   << "300";
        // An event with no remote text still creates a line, with both name and number empty.
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }

    void remotePartyTexts()
    {
        QFETCH(QString, remote);
        QFETCH(QString, name);
        QFETCH(QString, number);
        PjsipTelephonyEngine engine(fakePath());
        engine.handleNativeEvent(ev({"3", "0", "0", remote}));
        QCOMPARE(engine.calls().size(), 1);
        QCOMPARE(engine.calls().at(0).remoteName, name);
        QCOMPARE(engine.calls().at(0).remoteNumber, number);
    }

    // Posts 40 incoming calls and one registration event in a single batch. The registration comes
    // last, so once its state is visible the 40 lines must already be there, in the order they
    // were posted.
    void eventsPostedFromALibraryThreadArriveInOrder()
    {
        PjsipTelephonyEngine engine(fakePath());
        QList<QByteArray> texts;
        for (int i = 0; i < 40; ++i) {
            texts.append(ev({"3", QString::number(i), "0", QString::number(100 + i)}).toUtf8());
        }
        texts.append(ev({"1", "-1", "2", ""}).toUtf8());
        // Holds bare pointers into the byte arrays of texts, so texts must stay alive and
        // unchanged while m_post reads them.
        QList<const char *> pointers;
        for (const QByteArray &text : texts) {
            pointers.append(text.constData());
        }
        QSignalSpy states(&engine, &TelephonyEngine::registrationStateChanged);
        m_post(pointers.data(), int(pointers.size()));
        // Posted events arrive through the event loop, which this wait keeps running. Checking the
        // line count straight after m_post would be too early.
        QTRY_COMPARE(engine.registrationState(), RegistrationState::registered);
        QCOMPARE(engine.calls().size(), 40);
        for (int i = 0; i < 40; ++i) {
            QCOMPARE(engine.calls().at(i).id, QString::number(i));
        }
        QCOMPARE(states.last().at(0).value<RegistrationState>(), RegistrationState::registered);
    }

    void registrationEventsSetTheState_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<RegistrationState>("state");
        QTest::newRow("registering") << "1" << RegistrationState::registering;
        QTest::newRow("registered") << "2" << RegistrationState::registered;
        QTest::newRow("failed") << "3" << RegistrationState::failed;
        // A code outside the known ones counts as failed, and so does one that is not a number.
        QTest::newRow("unknown code") << "99" << RegistrationState::failed;
        QTest::newRow("not a number") << "x" << RegistrationState::failed;
    }

    void registrationEventsSetTheState()
    {
        QFETCH(QString, code);
        QFETCH(RegistrationState, state);
        PjsipTelephonyEngine engine(fakePath());
        QSignalSpy states(&engine, &TelephonyEngine::registrationStateChanged);
        QTRY_COMPARE(states.size(), 1); // the current state, for the new listener
        engine.handleNativeEvent(ev({"1", "-1", code, ""}));
        engine.handleNativeEvent(ev({"1", "-1", code, ""})); // published again when unchanged
        // One replay plus two events. The last value checked is therefore from the repeated event,
        // which shows that an unchanged registration state is sent again.
        QCOMPARE(states.size(), 3);
        QCOMPARE(states.at(2).at(0).value<RegistrationState>(), state);
    }

    void lateListenersGetTheCurrentState()
    {
        PjsipTelephonyEngine engine(fakePath());
        SipCredentials credentials {QStringLiteral("alice"), QStringLiteral("pw"), QStringLiteral("pbx"), {}, {}};
        waitForTask(engine.registerAccount(credentials));
        engine.handleNativeEvent(ev({"1", "-1", "2", ""}));
        engine.handleNativeEvent(ev({"3", "4", "0", "201"}));

        QSignalSpy states(&engine, &TelephonyEngine::registrationStateChanged);
        QSignalSpy lists(&engine, &TelephonyEngine::callsChanged);
        // The state went through registering and then registered before the spy was connected. The
        // listener gets one signal with the latest value, not the history.
        QTRY_COMPARE(states.size(), 1);
        QTRY_COMPARE(lists.size(), 1);
        QCOMPARE(states.at(0).at(0).value<RegistrationState>(), RegistrationState::registered);
        QCOMPARE(
            describe(lists.at(0).at(0).value<QList<ActiveCall>>()), QStringList {"4:incoming:inbound:201:201:live"});

        // A value published before the replay runs already reached the new listener: it is not sent twice.
        QSignalSpy later(&engine, &TelephonyEngine::registrationStateChanged);
        engine.handleNativeEvent(ev({"1", "-1", "3", ""}));
        QCoreApplication::processEvents();
        QCOMPARE(later.size(), 1);
        QCOMPARE(later.at(0).at(0).value<RegistrationState>(), RegistrationState::failed);
    }

    // callRc is what the library returns for the call: zero or more is the id of the new line, a
    // negative value is a refusal. The two rows with -1 differ only in the registration, so it is
    // the registration state that selects call_rejected or not_registered.
    void dialling_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("callRc");
        QTest::addColumn<QString>("registration"); // registration event code, empty = none
        QTest::addColumn<QString>("libraryCall");
        QTest::addColumn<QString>("failure");
        QTest::newRow("number is normalised") << "12 34" << QByteArray("0") << ""
                                              << "call(1234)"
                                              << "";
        QTest::newRow("address kept") << " bob@pbx " << QByteArray("2") << ""
                                      << "call(bob@pbx)"
                                      << "";
        // An empty libraryCall means the journal must stay empty: the target is refused before the
        // library is asked, although the library would have accepted the call.
        QTest::newRow("letters refused") << "abc" << QByteArray("0") << ""
                                         << ""
                                         << "invalid_number";
        QTest::newRow("refused while registered") << "201" << QByteArray("-1") << "2"
                                                  << "call(201)"
                                                  << "call_rejected";
        QTest::newRow("refused while not registered") << "201" << QByteArray("-1") << ""
                                                      << "call(201)"
                                                      << "not_registered";
        QTest::newRow("refused after a failed registration") << "201" << QByteArray("-3") << "3"
                                                             << "call(201)"
                                                             << "not_registered";
    }

    void dialling()
    {
        QFETCH(QString, target);
        QFETCH(QByteArray, callRc);
        QFETCH(QString, registration);
        QFETCH(QString, libraryCall);
        QFETCH(QString, failure);
        qputenv("FAKE_PJW_CALL_RC", callRc);
        PjsipTelephonyEngine engine(fakePath());
        if (!registration.isEmpty()) {
            engine.handleNativeEvent(ev({"1", "-1", registration, ""}));
        }
        // Removes the start-up entries, so the journal below holds nothing but the result of
        // dialling.
        m_clear();
        std::exception_ptr error;
        try {
            waitForTask(engine.dial(target));
        } catch (...) {
            error = std::current_exception();
        }
        QCOMPARE(journal().trimmed(), libraryCall);
        if (failure.isEmpty()) {
            QVERIFY(!error);
            // Takes the dialled target out of the expected call: from "call(1234)", mid(5) leaves
            // "1234)" and chopped(1) leaves "1234".
            const QString normalized = libraryCall.mid(5).chopped(1);
            // The library's return value becomes the line id. For " bob@pbx " with result 2 the
            // line is "2:outgoing:outbound:bob@pbx:bob@pbx:live", with the target as both name and
            // number.
            QCOMPARE(describe(engine.calls()),
                QStringList {
                    QStringLiteral("%1:outgoing:outbound:%2:%2:live").arg(QString::fromLatin1(callRc), normalized)});
            QVERIFY(!engine.calls().at(0).startedAt.has_value()); // nobody has answered yet
        } else {
            QVERIFY(error);
            QCOMPARE(failureMessage(error), failure);
            // A refused dial leaves no line behind, whether the engine or the library refused it.
            QVERIFY(engine.calls().isEmpty());
        }
    }

    // The four texts are the line after hold, mute, resume and unmute, in that order. Mute and
    // hold are independent: resuming gives confirmed but still muted. With a nonzero result the
    // line stays unchanged after each step, and the operations still complete without an
    // exception.
    void holdAndMuteFollowTheLibraryResult_data()
    {
        QTest::addColumn<QByteArray>("rc");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("applied") << QByteArray("0")
                                 << QStringList {"0:held:inbound:201:201:live", "0:held:inbound:201:201:muted",
                                        "0:confirmed:inbound:201:201:muted", "0:confirmed:inbound:201:201:live"};
        QTest::newRow("not applied") << QByteArray("5")
                                     << QStringList {"0:confirmed:inbound:201:201:live",
                                            "0:confirmed:inbound:201:201:live", "0:confirmed:inbound:201:201:live",
                                            "0:confirmed:inbound:201:201:live"};
    }

    void holdAndMuteFollowTheLibraryResult()
    {
        QFETCH(QByteArray, rc);
        QFETCH(QStringList, after);
        qputenv("FAKE_PJW_HOLD_RC", rc);
        qputenv("FAKE_PJW_MUTE_RC", rc);
        PjsipTelephonyEngine engine(fakePath());
        engine.handleNativeEvent(ev({"3", "0", "0", "201"}));
        engine.handleNativeEvent(ev({"2", "0", "5", "201"}));
        QSignalSpy lists(&engine, &TelephonyEngine::callsChanged);
        QTRY_COMPARE(lists.size(), 1);
        // The replay has arrived and is discarded, so the counts below are one list for each
        // applied operation and none for operations the library did not apply.
        lists.clear();
        m_clear();

        QStringList seen;
        waitForTask(engine.setHold(QStringLiteral("0"), true));
        seen.append(describe(engine.calls().at(0)));
        waitForTask(engine.setMuted(QStringLiteral("0"), true));
        seen.append(describe(engine.calls().at(0)));
        waitForTask(engine.setHold(QStringLiteral("0"), false));
        seen.append(describe(engine.calls().at(0)));
        waitForTask(engine.setMuted(QStringLiteral("0"), false));
        seen.append(describe(engine.calls().at(0)));
        QCOMPARE(seen, after);
        QCOMPARE(lists.size(), rc == "0" ? 4 : 0);
        // The same four calls are expected for both rows: the library is asked even when it then
        // declines. The second argument is the wanted setting, 1 for on and 0 for off.
        QCOMPARE(journal(), QStringLiteral("hold(0,1)\nmute(0,1)\nhold(0,0)\nmute(0,0)\n"));

        // A line the engine does not know: the library is asked, nothing is published.
        waitForTask(engine.setHold(QStringLiteral("9"), true));
        QCOMPARE(lists.size(), rc == "0" ? 4 : 0);
    }

    void operationsPassTheirArguments()
    {
        PjsipTelephonyEngine engine(fakePath());
        m_clear();
        SipCredentials credentials {
            QStringLiteral("josé"), QStringLiteral("pässword"), QStringLiteral("pbx.example:5061"), {}, {}};
        QSignalSpy states(&engine, &TelephonyEngine::registrationStateChanged);
        waitForTask(engine.registerAccount(credentials));
        // The replay for this spy is still pending when registerAccount publishes registering.
        // That publication already reaches the spy, so unregistered is not sent before it or after
        // it.
        QCOMPARE(states.size(), 1);
        QCOMPARE(states.at(0).at(0).value<RegistrationState>(), RegistrationState::registering);
        waitForTask(engine.unregister());
        waitForTask(engine.reregister());
        waitForTask(engine.answer(QStringLiteral("3")));
        waitForTask(engine.sendDtmf(QStringLiteral("3"), QStringLiteral("12#")));
        // The target keeps its spaces and accents all the way into the journal. dial, by contrast,
        // trims and normalises what it is given.
        waitForTask(engine.blindTransfer(QStringLiteral("3"), QStringLiteral(" sip:Señor 1@pbx ")));
        waitForTask(engine.attendedTransfer(QStringLiteral("3"), QStringLiteral("4")));
        waitForTask(engine.hangup(QStringLiteral("3")));
        engine.selectInputDevice(QStringLiteral("2"));
        engine.selectInputDevice(std::nullopt, QStringLiteral("  USB Mic "));
        // A name of blanks counts as no choice and leaves no entry in the journal. The name in the
        // call before it is trimmed to "USB Mic".
        engine.selectInputDevice(std::nullopt, QStringLiteral("   "));
        engine.selectOutputDevice(QStringLiteral("1"));
        // With a name present and an id that is not a number, the choice goes by name and no
        // playback(...) call is made.
        engine.selectOutputDevice(QStringLiteral("default"), QStringLiteral("Altavoz"));
        // Only the level that is given is sent: this call leaves mic(0.50) and no speaker entry,
        // and the next one does the reverse.
        engine.setAudioLevels(0.5, std::nullopt);
        engine.setAudioLevels(std::nullopt, 1.25);
        // The credentials leave their last two fields empty, and the library still receives tls as
        // the last argument of register. The accented letters show that texts cross the boundary
        // as UTF-8.
        QCOMPARE(journal(),
            QStringLiteral("register(josé,pässword,pbx.example:5061,tls)\nunregister\nreregister\nanswer(3)\n"
                           "dtmf(3,12#)\nblind(3, sip:Señor 1@pbx )\nattended(3,4)\nhangup(3)\ncapture(2)\nenum\n"
                           "capture_by_name(USB Mic)\nplayback(1)\nplayback_by_name(Altavoz)\nmic(0.50)\n"
                           "speaker(1.25)\n"));
        QCOMPARE(states.size(), 1); // unregister and reregister publish nothing themselves
    }

    void aLineIdThatIsNotANumberFailsWithoutCallingTheLibrary()
    {
        PjsipTelephonyEngine engine(fakePath());
        m_clear();
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, waitForTask(engine.hangup(QStringLiteral("abc"))));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, waitForTask(engine.setHold(QStringLiteral(""), true)));
        // The first id is valid and the second is not. Both are parsed before the call goes out,
        // so no half-valid merge reaches the library. Events treat such an id differently and read
        // it as -1.
        QVERIFY_THROWS_EXCEPTION(
            std::invalid_argument, waitForTask(engine.mergeCalls(QStringLiteral("1"), QStringLiteral("x"))));
        QCOMPARE(journal(), QString());
    }

    // Both negative results must give the same failure texts; the engine does not pass the
    // library's number on.
    void refusedOperationsFailAndLeaveTheLines_data()
    {
        QTest::addColumn<QByteArray>("rc");
        QTest::newRow("not answered yet or a transfer pending") << QByteArray("-1");
        QTest::newRow("a target the library rejects") << QByteArray("-3");
    }
    void refusedOperationsFailAndLeaveTheLines()
    {
        QFETCH(QByteArray, rc);
        PjsipTelephonyEngine engine(fakePath());
        engine.handleNativeEvent(ev({"2", "0", "5", "<sip:201@pbx>"}));
        engine.handleNativeEvent(ev({"2", "1", "3", "<sip:202@pbx>"}));
        const QStringList before = describe(engine.calls());
        QSignalSpy lists(&engine, &TelephonyEngine::callsChanged);
        QTRY_COMPARE(lists.size(), 1);
        lists.clear();
        qputenv("FAKE_PJW_OP_RC", rc);
        // Gives the message of an AppFailure, or "done" when the operation went through. Other
        // exceptions are not caught and so fail the test.
        const auto refusal = [](const std::function<void()> &operation) -> QString {
            try {
                operation();
            } catch (const AppFailure &failure) {
                return failure.message().value_or(QString());
            }
            return QStringLiteral("done");
        };
        QCOMPARE(refusal([&] { waitForTask(engine.blindTransfer("0", "cola-ventas")); }), "transfer_refused");
        QCOMPARE(refusal([&] { waitForTask(engine.attendedTransfer("0", "1")); }), "transfer_refused");
        QCOMPARE(refusal([&] { waitForTask(engine.sendDtmf("1", "5")); }), "dtmf_refused");
        QCOMPARE(refusal([&] { waitForTask(engine.mergeCalls("0", "1")); }), "merge_refused");
        QCOMPARE(refusal([&] { waitForTask(engine.answer("1")); }), "answer_refused");
        // A refused operation may neither change a line nor publish an identical list again, which
        // the count below checks.
        QCOMPARE(describe(engine.calls()), before);
        QCOMPARE(lists.size(), 0);

        // The same engine and line work again once the library accepts, so a refusal leaves
        // nothing behind that blocks the next attempt.
        qputenv("FAKE_PJW_OP_RC", "0");
        QCOMPARE(refusal([&] { waitForTask(engine.blindTransfer("0", "300")); }), "done");
    }

    void mediaSecurityAndRefusalReachTheLines()
    {
        PjsipTelephonyEngine engine(fakePath());
        // lineEnded carries the line as it last was and the SIP status it ended with. The line has
        // already left calls() when the test looks, so its data is read from the signal.
        QSignalSpy ended(&engine, &TelephonyEngine::lineEnded);
        engine.handleNativeEvent(ev({"2", "0", "3", "<sip:201@pbx>"}));
        QVERIFY(!engine.calls().at(0).encrypted);
        // Media over SRTP: the line is answered and its voice encrypted.
        engine.handleNativeEvent(ev({"4", "0", "1", "<sip:201@pbx>"}));
        QCOMPARE(engine.calls().at(0).state, CallState::confirmed);
        QVERIFY(engine.calls().at(0).encrypted);
        engine.handleNativeEvent(ev({"2", "0", "6", "<sip:201@pbx>"}));
        QCOMPARE(ended.size(), 1);
        // No refusal was reported for this line, so the status is 0.
        QCOMPARE(ended.at(0).at(1).toInt(), 0);

        // A call the far end refused ends with the SIP status.
        engine.handleNativeEvent(ev({"2", "1", "1", "<sip:202@pbx>"}));
        engine.handleNativeEvent(ev({"4", "1", "0", "<sip:202@pbx>"}));
        QVERIFY(!engine.calls().at(0).encrypted);
        // Type 5 brings the SIP status in the code field; 486 is Busy Here. The engine keeps it
        // with the line and hands it out when the disconnected event ends the line.
        engine.handleNativeEvent(ev({"5", "1", "486", "<sip:202@pbx>"}));
        QCOMPARE(engine.calls().size(), 1); // the refusal alone does not end the line
        engine.handleNativeEvent(ev({"2", "1", "6", "<sip:202@pbx>"}));
        QVERIFY(engine.calls().isEmpty());
        QCOMPARE(ended.size(), 2);
        QCOMPARE(ended.at(1).at(0).value<ActiveCall>().remoteNumber, QStringLiteral("202"));
        QCOMPARE(ended.at(1).at(1).toInt(), 486);
    }

    void mergeConfirmsTheKnownLines()
    {
        PjsipTelephonyEngine engine(fakePath());
        engine.handleNativeEvent(ev({"2", "0", "5", "<sip:201@pbx>"}));
        waitForTask(engine.setHold(QStringLiteral("0"), true));
        QSignalSpy lists(&engine, &TelephonyEngine::callsChanged);
        // The spy is connected after the hold, so its first list is the replay. The merge must
        // then add exactly one more.
        QTRY_COMPARE(lists.size(), 1);
        m_clear();
        waitForTask(engine.mergeCalls(QStringLiteral("0"), QStringLiteral("8")));
        QCOMPARE(journal(), QStringLiteral("merge(0,8)\n"));
        QCOMPARE(lists.size(), 2);
        QCOMPARE(
            describe(lists.last().at(0).value<QList<ActiveCall>>()), QStringList {"0:confirmed:outbound:201:201:live"});
    }

    void disposeShutsDownAndStopsEvents()
    {
        PjsipTelephonyEngine engine(fakePath());
        QSignalSpy states(&engine, &TelephonyEngine::registrationStateChanged);
        QSignalSpy lists(&engine, &TelephonyEngine::callsChanged);
        // Both replays are awaited before dispose, so a signal that arrives later would have to
        // come from an event that should have been dropped.
        QTRY_COMPARE(states.size(), 1);
        QTRY_COMPARE(lists.size(), 1);
        m_clear();
        waitForTask(engine.dispose());
        QCOMPARE(journal(), QStringLiteral("shutdown\n"));

        // The library's late events (posted to the closed port) and direct texts are both dropped.
        const QByteArray late = ev({"3", "0", "0", "201"}).toUtf8();
        const char *texts[] = {late.constData()};
        m_post(texts, 1);
        engine.handleNativeEvent(ev({"1", "-1", "2", ""}));
        // Connected after dispose, this listener must not even get a replay of the current state.
        QSignalSpy afterwards(&engine, &TelephonyEngine::registrationStateChanged);
        QCoreApplication::processEvents(); // the post above has queued its event by now
        QCOMPARE(states.size(), 1);
        QCOMPARE(lists.size(), 1);
        QCOMPARE(afterwards.size(), 0);
        QVERIFY(engine.calls().isEmpty());
        waitForTask(engine.dispose()); // once is enough
        QCOMPARE(journal(), QStringLiteral("shutdown\n"));
    }

    void eventsForAnEngineThatIsGoneAreDropped()
    {
        {
            // Destroyed at the end of the inner block without a call to dispose(). The check at
            // the end shows that the destructor shuts the library down by itself.
            PjsipTelephonyEngine engine(fakePath());
        }
        const QByteArray late = ev({"3", "0", "0", "201"}).toUtf8();
        const char *texts[] = {late.constData()};
        m_post(texts, 1);
        QCoreApplication::processEvents(); // nothing to deliver to: must not crash
        QVERIFY(journal().endsWith(QStringLiteral("shutdown\n")));
    }

private:
    // Makes its own copy of the library's text, so a value already read is not affected by
    // m_clear. Entries are in call order, each ended by a newline.
    QString journal() const { return QString::fromUtf8(m_journal()); }

    QLibrary m_fake;
    const char *(*m_journal)() = nullptr;
    void (*m_clear)() = nullptr;
    // Takes an array of event texts and their number, and posts them from the library's side to
    // the port the engine has set.
    void (*m_post)(const char **, int) = nullptr;
};

// Supplies main() with a QCoreApplication and no GUI, which the tests need for the event loop and
// for the application path. The moc include after it is required because a class with Q_OBJECT is
// defined in this source file.
QTEST_GUILESS_MAIN(TestPjsipEngineProtocol)
#include "tst_pjsip_engine_protocol.moc"
