#pragma once

#include "domain/entities/video.h"
#include "features/video/conference/meeting_screen.h"
#include "kit/reactive/reactive.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace tervanis {

// How the user enters a meeting.
struct PreJoinResult
{
    bool mic = true;
    bool camera = true;
};

// The device check before joining: microphone and camera switches, the three device pickers, Cancel and Join.
// Device choices go straight to the shared selection; the screen ends with chosen() or without it.
class PreJoinScreen : public MeetingScreen, public kit::Consumer
{
    Q_OBJECT
public:
    explicit PreJoinScreen(VideoRoom room, kit::ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    QCheckBox *micSwitch() const { return m_micSwitch; }
    QCheckBox *cameraSwitch() const { return m_cameraSwitch; }
    QPushButton *joinButton() const { return m_joinButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *topIcon() const { return m_icon; }
    MeetingDevicePicker *microphonePicker() const { return m_micPicker; }
    MeetingDevicePicker *outputPicker() const { return m_outputPicker; }
    MeetingDevicePicker *cameraPicker() const { return m_cameraPicker; }
    QLabel *devicesError() const { return m_devicesError; }
    // "No camera is connected", shown when the device list has no camera.
    QLabel *noCameraNote() const { return m_noCamera; }

Q_SIGNALS:
    void chosen(PreJoinResult result);

protected:
    void refresh(kit::WidgetRef &ref) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void pickInput(const QString &id);
    void pickOutput(const QString &id);
    void showCameraPresence(bool present);

    VideoRoom m_room;
    QLabel *m_icon;
    QLabel *m_title;
    QStackedWidget *m_devices;
    QLabel *m_devicesError;
    MeetingDevicePicker *m_micPicker;
    MeetingDevicePicker *m_outputPicker;
    MeetingDevicePicker *m_cameraPicker;
    QCheckBox *m_micSwitch;
    QCheckBox *m_cameraSwitch;
    QLabel *m_noCamera = nullptr;
    bool m_cameraTouched = false; // the user set the camera switch
    bool m_showingPresence = false;
    QPushButton *m_cancelButton;
    QPushButton *m_joinButton;
};

} // namespace tervanis

Q_DECLARE_METATYPE(tervanis::PreJoinResult)
