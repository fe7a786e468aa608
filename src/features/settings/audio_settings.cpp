/*
 * Builds the audio page of the settings: device pickers, ringtone choice, call volume sliders and
 * a speaker test. The state lives in providers: a user action writes to a provider, and refresh()
 * in the widget that watches it puts the new state back into the controls. DevicePicker and
 * AudioTestPanel watch nothing themselves; AudioSettings::refresh() hands them their data.
 * Consumer constructors make their widgets before calling startWatching(), because refresh() uses
 * those widgets without null checks. Slow work runs in coroutines, which test a QPointer before
 * they use the view's members again after a wait.
 */
#include "features/settings/audio_settings.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "kit/async/fire_and_forget.h"
#include "kit/async/owned_sleep.h"
#include "shared/async_status.h"
#include "features/settings/settings_widgets.h"
#include "services/telephony/audio/audio_device.h"
#include "services/telephony/audio/audio_levels.h"
#include "services/telephony/audio/audio_service.h"
#include "services/telephony/audio/audio_test_service.h"
#include "services/telephony/audio/bundled_sounds.h"
#include "services/telephony/audio/device_watcher.h"
#include "services/telephony/audio/ringtone_service.h"
#include "services/telephony/audio/ringtone_stores.h"
#include "shared/async_view.h"
#include "shared/dialog_result.h"
#include "shared/plain_label.h"
#include "shared/state_views.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSysInfo>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tervanis {

namespace {

// The time preview() waits between starting and stopping the ringtone.
constexpr auto kPreviewLength = std::chrono::seconds(3);

// Holds the replaceable picker in a function-local static, built on first use. While it is empty,
// pickFile() falls back to systemRingtonePick().
RingtoneFilePicker &ringtonePickerHook()
{
    static RingtoneFilePicker picker;
    return picker;
}

// Shows the file dialog without blocking the event loop and resumes when it finishes. It reports
// opened as true even on cancel, with no path, so pickFile() can tell a cancelled choice, which
// stays silent, from a picker that failed, which shows a message.
QCoro::Task<RingtoneFilePick> systemRingtonePick(QWidget *parent)
{
    const AppLocalizations &t = AppLocalizations::current();
    QPointer<QFileDialog> dialog = new QFileDialog(parent, t.audioChooseFile());
    dialog->setObjectName(QStringLiteral("ringtoneFileDialog"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("Audio (*.wav *.ogg *.flac *.mp3)"));
    dialog->open();
    const int result = co_await DialogResult(dialog.data());
    // The parent can destroy the dialog during the wait, which sets the QPointer to null. It is
    // therefore tested before the files are read and again before deleteLater().
    const QStringList files = (result == QDialog::Accepted && dialog) ? dialog->selectedFiles() : QStringList();
    if (dialog) {
        dialog->deleteLater();
    }
    co_return RingtoneFilePick {true, files.isEmpty() ? std::nullopt : std::optional<QString>(files.constFirst())};
}

// Rounds instead of cutting off, because a decimal fraction is rarely exact in binary: 0.29 * 100
// comes out just below 29, which a plain cast would show as 28%.
QString percentText(double value)
{
    return QString::number(static_cast<int>(std::lround(value * 100))) + QLatin1Char('%');
}

QLabel *audioTitle(const QString &text, QWidget *parent)
{
    auto *label = plainLabel(text, parent);
    label->setFont(AppTheme::labelLarge().font());
    return label;
}

QLabel *audioGlyph(char16_t icon, QWidget *parent)
{
    auto *label = new QLabel(AppIcons::glyph(icon), parent);
    label->setFont(AppIcons::font(20));
    label->setProperty("tvRole", QStringLiteral("muted"));
    return label;
}

// Makes a slider on whole steps, since QSlider has no fractions; callers treat one step as a
// tenth, so 10 steps span 0.0 to 1.0 and 20 steps span 0.0 to 2.0. The page step is set because
// Qt's default of 10 would cross the whole ringtone range with one click beside the handle.
QSlider *audioSlider(int steps, QWidget *parent)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(0, steps);
    slider->setSingleStep(1);
    slider->setPageStep(1);
    return slider;
}

// Keeps the order of the device list, which matters because DevicePicker finds a picked device by
// its position.
QList<DevicePicker::Choice> choicesOf(const QList<AudioDevice> &devices, MediaKind kind)
{
    QList<DevicePicker::Choice> out;
    for (const AudioDevice &device : devices) {
        if (device.kind == kind) {
            out.append({device.id, device.label});
        }
    }
    return out;
}

// Filters like choicesOf() but keeps the whole AudioDevice, which applyAudioDeviceChoice() is
// given.
QList<AudioDevice> devicesOf(const QList<AudioDevice> &devices, MediaKind kind)
{
    QList<AudioDevice> out;
    for (const AudioDevice &device : devices) {
        if (device.kind == kind) {
            out.append(device);
        }
    }
    return out;
}

} // namespace

// An empty picker brings the system dialog back.
void setRingtoneFilePickerForTests(RingtoneFilePicker picker)
{
    ringtonePickerHook() = std::move(picker);
}

// The callback gets the id of the picked device, or nullopt for the system default. It must be
// callable, as it is invoked without a check.
DevicePicker::DevicePicker(char16_t icon, const QString &label, OnPick onPick, QWidget *parent)
    : QFrame(parent), m_combo(new QComboBox(this)), m_onPick(std::move(onPick))
{
    setProperty("tvRole", QStringLiteral("tile"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    row->addWidget(audioGlyph(icon, this));
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *name = plainLabel(label, this);
    name->setProperty("tvRole", QStringLiteral("faint"));
    name->setFont(themeFont(12, 500));
    column->addWidget(name);
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo->setMinimumContentsLength(12);
    column->addWidget(m_combo);
    row->addLayout(column, 1);
    // activated fires only for a choice by the user, so setChoices() can move the index without
    // calling m_onPick. Entry 0 is the system default, hence the shift by one: index 2 is
    // m_choices[1].
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        if (index <= 0) {
            m_onPick(std::nullopt);
        } else {
            m_onPick(m_choices.value(index - 1).first);
        }
    });
    // Adds the system default entry at once, before any device list has arrived.
    setChoices({}, std::nullopt);
}

// Shows the given devices and marks the one whose id equals value. The entries are rebuilt only
// when the list differs, so a refresh for another reason leaves them in place; the selection and
// the placeholder are set on each call.
void DevicePicker::setChoices(const QList<Choice> &choices, const std::optional<QString> &value)
{
    const AppLocalizations &t = AppLocalizations::current();
    const QSignalBlocker blocker(m_combo);
    // The count test serves the first call from the constructor: an empty list equals the still
    // empty m_choices, yet the system default entry has to be added.
    if (choices != m_choices || m_combo->count() == 0) {
        m_choices = choices;
        m_combo->clear();
        m_combo->addItem(t.audioSystemDefault());
        for (const Choice &choice : choices) {
            m_combo->addItem(choice.second, choice.first);
        }
    }
    m_value = value;
    // Stays at -1 when there is no value or the device is no longer listed, and the combo then
    // shows its placeholder. With choices a and b and the value b, the loop stops at i = 1 and
    // shown becomes 2, past the system default entry.
    int shown = -1;
    if (value) {
        for (qsizetype i = 0; i < choices.size(); ++i) {
            if (choices[i].first == *value) {
                shown = static_cast<int>(i) + 1;
                break;
            }
        }
    }
    m_combo->setPlaceholderText(choices.isEmpty() ? t.audioNoDevices() : t.audioSystemDefault());
    m_combo->setCurrentIndex(shown);
}

// Gives the text the user sees, which is the placeholder while no entry is selected.
QString DevicePicker::shownText() const
{
    return m_combo->currentIndex() < 0 ? m_combo->placeholderText() : m_combo->currentText();
}

RingtoneSettings::RingtoneSettings(QWidget *parent) : QWidget(parent), kit::Consumer(this)
{
    setObjectName(QStringLiteral("RingtoneSettings"));
    const AppLocalizations &t = AppLocalizations::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(8);
    column->addWidget(audioTitle(t.audioRingtone(), this));

    auto *soundRow = new QHBoxLayout;
    soundRow->addWidget(audioGlyph(0xe405, this));
    m_sound = new QComboBox(this);
    m_sound->setObjectName(QStringLiteral("ringtoneSound"));
    m_sound->setFrame(false);
    soundRow->addWidget(m_sound, 1);
    column->addLayout(soundRow);
    connect(m_sound, &QComboBox::activated, this, [this](int index) { pickSound(index); });

    auto *volumeRow = new QHBoxLayout;
    volumeRow->addWidget(audioGlyph(0xe04d, this));
    auto *volumeName = new QLabel(t.audioVolume(), this);
    volumeRow->addWidget(volumeName);
    m_volume = audioSlider(10, this);
    m_volume->setObjectName(QStringLiteral("ringtoneVolume"));
    m_volumeText = new QLabel(this);
    m_volumeText->setObjectName(QStringLiteral("ringtoneVolumeText"));
    m_volumeText->setMinimumWidth(44);
    m_volumeText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    volumeRow->addWidget(m_volume, 1);
    volumeRow->addWidget(m_volumeText);
    column->addLayout(volumeRow);
    // A drag only updates the shown text and m_draggedVolume; nothing is stored until the release.
    // Step 7 becomes 0.7 and shows as 70%.
    connect(m_volume, &QSlider::sliderMoved, this, [this](int value) {
        m_draggedVolume = value / 10.0;
        showVolume(*m_draggedVolume);
    });
    connect(m_volume, &QSlider::sliderReleased, this,
        [this] { kit::fireAndForget(commitVolume(m_volume->value() / 10.0)); });
    connect(m_volume, &QSlider::actionTriggered, this, [this](int action) {
        // Keys and clicks beside the handle change the volume at once; a drag waits for its release.
        if (action != QAbstractSlider::SliderMove && !m_volume->isSliderDown()) {
            QPointer<QSlider> slider = m_volume;
            // Qt emits actionTriggered before value() takes the new position, so the read is
            // queued until the slider has settled. A key press from step 5 to 6 would otherwise
            // commit 0.5 instead of 0.6.
            QMetaObject::invokeMethod(this, [this, slider] {
                if (slider) {
                    kit::fireAndForget(commitVolume(slider->value() / 10.0));
                }
            }, Qt::QueuedConnection);
        }
    });

    m_preview = new QPushButton(this);
    m_preview->setObjectName(QStringLiteral("ringtonePreview"));
    m_preview->setProperty("tvRole", QStringLiteral("outlined"));
    connect(m_preview, &QPushButton::clicked, this, [this] { kit::fireAndForget(preview()); });
    column->addWidget(m_preview, 0, Qt::AlignLeft);
    startWatching();
}

// Writes the percentage and moves the handle to the nearest tenth, so a volume of 0.25 reads 25%
// while the handle stands on step 3.
void RingtoneSettings::showVolume(double volume)
{
    const QString text = percentText(volume);
    m_volumeText->setText(text);
    m_volume->setToolTip(text);
    const QSignalBlocker blocker(m_volume);
    // While the user holds the handle its position belongs to the drag; setting it here would pull
    // it away from the pointer.
    if (!m_volume->isSliderDown()) {
        m_volume->setValue(static_cast<int>(std::lround(volume * 10)));
    }
}

// Rebuilds the sound list from the providers on each run: the bundled sounds, then the user's own
// file if one is set, then the entry that opens the file picker. The order is free to change,
// because entries are recognised by their data and not by index.
void RingtoneSettings::refresh(kit::WidgetRef &ref)
{
    const AppLocalizations &t = AppLocalizations::current();
    const std::optional<QString> file = ref.watch(ringtoneFileProvider);
    const QString asset = ref.watch(ringtoneAssetProvider);
    const double volume = ref.watch(ringtoneVolumeProvider);
    {
        const QSignalBlocker blocker(m_sound);
        m_sound->clear();
        for (const BundledSound &sound : bundledRingtones()) {
            m_sound->addItem(sound.label, sound.path);
        }
        if (file) {
            QString name = QFileInfo(*file).fileName();
            // QFileInfo splits at backslashes only on Windows, so a path such as C:\rings\bell.wav
            // would elsewhere come through whole; this cuts it to bell.wav. Without a backslash
            // lastIndexOf() gives -1, and mid(0) keeps the full name.
            name = name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
            m_sound->addItem(name, QString::fromLatin1(customValue));
        }
        m_sound->addItem(t.audioChooseFile(), QString::fromLatin1(pickValue));
        // A chosen file takes precedence over the bundled sound. If the asset path matches no
        // entry, findData() returns -1 and nothing is selected.
        m_sound->setCurrentIndex(m_sound->findData(file ? QString::fromLatin1(customValue) : asset));
    }
    // An uncommitted drag outranks the provider, so a refresh in the middle of a drag does not
    // throw the text back to the old volume.
    showVolume(m_draggedVolume.value_or(volume));
    m_preview->setEnabled(!m_previewing);
    m_preview->setText(m_previewing ? t.audioPlaying() : t.audioPlay());
    m_preview->setIcon(AppIcons::icon(m_previewing ? 0xe047 : 0xe037, AppColors::textMuted(), 18));
}

void RingtoneSettings::pickSound(int index)
{
    const QString value = m_sound->itemData(index).toString();
    // This entry exists only while a file is already in use, so picking it changes nothing.
    if (value == QLatin1String(customValue)) {
        return;
    }
    if (value == QLatin1String(pickValue)) {
        kit::fireAndForget(pickFile());
        // The combo already stands on the "choose file" entry. The refresh puts it back on the
        // sound in use, which also covers a cancelled dialog.
        widgetRef().scheduleRefresh();
        return;
    }
    kit::fireAndForget(pickAsset(value));
}

// Sets both providers before the first wait, so the page follows at once and the saving comes
// after. The file must be cleared as well, or refresh() would go on preferring it. The path is
// taken by value because the coroutine can outlive the caller's string, and no member of the view
// is used after a wait.
QCoro::Task<> RingtoneSettings::pickAsset(QString path)
{
    kit::ProviderContainer *container = &widgetRef().container();
    container->set(ringtoneAssetProvider, path);
    container->set(ringtoneFileProvider, std::nullopt);
    const std::shared_ptr<const RingtoneMediaStore> store = container->read(ringtoneMediaStoreProvider);
    co_await store->saveAsset(path);
    co_await store->saveFile(std::nullopt);
}

// Asks for a file and stores it. The container is held weakly and apart from the view, so a choice
// made after the view has gone is still saved as long as the container lives.
QCoro::Task<> RingtoneSettings::pickFile()
{
    QPointer<RingtoneSettings> self(this);
    const kit::WeakContainer container(widgetRef().container());
    RingtoneFilePick pick {false, std::nullopt};
    try {
        // Works on a copy, so replacing the hook during the wait cannot destroy the callable that
        // is running.
        const RingtoneFilePicker hook = ringtonePickerHook();
        QCoro::Task<RingtoneFilePick> asking = hook ? hook(window()) : systemRingtonePick(window());
        pick = co_await std::move(asking);
    } catch (...) {
        // An exception from the picker counts as a dialog that did not open and leads to the
        // message below.
        pick = RingtoneFilePick {false, std::nullopt};
    }
    if (!pick.opened) {
        if (self) {
            showSettingsMessage(this, AppLocalizations::current().audioPickerFailed());
        }
        co_return;
    }
    kit::ProviderContainer *live = container.get();
    // A cancelled dialog gives no path; an empty path is treated the same way and leaves the
    // current ringtone alone.
    if (!pick.path || pick.path->isEmpty() || !live) {
        co_return;
    }
    // The asset provider keeps its value, since refresh() looks at the file first.
    live->set(ringtoneFileProvider, *pick.path);
    co_await live->read(ringtoneMediaStoreProvider)->saveFile(*pick.path);
}

// Publishes the volume to the provider first and then saves it. The dragged value is dropped only
// after the save, and the refresh that follows shows the provider's volume again.
QCoro::Task<> RingtoneSettings::commitVolume(double volume)
{
    QPointer<RingtoneSettings> self(this);
    kit::ProviderContainer *container = &widgetRef().container();
    container->set(ringtoneVolumeProvider, volume);
    co_await container->read(ringtoneMediaStoreProvider)->saveVolume(volume);
    if (self) {
        m_draggedVolume.reset();
        widgetRef().scheduleRefresh();
    }
}

// Plays the ringtone for kPreviewLength. m_previewing turns away a second call while one runs, and
// the scheduled refresh disables the button and changes its text and icon.
QCoro::Task<> RingtoneSettings::preview()
{
    if (m_previewing) {
        co_return;
    }
    QPointer<RingtoneSettings> self(this);
    const std::shared_ptr<RingtoneService> service = widgetRef().read(ringtoneServiceProvider);
    m_previewing = true;
    widgetRef().scheduleRefresh();
    co_await service->start();
    // The preview belongs to this view: it stops when the view goes.
    co_await kit::sleepFor(self.data(), kPreviewLength);
    // Comes before the test of self, because the sound has to stop even when the view no longer
    // exists; the local shared_ptr keeps the service alive for this call.
    co_await service->stop();
    if (self) {
        m_previewing = false;
        widgetRef().scheduleRefresh();
    }
}

AudioLevelSliders::AudioLevelSliders(QWidget *parent) : QWidget(parent), kit::Consumer(this)
{
    setObjectName(QStringLiteral("AudioLevelSliders"));
    const AppLocalizations &t = AppLocalizations::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(8);
    auto *title = new QHBoxLayout;
    title->addWidget(audioTitle(t.audioCallVolume(), this), 1);
    m_reset = new QPushButton(t.audioReset(), this);
    m_reset->setObjectName(QStringLiteral("levelsReset"));
    m_reset->setProperty("tvRole", QStringLiteral("textButton"));
    // Drops any dragged values first, since refresh() would prefer them to the levels just reset.
    connect(m_reset, &QPushButton::clicked, this, [this] {
        m_draggedMic.reset();
        m_draggedSpeaker.reset();
        widgetRef().notifier(audioLevelsProvider).reset();
    });
    title->addWidget(m_reset);
    column->addLayout(title);
    column->addWidget(settingsText(t.audioCallVolumeNote(), true, this));

    const struct
    {
        char16_t icon;
        QString label;
        bool mic;
    } rows[] = {{0xe029, t.audioMicrophone(), true}, {0xe050, t.audioSpeaker(), false}};
    for (const auto &entry : rows) {
        auto *row = new QHBoxLayout;
        row->addWidget(audioGlyph(entry.icon, this));
        auto *name = new QLabel(entry.label, this);
        name->setMinimumWidth(90);
        row->addWidget(name);
        QLabel *text = nullptr;
        QSlider *slider = gainSlider(&text, entry.mic ? &m_draggedMic : &m_draggedSpeaker, entry.mic);
        row->addWidget(slider, 1);
        row->addWidget(text);
        column->addLayout(row);
        (entry.mic ? m_mic : m_speaker) = slider;
        (entry.mic ? m_micText : m_speakerText) = text;
    }
    startWatching();
}

// Makes one gain slider and hands its percentage label back through text. dragged has to point to
// a member of this object, because the connected lambdas keep the pointer after the call returns.
QSlider *AudioLevelSliders::gainSlider(QLabel **text, std::optional<double> *dragged, bool mic)
{
    auto *slider = audioSlider(20, this);
    slider->setObjectName(mic ? QStringLiteral("levelsMic") : QStringLiteral("levelsSpeaker"));
    auto *label = new QLabel(this);
    label->setMinimumWidth(48);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    *text = label;
    connect(slider, &QSlider::sliderMoved, this, [this, dragged](int value) {
        *dragged = value / 10.0;
        widgetRef().scheduleRefresh();
    });
    // Stores the slider's position as a gain and ends the drag, so step 13 becomes 1.3 and reads
    // 130%. The other channel is passed as nullopt.
    const auto commit = [this, slider, dragged, mic] {
        const double value = slider->value() / 10.0;
        dragged->reset();
        AudioLevelsController &levels = widgetRef().notifier(audioLevelsProvider);
        if (mic) {
            levels.set(value, std::nullopt);
        } else {
            levels.set(std::nullopt, value);
        }
    };
    connect(slider, &QSlider::sliderReleased, this, commit);
    connect(slider, &QSlider::actionTriggered, this, [this, slider, commit](int action) {
        if (action != QAbstractSlider::SliderMove && !slider->isSliderDown()) {
            // Queued for the same reason as the ringtone volume: value() still holds the old
            // position while this signal is being emitted.
            QMetaObject::invokeMethod(this, commit, Qt::QueuedConnection);
        }
    });
    return slider;
}

// Shows the dragged value of each channel if there is one and the stored level otherwise, and
// leaves a handle alone while it is held down.
void AudioLevelSliders::refresh(kit::WidgetRef &ref)
{
    const AudioLevels levels = ref.watch(audioLevelsProvider);
    const double mic = m_draggedMic.value_or(levels.mic);
    const double speaker = m_draggedSpeaker.value_or(levels.speaker);
    for (const auto &[slider, label, value] :
        {std::tuple {m_mic, m_micText, mic}, std::tuple {m_speaker, m_speakerText, speaker}}) {
        const QSignalBlocker blocker(slider);
        if (!slider->isSliderDown()) {
            slider->setValue(static_cast<int>(std::lround(value * 10)));
        }
        label->setText(percentText(value));
        slider->setToolTip(percentText(value));
    }
    // Judged by the stored levels, so the button does not come and go during a drag. The exact
    // comparison works for slider values because step 10 divided by 10.0 is exactly 1.0.
    m_reset->setVisible(levels.mic != 1.0 || levels.speaker != 1.0);
}

// Keeps only a pointer to the container, which must therefore outlive the panel.
AudioTestPanel::AudioTestPanel(kit::ProviderContainer &container, QWidget *parent)
    : QFrame(parent), m_container(&container)
{
    setObjectName(QStringLiteral("AudioTestPanel"));
    setProperty("tvRole", QStringLiteral("tile"));
    const AppLocalizations &t = AppLocalizations::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    auto *title = new QHBoxLayout;
    title->addWidget(audioGlyph(0xe01d, this));
    title->addWidget(audioTitle(t.audioTest(), this), 1);
    column->addLayout(title);
    column->addWidget(settingsText(t.audioTestHint(), true, this));
    m_button = new QPushButton(AppIcons::icon(0xe050, AppColors::textMuted(), 18), t.audioTestSpeaker(), this);
    m_button->setObjectName(QStringLiteral("audioTestSpeaker"));
    m_button->setProperty("tvRole", QStringLiteral("outlined"));
    connect(m_button, &QPushButton::clicked, this, [this] { kit::fireAndForget(play()); });
    column->addWidget(m_button, 0, Qt::AlignLeft);
    // The note points elsewhere to Linux for a meter; running on Linux it would only contradict itself.
    if (QSysInfo::kernelType() != u"linux") {
        column->addWidget(settingsText(t.audioMeterNote(), true, this));
    }
}

// Only stores the pair; play() reads it when the user presses the button.
void AudioTestPanel::setSpeaker(std::optional<QString> id, std::optional<QString> label)
{
    m_speakerId = std::move(id);
    m_speakerLabel = std::move(label);
}

// Plays the test tone on the chosen speaker. m_playing and the disabled button keep a second tone
// from starting before the first has ended.
QCoro::Task<> AudioTestPanel::play()
{
    if (m_playing) {
        co_return;
    }
    QPointer<AudioTestPanel> self(this);
    const AppLocalizations &t = AppLocalizations::current();
    m_playing = true;
    m_button->setEnabled(false);
    m_button->setText(t.audioPlaying());
    const std::shared_ptr<AudioTestService> test = m_container->read(audioTestServiceProvider);
    // Held in a local for the whole wait, because playTestTone() receives only the raw pointer.
    const std::shared_ptr<RingtoneService> ringtone = m_container->read(ringtoneServiceProvider);
    co_await test->playTestTone(m_speakerId, m_speakerLabel, ringtone.get());
    if (self) {
        m_playing = false;
        m_button->setEnabled(true);
        m_button->setText(AppLocalizations::current().audioTestSpeaker());
    }
}

AudioSettings::AudioSettings(QWidget *parent) : QWidget(parent), kit::Consumer(this)
{
    setObjectName(QStringLiteral("AudioSettings"));
    const AppLocalizations &t = AppLocalizations::current();
    // The callbacks below capture this raw pointer, so the container must outlive the page.
    kit::ProviderContainer *container = &widgetRef().container();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 0);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->addWidget(new Eyebrow(t.audioTitle(), this), 1);
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(QStringLiteral("audioRefresh"));
    m_refresh->setProperty("tvRole", QStringLiteral("iconButton"));
    m_refresh->setFont(AppIcons::font(20));
    m_refresh->setText(AppIcons::glyph(0xe5d5));
    m_refresh->setToolTip(t.audioRefresh());
    connect(m_refresh, &QToolButton::clicked, this, [container] { container->invalidate(audioDevicesProvider); });
    header->addWidget(m_refresh);
    column->addLayout(header);

    auto *content = new QWidget(this);
    const SettingsPage page = makeSettingsPage(content);
    QWidget *holder = page.column->parentWidget();
    // Relies on makeSettingsPage() placing the column's widget inside another widget that has a
    // layout. If that nesting changes, this chain has to change with it.
    page.column->parentWidget()->parentWidget()->layout()->setContentsMargins(0, 4, 0, 24);
    // Makes the pick callback for one kind of device. The device list is read when the user picks,
    // not when the page is built, so it reflects the devices known at that moment.
    const auto pickDevice = [container](MediaKind kind) {
        return [container, kind](std::optional<QString> id) {
            const QList<AudioDevice> devices
                = devicesOf(container->read(audioDevicesProvider).valueOr(QList<AudioDevice> {}), kind);
            applyAudioDeviceChoice(*container, kind, std::move(id), devices);
        };
    };
    m_mic = new DevicePicker(0xe029, t.audioMicrophone(), pickDevice(MediaKind::input), holder);
    m_mic->setObjectName(QStringLiteral("audioMicrophone"));
    m_speaker = new DevicePicker(0xe050, t.audioSpeakerOutput(), pickDevice(MediaKind::output), holder);
    m_speaker->setObjectName(QStringLiteral("audioSpeaker"));
    m_ringOutput = new DevicePicker(0xe7f7, t.audioRingOutput(),
        [container](std::optional<QString> id) {
            container->set(ringtoneOutputProvider, id);
            // The label is saved along with the id. It stays empty for the system default and for
            // an id that is not among the loaded outputs.
            std::optional<QString> label;
            if (id) {
                for (const RingOutput &output : container->read(ringtoneOutputsProvider).valueOr({})) {
                    if (output.id == *id) {
                        label = output.label;
                        break;
                    }
                }
            }
            container->set(ringtoneOutputLabelProvider, label);
            kit::fireAndForget(container->read(ringtonePrefsStoreProvider)->save(id, label));
        },
        holder);
    m_ringOutput->setObjectName(QStringLiteral("audioRingOutput"));
    m_camera = new DevicePicker(0xe04b, t.audioCamera(),
        [container](std::optional<QString> id) { container->set(selectedCameraProvider, std::move(id)); }, holder);
    m_camera->setObjectName(QStringLiteral("audioCamera"));
    m_ringtone = new RingtoneSettings(holder);
    m_levels = new AudioLevelSliders(holder);
    m_test = new AudioTestPanel(*container, holder);
    m_noDevices = settingsText(t.audioNoDevicesNote(), true, holder);
    m_noDevices->setObjectName(QStringLiteral("audioNoDevicesNote"));
    // The order of this list is the order on the page.
    for (QWidget *widget : std::initializer_list<QWidget *> {
             m_mic, m_speaker, m_ringOutput, m_ringtone, m_camera, m_levels, m_test, m_noDevices}) {
        page.column->addWidget(widget);
    }
    page.column->addStretch(1);

    m_devices = new AsyncView(content, this);
    m_devices->setObjectName(QStringLiteral("audioDevices"));
    m_devices->setKeepData(false);
    m_devices->setRetry([container] { container->invalidate(audioDevicesProvider); });
    column->addWidget(m_devices, 1);
    startWatching();
}

// Gathers devices and selections, then passes them to the pickers, the test panel and the empty
// note. A selected id that is missing from the list is still passed on, and the picker then shows
// its placeholder.
void AudioSettings::refresh(kit::WidgetRef &ref)
{
    const kit::AsyncValue<QList<AudioDevice>> devices = ref.watch(audioDevicesProvider);
    const std::optional<QString> input = ref.watch(selectedInputProvider);
    const std::optional<QString> output = ref.watch(selectedOutputProvider);
    const std::optional<QString> camera = ref.watch(selectedCameraProvider);
    const kit::AsyncValue<QList<RingOutput>> outputs = ref.watch(ringtoneOutputsProvider);
    const std::optional<QString> ringOutput = ref.watch(ringtoneOutputProvider);
    // Listening keeps the device watcher running while this tab is shown.
    QPointer<AudioSettings> self(this);
    ref.listen(audioDevicesChangedProvider,
        [self](const kit::AsyncValue<AudioDeviceChange> &, const kit::AsyncValue<AudioDeviceChange> &next) {
            // A provider can still carry an earlier value while it reloads or after it fails;
            // ignoring those states keeps an old loss from being announced again.
            if (!self || !next.hasValue() || next.isLoading() || next.hasError()) {
                return;
            }
            const AudioDeviceChange &change = next.value();
            if (change.inputLost || change.outputLost) {
                showSettingsMessage(self, AppLocalizations::current().audioDeviceLost());
            }
        });

    m_devices->setStatus(asyncStatusOf(devices));
    const QList<AudioDevice> list = loadedOrEmpty(devices);
    const QList<DevicePicker::Choice> mics = choicesOf(list, MediaKind::input);
    const QList<DevicePicker::Choice> speakers = choicesOf(list, MediaKind::output);
    const QList<DevicePicker::Choice> cameras = choicesOf(list, MediaKind::camera);
    m_mic->setChoices(mics, input);
    m_speaker->setChoices(speakers, output);
    m_camera->setChoices(cameras, camera);
    QList<DevicePicker::Choice> rings;
    for (const RingOutput &ring : loadedOrEmpty(outputs)) {
        rings.append({ring.id, ring.label});
    }
    m_ringOutput->setChoices(rings, ringOutput);
    // Stays empty when no output is selected or the selected one is not listed, while its id still
    // goes to the test panel.
    std::optional<QString> speakerLabel;
    for (const auto &choice : speakers) {
        if (output && choice.first == *output) {
            speakerLabel = choice.second;
        }
    }
    m_test->setSpeaker(output, speakerLabel);
    // Ring outputs do not count here: the note appears when there is no microphone, speaker or
    // camera, even if a ring output is listed.
    m_noDevices->setVisible(mics.isEmpty() && speakers.isEmpty() && cameras.isEmpty());
}

} // namespace tervanis
