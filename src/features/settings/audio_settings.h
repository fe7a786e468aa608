#pragma once

#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;

namespace tervanis {

class AsyncView;

// One device choice: a card with an icon, a label and a drop-down whose first item is the system default.
class DevicePicker : public QFrame
{
    Q_OBJECT
public:
    using Choice = std::pair<QString, QString>; // id, label
    using OnPick = std::function<void(std::optional<QString>)>;

    DevicePicker(char16_t icon, const QString &label, OnPick onPick, QWidget *parent = nullptr);

    // The shown item is the device with the value's id, else none (the hint stands in).
    void setChoices(const QList<Choice> &choices, const std::optional<QString> &value);
    QComboBox *comboBox() const { return m_combo; }
    // The text the drop-down shows: the chosen device's label or the hint.
    QString shownText() const;

private:
    QComboBox *m_combo;
    OnPick m_onPick;
    QList<Choice> m_choices;
    std::optional<QString> m_value;
};

// What the file-open dialog answered: whether it could be opened at all, and the chosen file.
struct RingtoneFilePick
{
    bool opened = true;
    std::optional<QString> path;
};
using RingtoneFilePicker = std::function<QCoro::Task<RingtoneFilePick>(QWidget *parent)>;
// Tests replace the system dialog; an empty picker puts it back.
void setRingtoneFilePickerForTests(RingtoneFilePicker picker);

// The ringtone sound, its volume and a short preview.
class RingtoneSettings : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    static constexpr auto customValue = "__custom__";
    static constexpr auto pickValue = "__pick__";

    explicit RingtoneSettings(QWidget *parent = nullptr);

    QComboBox *soundBox() const { return m_sound; }
    QSlider *volumeSlider() const { return m_volume; }
    QLabel *volumeLabel() const { return m_volumeText; }
    QPushButton *previewButton() const { return m_preview; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void pickSound(int index);
    QCoro::Task<> pickAsset(QString path);
    QCoro::Task<> pickFile();
    QCoro::Task<> commitVolume(double volume);
    QCoro::Task<> preview();
    void showVolume(double volume);

    QComboBox *m_sound;
    QSlider *m_volume;
    QLabel *m_volumeText;
    QPushButton *m_preview;
    std::optional<double> m_draggedVolume;
    bool m_previewing = false;
};

// The call gains of microphone and speaker (0 % to 200 %), stored and sent when a slider is released.
class AudioLevelSliders : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit AudioLevelSliders(QWidget *parent = nullptr);

    QSlider *micSlider() const { return m_mic; }
    QSlider *speakerSlider() const { return m_speaker; }
    QPushButton *resetButton() const { return m_reset; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    QSlider *gainSlider(QLabel **text, std::optional<double> *dragged, bool mic);

    QSlider *m_mic;
    QSlider *m_speaker;
    QLabel *m_micText;
    QLabel *m_speakerText;
    QPushButton *m_reset;
    std::optional<double> m_draggedMic;
    std::optional<double> m_draggedSpeaker;
};

// Plays the test sound on the chosen speaker.
class AudioTestPanel : public QFrame
{
    Q_OBJECT
public:
    AudioTestPanel(kit::ProviderContainer &container, QWidget *parent = nullptr);

    void setSpeaker(std::optional<QString> id, std::optional<QString> label);
    QPushButton *testButton() const { return m_button; }

private:
    QCoro::Task<> play();

    kit::ProviderContainer *m_container;
    QPushButton *m_button;
    std::optional<QString> m_speakerId;
    std::optional<QString> m_speakerLabel;
    bool m_playing = false;
};

// Microphone, speaker, ringtone output and sound, camera, call gains and the test sound.
class AudioSettings : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit AudioSettings(QWidget *parent = nullptr);

    DevicePicker *microphonePicker() const { return m_mic; }
    DevicePicker *speakerPicker() const { return m_speaker; }
    DevicePicker *ringOutputPicker() const { return m_ringOutput; }
    DevicePicker *cameraPicker() const { return m_camera; }
    QLabel *noDevicesNote() const { return m_noDevices; }
    AsyncView *devicesView() const { return m_devices; }
    QToolButton *refreshButton() const { return m_refresh; }
    RingtoneSettings *ringtone() const { return m_ringtone; }
    AudioLevelSliders *levels() const { return m_levels; }
    AudioTestPanel *testPanel() const { return m_test; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    QToolButton *m_refresh;
    AsyncView *m_devices;
    DevicePicker *m_mic;
    DevicePicker *m_speaker;
    DevicePicker *m_ringOutput;
    DevicePicker *m_camera;
    RingtoneSettings *m_ringtone;
    AudioLevelSliders *m_levels;
    AudioTestPanel *m_test;
    QLabel *m_noDevices;
};

} // namespace tervanis
