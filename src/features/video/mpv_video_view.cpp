/*
 * Wraps one libmpv handle in a widget with a pause button, a position slider and a clock. Commands
 * go to mpv, and what the controls show comes back from it: a wakeup leads to drainEvents(), which
 * stores the observed position, duration and pause state and redraws the controls. If mpv cannot
 * be created or initialised the handle stays null, and open() then reports a failure while the
 * other calls do nothing.
 */
#include "features/video/mpv_video_view.h"

#include "core/theme/app_icons.h"
#include "features/video/video_widgets.h"
#include "kit/audio/mpv_wakeup.h"
#include "shared/plain_label.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <mpv/client.h>

#include <clocale>

namespace tervanis {

namespace {

// These ids come back as reply_userdata in property events, which is how drainEvents() tells the
// two double properties apart.
enum ObservedProperty : quint64 { kTimePos = 1, kDuration, kPause };

QString clockText(double seconds)
{
    const qint64 whole = qMax<qint64>(0, qint64(seconds));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

MpvVideoView::MpvVideoView(QWidget *parent)
    : QWidget(parent)
    , m_surface(new QWidget)
    , m_pause(new QToolButton)
    , m_slider(new QSlider(Qt::Horizontal))
    , m_time(plainLabel())
{
    setStyleSheet(QStringLiteral("background: black; color: white;"));
    m_surface->setObjectName(QStringLiteral("videoSurface"));
    m_surface->setStyleSheet(QStringLiteral("background: black;"));
    m_surface->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pause->setObjectName(QStringLiteral("playPause"));
    m_pause->setAutoRaise(true);
    m_slider->setObjectName(QStringLiteral("position"));
    m_slider->setRange(0, 0);
    m_time->setStyleSheet(QStringLiteral("color: white;"));
    auto *controls = new QHBoxLayout;
    controls->setContentsMargins(12, 6, 12, 10);
    controls->addWidget(m_pause);
    controls->addWidget(m_slider, 1);
    controls->addWidget(m_time);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_surface, 1);
    column->addLayout(controls);
    connect(m_pause, &QToolButton::clicked, this, &MpvVideoView::togglePause);
    // While the handle is held, updateControls() leaves the slider alone; otherwise each position
    // event would pull it away from the user.
    connect(m_slider, &QSlider::sliderPressed, this, [this] { m_seeking = true; });
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        m_seeking = false;
        if (m_handle) {
            const QByteArray target = QByteArray::number(m_slider->value());
            // The slider counts whole seconds, so its value can be sent directly as an absolute
            // seek target.
            const char *command[] = {"seek", target.constData(), "absolute", nullptr};
            mpv_command_async(m_handle, 0, command);
        }
    });

    // libmpv refuses a locale whose decimal separator is not "."; the application object may have changed it.
    std::setlocale(LC_NUMERIC, "C");
    m_handle = mpv_create();
    if (!m_handle) {
        return;
    }
    // These options shape how the player starts, so they are set before mpv_initialize(). The
    // user's own mpv configuration and scripts stay out of it.
    mpv_set_option_string(m_handle, "config", "no");
    mpv_set_option_string(m_handle, "terminal", "no");
    // At the end of the file mpv pauses on the last frame instead of unloading, so the user can
    // still seek back.
    mpv_set_option_string(m_handle, "keep-open", "yes");
    mpv_set_option_string(m_handle, "audio-client-name", "Tervanis");
    mpv_set_option_string(m_handle, "keepaspect", "yes");
    mpv_set_option_string(m_handle, "load-scripts", "no");
    mpv_set_option_string(m_handle, "osc", "no");
    mpv_set_option_string(m_handle, "input-default-bindings", "no");
    mpv_set_option_string(m_handle, "audio-display", "no");
    // Only on xcb is mpv given a window id to draw into, and the surface must be a native window
    // to have one of its own. On other platforms video is switched off and only sound plays.
    if (QGuiApplication::platformName() == u"xcb") {
        m_surface->setAttribute(Qt::WA_NativeWindow);
        const QByteArray wid = QByteArray::number(qulonglong(m_surface->winId()));
        mpv_set_option_string(m_handle, "wid", wid.constData());
    } else {
        mpv_set_option_string(m_handle, "video", "no");
        mpv_set_option_string(m_handle, "vo", "null");
    }
    if (mpv_initialize(m_handle) < 0) {
        mpv_terminate_destroy(m_handle);
        // A null handle is what the other methods test, and it also keeps the destructor from
        // touching m_wakeup, which does not exist yet.
        m_handle = nullptr;
        return;
    }
    mpv_observe_property(m_handle, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_handle, kDuration, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_handle, kPause, "pause", MPV_FORMAT_FLAG);
    // libmpv wakes us from its own threads; the events are read on ours.
    m_wakeup = new kit::MpvWakeup(m_handle, [this] { drainEvents(); }, this);
    updateControls();
}

MpvVideoView::~MpvVideoView()
{
    if (m_handle) {
        // Wakeups are cut off before the handle goes, so that none can arrive for a destroyed
        // player.
        m_wakeup->detach();
        mpv_terminate_destroy(m_handle);
    }
}

void MpvVideoView::open(const QString &path)
{
    if (!m_handle) {
        Q_EMIT failed(QStringLiteral("player unavailable"));
        return;
    }
    const QByteArray file = path.toUtf8();
    const char *command[] = {"loadfile", file.constData(), nullptr};
    // A negative result means the command itself was refused. A file that cannot be opened or
    // decoded shows up later as an end-of-file event with an error.
    if (mpv_command(m_handle, command) < 0) {
        Q_EMIT failed(QStringLiteral("loadfile"));
    }
}

void MpvVideoView::togglePause()
{
    if (m_handle) {
        // m_paused is not changed here; it follows when mpv reports the new value of the property.
        int pause = m_paused ? 0 : 1;
        mpv_set_property_async(m_handle, 0, "pause", MPV_FORMAT_FLAG, &pause);
    }
}

QString MpvVideoView::audioOutput() const
{
    if (!m_handle) {
        return {};
    }
    char *value = mpv_get_property_string(m_handle, "current-ao");
    const QString text = value ? QString::fromUtf8(value) : QString();
    mpv_free(value);
    return text;
}

void MpvVideoView::drainEvents()
{
    // One wakeup can stand for several events, so the queue is emptied with a zero timeout, which
    // never blocks the interface.
    while (m_handle) {
        const mpv_event *event = mpv_wait_event(m_handle, 0);
        if (!event || event->event_id == MPV_EVENT_NONE) {
            return;
        }
        if (event->event_id == MPV_EVENT_PROPERTY_CHANGE) {
            const auto *property = static_cast<const mpv_event_property *>(event->data);
            // A property without a value arrives with no format and no data, so the format is
            // checked before the data is read.
            if (property->format == MPV_FORMAT_DOUBLE) {
                const double value = *static_cast<const double *>(property->data);
                if (event->reply_userdata == kTimePos) {
                    m_position = value;
                    Q_EMIT positionChanged(value);
                } else if (event->reply_userdata == kDuration) {
                    m_duration = value;
                }
            } else if (property->format == MPV_FORMAT_FLAG && event->reply_userdata == kPause) {
                m_paused = *static_cast<const int *>(property->data) != 0;
            }
            updateControls();
        } else if (event->event_id == MPV_EVENT_FILE_LOADED) {
            Q_EMIT fileLoaded();
        } else if (event->event_id == MPV_EVENT_END_FILE) {
            const auto *end = static_cast<const mpv_event_end_file *>(event->data);
            // Other ends, such as being stopped or replaced by another file, are not failures.
            if (end->reason == MPV_END_FILE_REASON_ERROR) {
                Q_EMIT failed(QString::fromUtf8(mpv_error_string(end->error)));
            }
        }
    }
}

void MpvVideoView::updateControls()
{
    m_pause->setIcon(AppIcons::icon(m_paused ? VideoIcon::play : VideoIcon::pause, Qt::white, 22));
    m_pause->setToolTip(m_paused ? QStringLiteral("▶") : QStringLiteral("⏸"));
    if (!m_seeking) {
        m_slider->setRange(0, qMax(0, int(m_duration)));
        // Setting the value from code does not emit sliderReleased, so following playback never
        // triggers a seek.
        m_slider->setValue(int(m_position));
    }
    m_time->setText(clockText(m_position) + QStringLiteral(" / ") + clockText(m_duration));
}

} // namespace tervanis
