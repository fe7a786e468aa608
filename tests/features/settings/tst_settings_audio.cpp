/*
 * Runs the audio settings tab against invented devices and a ringtone that only counts calls, then
 * checks what reaches the widgets, the container's cells and the key-value store. init() fills the
 * global lists, and restart() builds a container whose overrides hand those lists to the view.
 * Each test opens the tab through shown(), acts on its widgets, and reads the cells at once but
 * the store with retries, as writes land on a later turn of the event loop. Anything that changes
 * the globals must do so before shown(), because the overrides read them when they run.
 */
#include <QSysInfo>
#include <QTest>

#include "settings_fixture.h"

#include "features/settings/audio_settings.h"
#include "services/telephony/audio/audio_device.h"
#include "services/telephony/audio/audio_levels.h"
#include "services/telephony/audio/audio_service.h"
#include "services/telephony/audio/bundled_sounds.h"
#include "services/telephony/audio/device_watcher.h"
#include "services/telephony/audio/ringtone_service.h"
#include "shared/async_view.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

using namespace tervanis;

namespace {

// Read when the override runs, not when restart() installs it. That is why
// withoutDevicesTheNoteShows() can empty the lists after init() has already built the container.
QList<AudioDevice> g_devices;
QList<RingOutput> g_outputs;
bool g_lose = false;
// Device watchers started and not yet ended: a dropped one ends on a later turn of the loop.
int g_watchers = 0;

// Ties the count to the lifetime of a scope. Copying is deleted because an implicit copy would add
// nothing to the count yet still subtract one when destroyed.
struct WatcherCount
{
    WatcherCount() { ++g_watchers; }
    ~WatcherCount() { --g_watchers; }
    WatcherCount(const WatcherCount &) = delete;
    WatcherCount &operator=(const WatcherCount &) = delete;
};

// A ringtone that records starts and stops instead of playing.
class CountingRingtone : public RingtoneService
{
public:
    int starts = 0;
    int stops = 0;
    QCoro::Task<> start() override
    {
        ++starts;
        co_return;
    }
    QCoro::Task<> stop() override
    {
        ++stops;
        co_return;
    }
};

} // namespace

class TestSettingsAudio : public QObject
{
    Q_OBJECT

    test::SettingsFixture m_fx;
    // Shared with the container, so a test can read the counts of the very object the view calls.
    // restart() makes a new one, so both counts begin at zero.
    std::shared_ptr<CountingRingtone> m_ringtone;

    void restart()
    {
        m_ringtone = std::make_shared<CountingRingtone>();
        m_fx.makeContainer({audioDevicesProvider.overrideWith(
                                [](kit::Ref &) -> QCoro::Task<QList<AudioDevice>> { co_return g_devices; }),
            ringtoneOutputsProvider.overrideWith(
                [](kit::Ref &) -> QCoro::Task<QList<RingOutput>> { co_return g_outputs; }),
            ringtoneServiceProvider.overrideWithValue(std::static_pointer_cast<RingtoneService>(m_ringtone)),
            audioDevicesChangedProvider.overrideWith([](kit::Ref &ref) -> QCoro::AsyncGenerator<AudioDeviceChange> {
                // Lives in the generator's coroutine frame, so the count drops when that frame is
                // destroyed, even though the loop below never finishes by itself.
                const WatcherCount running;
                if (g_lose) {
                    // As the watcher does: a change comes after its first look.
                    co_await ref.sleep(std::chrono::milliseconds(50));
                    co_yield AudioDeviceChange {true, false};
                }
                // Keeps the stream open without further changes. Returning here would end the
                // generator, and the count would no longer show whether the view's listener had
                // been dropped.
                for (;;) {
                    co_await ref.sleep(std::chrono::hours(1));
                }
            })});
    }

    std::unique_ptr<AudioSettings> shown()
    {
        auto view = std::make_unique<AudioSettings>();
        view->resize(720, 1400);
        // The page reaches its data state only after the device list has been answered. The result
        // is discarded because QVERIFY cannot be used in a function that returns a value; a tab
        // that never loads shows up in the caller's own checks.
        view->show();
        (void)QTest::qWaitFor([&] { return view->devicesView()->page() == AsyncView::Page::data; }, 10000);
        return view;
    }

private slots:
    void init()
    {
        QVERIFY(m_fx.start());
        // One microphone, two outputs and one camera. With the default entry in front, the speaker
        // box then holds three rows: 0 is the default, 1 is spk-1 and 2 is spk-2.
        g_devices = {{"mic-1", "Headset Mic", MediaKind::input}, {"spk-1", "Headset", MediaKind::output},
            {"spk-2", "Speakers", MediaKind::output}, {"cam-1", "Webcam", MediaKind::camera}};
        g_outputs = {{"pulse/headset", "Headset (mpv)"}};
        g_lose = false;
        restart();
    }

    void cleanup()
    {
        // The picker is set through a free function, not on the view, so it would outlive the test
        // that installed it.
        setRingtoneFilePickerForTests({});
        // Has to come before the wait below: the watchers end only once whatever listens to them
        // has been torn down.
        m_fx.stop();
        // The last test function gets no later turn of the loop for its watcher to end in.
        QTRY_COMPARE_WITH_TIMEOUT(g_watchers, 0, 15000);
    }

    void pickersShowTheChoices()
    {
        // Set before the tab is built, so that its first display already has to deal with an id
        // that is missing from g_devices.
        m_fx.container->set(selectedInputProvider, QStringLiteral("gone-mic"));
        auto view = shown();
        // A stored microphone that is not listed shows as the default and stays in the cell.
        QCOMPARE(view->microphonePicker()->shownText(), QStringLiteral("Predeterminado del sistema"));
        QCOMPARE(m_fx.container->read(selectedInputProvider), std::optional<QString>(QStringLiteral("gone-mic")));
        QCOMPARE(view->speakerPicker()->comboBox()->count(), 3);
        QVERIFY(!view->noDevicesNote()->isVisibleTo(view.get()));

        // Picking a speaker stores it and tells the engine; the default deletes it again.
        view->speakerPicker()->comboBox()->activated(2);
        // Calling activated() emits the signal of a user's pick without moving the combo box's own
        // index. The text check below therefore passes only if the view itself follows the stored
        // choice.
        QCOMPARE(m_fx.container->read(selectedOutputProvider), std::optional<QString>(QStringLiteral("spk-2")));
        QTRY_COMPARE(m_fx.store->entries().value(QStringLiteral("tervanis.audio.output")), QStringLiteral("spk-2"));
        QTRY_COMPARE(view->speakerPicker()->shownText(), QStringLiteral("Speakers"));
        view->speakerPicker()->comboBox()->activated(0);
        // The default is held as no value at all, not as an id of its own, and this is matched by
        // the key's absence from the store.
        QCOMPARE(m_fx.container->read(selectedOutputProvider), std::nullopt);
        QTRY_VERIFY(!m_fx.store->entries().contains(QStringLiteral("tervanis.audio.output")));

        // The ringtone output: cell, label and store.
        view->ringOutputPicker()->comboBox()->activated(1);
        // Row 1 is the only entry of g_outputs. The readable label goes to a cell of its own,
        // while the store key checked next holds the id.
        QCOMPARE(m_fx.container->read(ringtoneOutputLabelProvider), std::optional<QString>(QStringLiteral("Headset (mpv)")));
        QTRY_COMPARE(m_fx.store->entries().value(QStringLiteral("tervanis.ringtone.output")), QStringLiteral("pulse/headset"));
    }

    void withoutDevicesTheNoteShows()
    {
        g_devices.clear();
        g_outputs.clear();
        auto view = shown();
        QCOMPARE(view->microphonePicker()->shownText(), QStringLiteral("Sin dispositivos"));
        QCOMPARE(view->cameraPicker()->shownText(), QStringLiteral("Sin dispositivos"));
        QCOMPARE(view->ringOutputPicker()->shownText(), QStringLiteral("Sin dispositivos"));
        QVERIFY(view->noDevicesNote()->isVisibleTo(view.get()));
    }

    void meterNoteDoesNotPointToTheSystemItRunsOn()
    {
        auto view = shown();
        const AppLocalizations &t = AppLocalizations::current();
        bool noteShown = false;
        for (const QLabel *label : view->findChildren<QLabel *>()) {
            // Text and visibility must both match on the same label, so a note that exists but is
            // hidden counts as not shown.
            noteShown = noteShown || (label->text() == t.audioMeterNote() && label->isVisibleTo(view.get()));
        }
        // On Linux the note ("only on Linux for now") would contradict itself; elsewhere it stays.
        QCOMPARE(noteShown, QSysInfo::kernelType() != QLatin1String("linux"));
    }

    void customRingtoneFile()
    {
        auto view = shown();
        QComboBox *sound = view->ringtone()->soundBox();
        // The extra row is the last one and opens the file picker, which is why the steps below
        // activate count() - 1.
        QCOMPARE(sound->count(), int(bundledRingtones().size()) + 1);

        // Cancelled: nothing changes.
        setRingtoneFilePickerForTests([](QWidget *) -> QCoro::Task<RingtoneFilePick> { co_return {true, std::nullopt}; });
        sound->activated(sound->count() - 1);
        // A cancelled pick leaves nothing to wait for, so a fixed pause gives the handler time to
        // run before the cell is checked.
        QTest::qWait(50);
        QCOMPARE(m_fx.container->read(ringtoneFileProvider), std::nullopt);

        // The picker cannot open: its message.
        setRingtoneFilePickerForTests([](QWidget *) -> QCoro::Task<RingtoneFilePick> { co_return {false, std::nullopt}; });
        sound->activated(sound->count() - 1);
        QCOMPARE(m_fx.message(view.get()), QStringLiteral("No se pudo abrir el selector de archivos"));

        const QString file = m_fx.home->filePath(QStringLiteral("tonos/mi timbre.ogg"));
        setRingtoneFilePickerForTests([file](QWidget *) -> QCoro::Task<RingtoneFilePick> { co_return {true, file}; });
        // The row is looked up again through count(), so the step does not depend on how many rows
        // the box holds by now.
        sound->activated(sound->count() - 1);
        QTRY_COMPARE(m_fx.store->entries().value(QStringLiteral("tervanis.ringtone.file")), file);
        // The row shows only the file name, while the store keeps the whole path: "tonos/mi
        // timbre.ogg" is displayed as "mi timbre.ogg".
        QTRY_COMPARE(sound->currentText(), QStringLiteral("mi timbre.ogg"));

        // A shipped ringtone afterwards removes the custom item and the stored file.
        sound->activated(1);
        QTRY_VERIFY(!m_fx.store->entries().contains(QStringLiteral("tervanis.ringtone.file")));
        // Row 1 of this box is element 1 of bundledRingtones(): unlike the device pickers, it has
        // no default row in front.
        QCOMPARE(m_fx.store->entries().value(QStringLiteral("tervanis.ringtone.asset")), bundledRingtones().at(1).path);
        QTRY_COMPARE(sound->count(), int(bundledRingtones().size()) + 1);
    }

    void volumeIsStoredOnRelease()
    {
        auto view = shown();
        QSlider *slider = view->ringtone()->volumeSlider();
        // Imitates a drag. While the slider is held down its moves update the label only; letting
        // go is what writes the value.
        slider->setSliderDown(true);
        slider->setSliderPosition(3);
        // One slider step is a tenth: position 3 reads 30% and is stored as 0.3.
        QCOMPARE(view->ringtone()->volumeLabel()->text(), QStringLiteral("30%"));
        QVERIFY(!m_fx.store->entries().contains(QStringLiteral("tervanis.ringtone.volume")));
        slider->setSliderDown(false);
        QTRY_VERIFY(m_fx.store->entries().contains(QStringLiteral("tervanis.ringtone.volume")));
        QCOMPARE(m_fx.container->read(ringtoneVolumeProvider), 0.3);
    }

    void previewRingsThenStops()
    {
        auto view = shown();
        view->ringtone()->previewButton()->click();
        QTRY_COMPARE(m_ringtone->starts, 1);
        // The button stays disabled while the preview rings, so a second preview cannot be started
        // by a click until the first has stopped.
        QTRY_VERIFY(!view->ringtone()->previewButton()->isEnabled());
        // No second click is made: the preview has to end by itself within this limit.
        QTRY_COMPARE_WITH_TIMEOUT(m_ringtone->stops, 1, 10000);
        QTRY_VERIFY(view->ringtone()->previewButton()->isEnabled());
    }

    void gainsAndTheirReset()
    {
        auto view = shown();
        QVERIFY(!view->levels()->resetButton()->isVisibleTo(view.get()));
        QSlider *mic = view->levels()->micSlider();
        mic->setSliderDown(true);
        mic->setSliderPosition(15);
        // Still the default gain, since the slider is held down. On release, position 15 becomes
        // 1.5, again a tenth per step.
        QCOMPARE(m_fx.container->read(audioLevelsProvider).mic, 1.0);
        mic->setSliderDown(false);
        QTRY_COMPARE(m_fx.container->read(audioLevelsProvider).mic, 1.5);
        QTRY_VERIFY(view->levels()->resetButton()->isVisibleTo(view.get()));
        QTRY_VERIFY(m_fx.store->entries().contains(QStringLiteral("tervanis.audio.levels")));
        // The reset button is visible only while a gain differs from its default, so its vanishing
        // is the sign that the reset has been applied.
        view->levels()->resetButton()->click();
        QTRY_VERIFY(!view->levels()->resetButton()->isVisibleTo(view.get()));
        QCOMPARE(m_fx.container->read(audioLevelsProvider).mic, 1.0);
    }

    void aLostDeviceIsReported()
    {
        // Makes the generator report one change 50 ms after it starts. It must be set before the
        // tab is shown, because the flag is read only once, when the generator begins.
        g_lose = true;
        restart();
        auto view = shown();
        QCOMPARE(m_fx.message(view.get()),
            QStringLiteral("El dispositivo de audio seleccionado se desconectó. Se usará el predeterminado del sistema."));
    }
};

QTEST_MAIN(TestSettingsAudio)
#include "tst_settings_audio.moc"
