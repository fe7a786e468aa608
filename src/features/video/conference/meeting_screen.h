#pragma once

#include "features/video/window_cover_frame.h"
#include "services/telephony/audio/audio_device.h"

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QTimer>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;

namespace tervanis {

// The meeting pages are dark whatever the application's theme.
namespace MeetingColors {
inline QColor page()
{
    return QColor::fromRgba(0xFF0E1420);
}
inline QColor tile()
{
    return QColor::fromRgba(0xFF1A2333);
}
inline QColor avatar()
{
    return QColor::fromRgba(0xFF2E3D57);
}
inline QColor sheet()
{
    return QColor::fromRgba(0xFF1A2230);
}
inline QColor danger()
{
    return QColor::fromRgba(0xFFEF4444);
}
inline QColor amber()
{
    return QColor::fromRgba(0xFFF59E0B);
}
inline QColor green()
{
    return QColor::fromRgba(0xFF22C55E);
}
inline QColor blue()
{
    return QColor::fromRgba(0xFF1E63D6);
}
} // namespace MeetingColors

namespace MeetingIcon {
inline constexpr char16_t mic = 0xe029;
inline constexpr char16_t micOff = 0xe02b;
inline constexpr char16_t videocam = 0xe04b;
inline constexpr char16_t videocamOff = 0xe04c;
inline constexpr char16_t screenShare = 0xe0e2;
inline constexpr char16_t hand = 0xe925;
inline constexpr char16_t tune = 0xe429;
inline constexpr char16_t chat = 0xe0ca;
inline constexpr char16_t notes = 0xe873;
inline constexpr char16_t stop = 0xe047;
inline constexpr char16_t recordDot = 0xe061;
inline constexpr char16_t callEnd = 0xe0b1;
inline constexpr char16_t group = 0xe7ef;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t login = 0xea77;
inline constexpr char16_t speaker = 0xe050;
inline constexpr char16_t refresh = 0xe5d5;
inline constexpr char16_t error = 0xe000;
inline constexpr char16_t refused = 0xe612;
} // namespace MeetingIcon

// A dark page that covers its host window, as the meeting's own screens do, until it is closed; it deletes
// itself then.
class MeetingScreen : public WindowCoverFrame
{
    Q_OBJECT
public:
    explicit MeetingScreen(QWidget *parent = nullptr);

    // Places the page over the anchor's window and shows it, with the keyboard focus.
    void openOver(QWidget *anchor);
    // Puts the next page over the same window and closes this one.
    void replaceWith(MeetingScreen *next);
};

// co_await MeetingScreenGone(screen): resumes from the event loop once the screen has been destroyed.
class MeetingScreenGone
{
public:
    explicit MeetingScreenGone(QWidget *screen) : m_screen(screen) { }

    bool await_ready() const noexcept { return m_screen.isNull(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        QObject::connect(
            m_screen.data(), &QObject::destroyed, [handle] { QTimer::singleShot(0, [handle] { handle.resume(); }); });
    }
    void await_resume() const { }

private:
    QPointer<QWidget> m_screen;
};

// The stored choice when one of the devices has that id, else nothing.
std::optional<QString> validDeviceChoice(const std::optional<QString> &selected, const QList<AudioDevice> &devices);

// One device picker of the meeting pages: icon, then a labelled drop-down of the system's default and the devices.
// It shows the stored choice when it is listed, else the default; a choice calls back with the device id (empty for
// the default). Without devices it reads "No devices" and cannot be opened.
class MeetingDevicePicker : public QWidget
{
    Q_OBJECT
public:
    MeetingDevicePicker(
        char16_t icon, const QString &label, std::function<void(QString)> onChoice, QWidget *parent = nullptr);

    void setDevices(const QList<AudioDevice> &devices, const std::optional<QString> &stored);
    QComboBox *comboBox() const { return m_combo; }

private:
    QComboBox *m_combo;
    QList<AudioDevice> m_devices;
    std::function<void(QString)> m_onChoice;
};

// The devices of one kind, in the list's order.
QList<AudioDevice> devicesOfKind(const QList<AudioDevice> &devices, MediaKind kind);

// Up to two letters from the first two words, upper-cased; "?" for an empty name.
QString meetingInitials(const QString &name);

// A label in the meeting pages' light-on-dark text.
QLabel *meetingText(const QString &text, qreal pixels, int weight = 400, const QColor &colour = Qt::white);

} // namespace tervanis
