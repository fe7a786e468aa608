// The audio preferences and the device list without a sound server: stored texts, gains, the native list text,
// the shipped sound copies, the media layer's list and its "no implementation" latch, and a picker's choice.
#include "core/storage/app_secure_store.h"
#include "kit/securestore/memory_secure_store.h"
#include "services/observability/crash_reporter.h"
#include "services/telephony/audio/audio_device_prefs_store.h"
#include "services/telephony/audio/audio_levels.h"
#include "services/telephony/audio/audio_service.h"
#include "services/telephony/audio/bundled_sounds.h"
#include "services/telephony/audio/ringtone_stores.h"
#include "services/telephony/telephony_engine_provider.h"
#include "support/fake_telephony_engine.h"
#include "support/standin_wait.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tervanis;
using tervanis::testsupport::FakeTelephonyEngine;
using tervanis::testsupport::waitForTask;

namespace {

// Remembers what the audio code asks of the engine.
class RecordingEngine : public FakeTelephonyEngine
{
public:
    // One text per call, in call order: direction, id and label, with a dash for a value that was
    // not given. Choosing the system default for output therefore reads "output - -".
    QStringList deviceCalls;
    // Microphone first, speaker second. A nullopt is a gain the caller left out, which differs
    // from a gain of 0.
    QList<std::pair<std::optional<double>, std::optional<double>>> levelCalls;

    void selectInputDevice(std::optional<QString> id, std::optional<QString> label) override
    {
        deviceCalls << QStringLiteral("input %1 %2").arg(id.value_or("-"), label.value_or("-"));
    }
    void selectOutputDevice(std::optional<QString> id, std::optional<QString> label) override
    {
        deviceCalls << QStringLiteral("output %1 %2").arg(id.value_or("-"), label.value_or("-"));
    }
    void setAudioLevels(std::optional<double> mic, std::optional<double> speaker) override
    {
        levelCalls.append({mic, speaker});
    }
};

// Reads the whole file anew on each call, so a test sees the lines written since the last one. A
// log that cannot be opened reads as empty text.
QString logText()
{
    QFile log(CrashReporter::pathToLog());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// Flattens a list to "kind:id=label" entries joined by semicolons. One string comparison then
// checks count, order, kind, id and label together, and a failure prints both lists in full. An
// empty list gives empty text.
QString describe(const QList<AudioDevice> &devices)
{
    QStringList parts;
    for (const AudioDevice &device : devices) {
        parts << QStringLiteral("%1:%2=%3").arg(mediaKindName(device.kind), device.id, device.label);
    }
    return parts.join(QLatin1Char(';'));
}

} // namespace

using Entries = QHash<QString, QString>;

// Each test works on a store, an engine and a container of its own, made in init. The home folder
// and the environment variables that point into it are shared by the whole run, so files a test
// leaves there are still present for the next.
class TestAudioPrefs : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    std::shared_ptr<kit::MemorySecureStore> m_store;
    // The same object the container's engine provider hands out, kept under its own type so that
    // tests can read the recorded calls.
    std::shared_ptr<RecordingEngine> m_engine;
    std::unique_ptr<kit::ProviderContainer> m_container;

    // Waits for a task and unwraps its result. QVERIFY cannot be used in a function that returns a
    // value, so a task that throws or times out ends the whole run through qFatal.
    template<typename T>
    T await(QCoro::Task<T> task)
    {
        auto outcome = waitForTask(std::move(task));
        if (!outcome.value) {
            qFatal("task did not complete");
        }
        return *outcome.value;
    }
    // Wraps a task without a result so that waitForTask has a value to wait for. The task goes in
    // as a parameter, which the coroutine frame keeps; a capture would live in the temporary
    // lambda and could be gone when the coroutine resumes.
    void run(QCoro::Task<> task)
    {
        QVERIFY(!waitForTask([](QCoro::Task<> t) -> QCoro::Task<bool> {
            co_await std::move(t);
            co_return true;
        }(std::move(task))).error);
    }

private slots:
    void initTestCase()
    {
        // Set before any test runs, so that the log and the sound copies land in the temporary
        // home instead of the user's own folders.
        qputenv("APPDATA", m_home.filePath(QStringLiteral("appdata")).toUtf8());
        qputenv("XDG_RUNTIME_DIR", m_home.filePath(QStringLiteral("runtime")).toUtf8());
        QDir().mkpath(m_home.filePath(QStringLiteral("runtime")));
        // An XDG runtime folder must be open to its owner alone. mkpath leaves the mode to the
        // umask, so the permissions are narrowed afterwards.
        QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void init()
    {
        // The log, the latch, the clock and the asset cache are static state that outlives a
        // container. Without these resets the outcome of a test would depend on which ones ran
        // before it.
        CrashReporter::resetForTests();
        CrashReporter::clear();
        AudioService::resetAbsentLatch();
        // Also drops the clock set by missingMediaLayerIsLatched, which refers to a local variable
        // of that test and must not be called after it.
        AudioService::setClockForTests({});
        resetRingtoneAssetCache();
        m_store = std::make_shared<kit::MemorySecureStore>();
        setAppSecureStore(m_store);
        m_engine = std::make_shared<RecordingEngine>();
        // The engine is passed under its base type, the one the provider holds. Reading the
        // provider therefore gives the recording engine, and no real SIP engine is started.
        m_container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override> {
            telephonyEngineProvider.overrideWithValue(std::shared_ptr<TelephonyEngine>(m_engine))});
    }

    void cleanup()
    {
        m_container->dispose();
        m_container.reset();
    }

    // Each line of the text is index, input count, output count and name, separated by bars.
    // "0|1|0|Mic A" has one input and no output, so it yields a single input with id 0. Only the
    // first three bars separate fields; later ones belong to the name.
    void nativeDeviceText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("devices");
        QTest::newRow("input, then output with a bar in its name")
            << "0|1|0|Mic A\n1|0|2|Speakers | Front" << "input:0=Mic A;output:1=Speakers | Front";
        // One line can yield two devices with the same id, so an id identifies a device only
        // together with its kind.
        QTest::newRow("one index, both ways: input first") << "2|1|1|Headset" << "input:2=Headset;output:2=Headset";
        QTest::newRow("counts that are no numbers") << "3|x|y|Name" << "";
        // A name of blanks counts as no name, and the line is dropped even though both of its
        // counts are valid.
        QTest::newRow("blank name") << "4|1|1|   " << "";
        QTest::newRow("three fields") << "5|1|1" << "";
        // Blanks are trimmed from the index and the name alike, so "6 " becomes the id 6, and the
        // empty line between the two records is skipped.
        QTest::newRow("carriage returns and blanks trimmed") << "6 | 1 | 0 | USB Mic \r\n\r\n7|0|1|Out"
                                                             << "input:6=USB Mic;output:7=Out";
    }
    void nativeDeviceText()
    {
        QFETCH(QString, text);
        QFETCH(QString, devices);
        QCOMPARE(describe(parsePjsuaAudioDevices(text)), devices);
    }

    // Identical devices are listed each under a label of its own, the later ones numbered.
    void identicalLabelsToldApart_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("devices");
        // Inputs and outputs are numbered separately: the second headset becomes "(2)" in each
        // direction, not "(2)" and "(3)".
        QTest::newRow("two headsets of one make: the second numbered, both ways")
            << "0|1|1|Null Output\n1|1|1|Null Output"
            << "input:0=Null Output;output:0=Null Output;input:1=Null Output (2);output:1=Null Output (2)";
        // Device 1 is really called "Desk (2)", so the repeated "Desk" of device 2 moves on to
        // "(3)" and that of device 3 to "(4)". Numbering by count alone would give two devices the
        // same label.
        QTest::newRow("three, a number already taken skipped")
            << "0|0|1|Desk\n1|0|1|Desk (2)\n2|0|1|Desk\n3|0|1|Desk"
            << "output:0=Desk;output:1=Desk (2);output:2=Desk (3);output:3=Desk (4)";
        QTest::newRow("one name for a microphone and a speaker is no clash") << "0|1|0|Headset\n1|0|2|Headset"
                                                                             << "input:0=Headset;output:1=Headset";
    }
    void identicalLabelsToldApart()
    {
        QFETCH(QString, text);
        QFETCH(QString, devices);
        QCOMPARE(describe(withDistinctLabels(parsePjsuaAudioDevices(text))), devices);
    }

    void storedLevels_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<double>("mic");
        QTest::addColumn<double>("speaker");
        // The stored text is the microphone gain, a comma, then the speaker gain.
        QTest::newRow("plain") << "0.5,1.5" << 0.5 << 1.5;
        // Gains are limited to the range 0 to 2, so 3 becomes 2 and -1 becomes 0; neither falls
        // back to the default of 1.
        QTest::newRow("out of range is limited") << "3,-1" << 2.0 << 0.0;
        // The two parts are read separately: "x" gives the default 1 while 0.8 is kept.
        QTest::newRow("one unreadable part") << "x,0.8" << 1.0 << 0.8;
        QTest::newRow("one part") << "1.0" << 1.0 << 1.0;
        QTest::newRow("three parts") << "1,1,1" << 1.0 << 1.0;
        QTest::newRow("nothing") << "" << 1.0 << 1.0;
    }
    void storedLevels()
    {
        QFETCH(QString, stored);
        QFETCH(double, mic);
        QFETCH(double, speaker);
        // The last row leaves the key out altogether instead of storing an empty text.
        if (!stored.isEmpty()) {
            m_store->setEntry(QString::fromLatin1(AudioLevelsStore::key), stored);
        }
        const AudioLevels levels = await(AudioLevelsStore().load());
        // QCOMPARE compares doubles approximately, so a gain parsed from text need not match to
        // the last bit.
        QCOMPARE(levels.mic, mic);
        QCOMPARE(levels.speaker, speaker);
    }

    void levelsReachEngineAndStore()
    {
        // Replaces the container from init with one whose levels start at 0.5 and 1.5. Neither
        // value is the default, so a gain that is wrongly reset or swapped shows up.
        m_container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override> {
            telephonyEngineProvider.overrideWithValue(std::shared_ptr<TelephonyEngine>(m_engine)),
            audioLevelsProvider.overrideWith([] { return std::make_unique<AudioLevelsController>(AudioLevels {0.5, 1.5}); })});
        auto &levels = m_container->notifier(audioLevelsProvider);
        QCOMPARE(m_container->read(audioLevelsProvider), (AudioLevels {0.5, 1.5}));

        // Only the gain that was passed goes to the engine, limited to 2.
        levels.set(2.5, std::nullopt);
        QCOMPARE(m_container->read(audioLevelsProvider), (AudioLevels {2.0, 1.5}));
        QCOMPARE(m_engine->levelCalls.size(), 1);
        QCOMPARE(m_engine->levelCalls[0].first, std::optional<double>(2.0));
        QCOMPARE(m_engine->levelCalls[0].second, std::nullopt);
        // The write may finish after set has returned, hence the wait. Both gains are stored
        // although only one was passed, and a whole number keeps its decimal: "2.0", not "2".
        QTRY_COMPARE(m_store->entries().value("tervanis.audio.levels"), QStringLiteral("2.0,1.5"));

        levels.reapply();
        // Unlike set with one gain, reapply sends both, so an engine that knows neither is brought
        // fully up to date.
        QCOMPARE(m_engine->levelCalls.last(), (std::pair<std::optional<double>, std::optional<double>> {2.0, 1.5}));

        // Reset sends and stores even when nothing differs.
        levels.reset();
        levels.reset();
        // One set, one reapply and two resets make four; a reset skipped as unchanged would leave
        // three.
        QCOMPARE(m_engine->levelCalls.size(), 4);
        QCOMPARE(m_engine->levelCalls.last(), (std::pair<std::optional<double>, std::optional<double>> {1.0, 1.0}));
        QTRY_COMPARE(m_store->entries().value("tervanis.audio.levels"), QStringLiteral("1.0,1.0"));

        // A store that cannot be written keeps the new levels in effect.
        m_store->setFailure(kit::SecureStoreFailure::Kind::unavailable);
        levels.set(std::nullopt, 0.25);
        // The microphone gain stays at 1.0 from the reset, as only the speaker gain was passed.
        QCOMPARE(m_container->read(audioLevelsProvider), (AudioLevels {1.0, 0.25}));
    }

    void ringtoneStores_data()
    {
        QTest::addColumn<Entries>("stored");
        QTest::addColumn<QString>("asset");
        QTest::addColumn<double>("volume");
        QTest::newRow("nothing stored") << Entries {} << "sounds/ringtone.wav" << 1.0;
        // Ringtone volume ends at 1, unlike the gains above, which go up to 2.
        QTest::newRow("volume above 1") << Entries {{"tervanis.ringtone.volume", "1.5"}} << "sounds/ringtone.wav" << 1.0;
        QTest::newRow("volume no number") << Entries {{"tervanis.ringtone.volume", "abc"}} << "sounds/ringtone.wav"
                                          << 1.0;
        // A negative number is limited to 0, which is silence, while text that is no number gives
        // the default of 1.
        QTest::newRow("volume below 0") << Entries {{"tervanis.ringtone.volume", "-0.2"}} << "sounds/ringtone.wav"
                                        << 0.0;
        // Sounds other than ringtones are accepted too, as long as the application ships them.
        QTest::newRow("a notification sound is shipped") << Entries {{"tervanis.ringtone.asset", "sounds/notification.mp3"},
            {"tervanis.ringtone.volume", "0.7"}} << "sounds/notification.mp3" << 0.7;
        // A text that names no shipped sound gives the default ringtone; it is not taken as a
        // path.
        QTest::newRow("not shipped") << Entries {{"tervanis.ringtone.asset", "/etc/passwd"}} << "sounds/ringtone.wav"
                                     << 1.0;
    }
    void ringtoneStores()
    {
        // The alias Entries is needed here: QFETCH is a macro, and the comma in QHash<QString,
        // QString> would split its arguments.
        QFETCH(Entries, stored);
        QFETCH(QString, asset);
        QFETCH(double, volume);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            m_store->setEntry(it.key(), it.value());
        }
        QCOMPARE(await(RingtoneMediaStore().loadAsset()), asset);
        QCOMPARE(await(RingtoneMediaStore().loadVolume()), volume);
    }

    void ringtoneStoresWriteAndDelete()
    {
        const RingtoneMediaStore media;
        run(media.saveVolume(0.7));
        QCOMPARE(m_store->entries().value("tervanis.ringtone.volume"), QStringLiteral("0.7"));
        run(media.saveVolume(1));
        QCOMPARE(m_store->entries().value("tervanis.ringtone.volume"), QStringLiteral("1.0"));

        // A custom file only loads while it exists; nothing deletes the key.
        const QString file = m_home.filePath(QStringLiteral("mine.wav"));
        // Opening for writing creates the file, and the temporary closes it at once. It stays
        // empty, so loadFile goes by its existence and not by its content.
        QFile(file).open(QIODevice::WriteOnly);
        run(media.saveFile(file));
        QCOMPARE(await(media.loadFile()), std::optional<QString>(file));
        QFile::remove(file);
        QCOMPARE(await(media.loadFile()), std::nullopt);
        // Saving nothing removes the key instead of storing an empty text.
        run(media.saveFile(std::nullopt));
        QVERIFY(!m_store->entries().contains("tervanis.ringtone.file"));

        const RingtonePrefsStore prefs;
        run(prefs.save(QStringLiteral("pulse/usb"), QStringLiteral("USB Headset")));
        QCOMPARE(await(prefs.load()), std::optional<QString>("pulse/usb"));
        QCOMPARE(await(prefs.loadLabel()), std::optional<QString>("USB Headset"));
        // An empty label deletes the stored one. If it were left, the new choice would be shown
        // under the name of the old device.
        run(prefs.save(QStringLiteral("pulse/usb"), QString()));
        QVERIFY(!m_store->entries().contains("tervanis.ringtone.output.label"));

        // An unreadable store reads as nothing stored.
        m_store->setFailure(kit::SecureStoreFailure::Kind::unavailable);
        // A missing choice reads as nullopt, whereas the volume has a default and reads as 1.0.
        // Neither load throws, so callers need no error path of their own.
        QCOMPARE(await(prefs.load()), std::nullopt);
        QCOMPARE(await(media.loadVolume()), 1.0);
        QCOMPARE(await(AudioDevicePrefsStore().loadInput()), std::nullopt);
    }

    void shippedSoundLabels()
    {
        QCOMPARE(bundledRingtones().size(), 3);
        QCOMPARE(bundledSoundLabel(QStringLiteral("sounds/ringtone.wav")), std::optional<QString>("Clásico"));
        // Paths are matched exactly, letter case included: "Ringtone.mp3" and "ringtone.wav" are
        // two different sounds, and "RINGTONE.wav" is neither.
        QCOMPARE(bundledSoundLabel(QStringLiteral("sounds/Ringtone.mp3")), std::optional<QString>("Timbre"));
        QCOMPARE(bundledSoundLabel(QStringLiteral("sounds/mention.mp3")), std::optional<QString>("Mención"));
        QCOMPARE(bundledSoundLabel(QStringLiteral("sounds/RINGTONE.wav")), std::nullopt);
        QCOMPARE(bundledSoundLabel(QString()), std::nullopt);
    }

    // The copy of a shipped sound sits in the user's own folder and is never written through a planted name.
    void shippedSoundCopyIsPrivate()
    {
        // Made ahead of the first copy, under the name the copy will use, so that a link can
        // already be waiting there.
        const QString folder = m_home.filePath(QStringLiteral("runtime/tervanis-tmp"));
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString victim = m_home.filePath(QStringLiteral("victim.txt"));
        {
            QFile file(victim);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep me");
        }
        const QString planted = QDir(folder).filePath(QStringLiteral("tervanis_call.mp3"));
        // A symbolic link under the very name of the copy. Code that simply opened that name for
        // writing would follow it and overwrite the victim file.
        QVERIFY(QFile::link(victim, planted));

        const auto path = await(ringtoneAssetPath(QStringLiteral("sounds/call.mp3")));
        QVERIFY(path);
        QCOMPARE(*path, planted);
        // The link must have been replaced by a regular file. The size check that follows shows
        // that the sound was copied in full, and the victim's text that nothing was written
        // through the link.
        QVERIFY(!QFileInfo(*path).isSymLink());
        QCOMPARE(QFileInfo(*path).size(), QFileInfo(QStringLiteral(":/assets/sounds/call.mp3")).size());
        QFile victimFile(victim);
        QVERIFY(victimFile.open(QIODevice::ReadOnly));
        QCOMPARE(victimFile.readAll(), QByteArray("keep me"));
        const auto permissions = QFileInfo(folder).permissions();
        QVERIFY(!(permissions & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup)));
        // Without this the next check could pass for nothing: with an empty location its prefix
        // would be just "/tervanis_", which no copy in the private folder starts with.
        QVERIFY(!QStandardPaths::writableLocation(QStandardPaths::TempLocation).isEmpty());
        QVERIFY(!path->startsWith(QStandardPaths::writableLocation(QStandardPaths::TempLocation) + "/tervanis_"));

        // Found again from the cache while it exists; written afresh once it is gone.
        QCOMPARE(await(ringtoneAssetPath(QStringLiteral("sounds/call.mp3"))), path);
        // A remembered path alone is not enough: the file must still exist, or the player would be
        // given a path with nothing behind it.
        QFile::remove(*path);
        QCOMPARE(await(ringtoneAssetPath(QStringLiteral("sounds/call.mp3"))), path);
        QVERIFY(QFileInfo::exists(*path));
        QCOMPARE(await(ringtoneAssetPath(QStringLiteral("sounds/none.mp3"))), std::nullopt);
    }

    void mediaLayerList()
    {
        // Covers each rule of the conversion in one list. Blank labels get a name by kind, a video
        // input becomes a camera, and the unknown kind "midi" is dropped. The second "USB Mic"
        // becomes "USB Mic (2)", and the order of the rest is kept.
        auto service = std::make_shared<AudioService>([]() -> QCoro::Task<QList<MediaDeviceEntry>> {
            co_return QList<MediaDeviceEntry> {{"audioinput", "mic.1", "USB Mic"}, {"audiooutput", "sink.1", "  "},
                {"videoinput", "cam0", ""}, {"midi", "m", "Keys"}, {"audioinput", "mic.2", "  "},
                {"audioinput", "mic.3", "USB Mic"}};
        });
        m_container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override> {
            telephonyEngineProvider.overrideWithValue(std::shared_ptr<TelephonyEngine>(m_engine)),
            audioServiceProvider.overrideWithValue(service)});
        const auto devices = waitForTask(m_container->readFuture(audioDevicesProvider));
        QVERIFY(devices.value);
        QCOMPARE(describe(*devices.value),
            QStringLiteral("input:mic.1=USB Mic;output:sink.1=Salida de audio;camera:cam0=Cámara;input:mic.2=Micrófono;"
                           "input:mic.3=USB Mic (2)"));
    }

    void missingMediaLayerIsLatched()
    {
        int asked = 0;
        QDateTime clock = QDateTime::currentDateTimeUtc();
        // The function refers to the local variable, so moving that variable forward moves the
        // service's time without any waiting.
        AudioService::setClockForTests([&clock] { return clock; });
        // The co_return after the throw is never reached, but it makes the lambda a coroutine.
        // Without it the exception would leave the call itself instead of ending the task.
        AudioService service([&asked]() -> QCoro::Task<QList<MediaDeviceEntry>> {
            ++asked;
            throw MediaDevicesMissing("no sound server");
            co_return {};
        });
        QVERIFY(await(service.enumerate()).isEmpty());
        QCOMPARE(asked, 1);
        // The clock now stands 29 s after the first failure, and the 2 s added further down make
        // it 31 s, so the two checks lie on either side of the 30 s limit.
        clock = clock.addSecs(29);
        QVERIFY(await(service.enumerate()).isEmpty());
        QCOMPARE(asked, 1); // not asked within 30 s
        clock = clock.addSecs(2);
        QVERIFY(await(service.enumerate()).isEmpty());
        QCOMPARE(asked, 2);
        // Said once in the log, however often it happens.
        QCOMPARE(logText().count(QStringLiteral("(AudioService) el componente de medios")), 1);

        // An ordinary error, not the one for a missing media layer. It too gives an empty list,
        // but its own text must reach the log.
        AudioService failing([]() -> QCoro::Task<QList<MediaDeviceEntry>> {
            throw std::runtime_error("the sound server did not answer in time");
            co_return {};
        });
        // The latch is shared by all instances and was set again at 31 s. Without this step the
        // new service would not be asked at all and its error would never be logged.
        clock = clock.addSecs(60);
        QVERIFY(await(failing.enumerate()).isEmpty());
        QVERIFY(logText().contains(QStringLiteral("the sound server did not answer in time")));
    }

    void pickerChoice()
    {
        const QList<AudioDevice> outputs {{"3", "Desk Speakers", MediaKind::output}, {"4", "HDMI", MediaKind::output}};
        // One call has four effects, checked in turn below: the selected provider, the engine with
        // id and label, the audio service's output, and the stored id.
        applyAudioDeviceChoice(*m_container, MediaKind::output, QStringLiteral("4"), outputs);
        QCOMPARE(m_container->read(selectedOutputProvider), std::optional<QString>("4"));
        QCOMPARE(m_engine->deviceCalls, QStringList {"output 4 HDMI"});
        QCOMPARE(m_container->read(audioServiceProvider)->mediaOutputDevice(), std::optional<QString>("4"));
        // The write may finish after the call has returned, so the store is polled while the other
        // effects are checked at once.
        QTRY_COMPARE(m_store->entries().value("tervanis.audio.output"), QStringLiteral("4"));

        // The system default: no id, no label, the stored key deleted, the audio service left alone.
        applyAudioDeviceChoice(*m_container, MediaKind::output, std::nullopt, outputs);
        QCOMPARE(m_container->read(selectedOutputProvider), std::nullopt);
        QCOMPARE(m_engine->deviceCalls.last(), QStringLiteral("output - -"));
        QTRY_VERIFY(!m_store->entries().contains("tervanis.audio.output"));
        QCOMPARE(m_container->read(audioServiceProvider)->mediaOutputDevice(), std::optional<QString>("4"));

        // The list holds outputs only, so input 9 has no label to send. Its id still goes to the
        // engine and into the store.
        applyAudioDeviceChoice(*m_container, MediaKind::input, QStringLiteral("9"), outputs);
        QCOMPARE(m_engine->deviceCalls.last(), QStringLiteral("input 9 -")); // no input device 9 in the picker
        QTRY_COMPARE(m_store->entries().value("tervanis.audio.input"), QStringLiteral("9"));
    }
};

QTEST_MAIN(TestAudioPrefs)
#include "tst_audio_prefs.moc"
