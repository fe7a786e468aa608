/*
 * Plays one voicemail message, with a round button, a progress bar and two clock labels. A press
 * starts the coroutine VoicemailPlayerSteps::toggle(), which pauses, resumes or, while no audio is
 * loaded, fetches it, starts it and has an unheard message marked as read. The loading, loaded and
 * playing flags decide which of these a press does, while signals from the audio object supply
 * position, length and end. A change to the flags or times must be followed by showState(), which
 * brings the button, labels and bar up to date.
 */
#include "features/voicemail/voicemail_player.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "data/providers/call_providers.h"
#include "data/providers/repository_providers.h"
#include "domain/contracts/voicemail_repository.h"
#include "kit/async/fire_and_forget.h"
#include "shared/media/memory_audio.h"
#include "shared/snack_bar.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int vmButtonSize = 40;
constexpr int vmBarHeight = 6;

// The round play button: a spinner while the audio loads, else pause or play.
class VoicemailPlayButton : public QAbstractButton
{
public:
    explicit VoicemailPlayButton(QWidget *parent) : QAbstractButton(parent), m_spin(new QTimer(this))
    {
        setObjectName(QStringLiteral("voicemailPlay"));
        setFixedSize(vmButtonSize, vmButtonSize);
        setCursor(Qt::PointingHandCursor);
        m_spin->setInterval(40);
        connect(m_spin, &QTimer::timeout, this, [this] {
            // 24 degrees every 40 ms makes a full turn in 15 steps, or 600 ms.
            m_angle = (m_angle + 24) % 360;
            update();
        });
    }
    void setMode(bool loading, bool playing)
    {
        m_loading = loading;
        m_playing = playing;
        // The timer runs only while loading, so an idle button causes no repaints.
        if (loading) {
            m_spin->start();
        } else {
            m_spin->stop();
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::brand());
        p.drawEllipse(rect());
        if (m_loading) {
            p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            // QPainter counts angles in sixteenths of a degree, anticlockwise, so the negative
            // start makes the three-quarter arc turn clockwise. The inset of 11 on each side
            // leaves an arc 18 pixels wide in the 40-pixel button.
            p.drawArc(QRectF(rect()).adjusted(11, 11, -11, -11), -m_angle * 16, 270 * 16);
            return;
        }
        p.setFont(AppIcons::font(22));
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, AppIcons::glyph(m_playing ? AppIcons::pause : AppIcons::playArrow));
    }

private:
    QTimer *m_spin;
    int m_angle = 0;
    bool m_loading = false;
    bool m_playing = false;
};

// Holds no value of its own: it asks the player for progress() at each paint, so the player only
// has to call update() on it. It is a child of that player and must not outlive it.
class VoicemailProgressTrack : public QWidget
{
public:
    VoicemailProgressTrack(const VoicemailPlayer *player, QWidget *parent) : QWidget(parent), m_player(player)
    {
        setFixedHeight(vmBarHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::surfaceSunken());
        const qreal radius = vmBarHeight / 2.0;
        p.drawRoundedRect(rect(), radius, radius);
        const double value = m_player->progress();
        // At zero nothing is filled.
        if (value > 0) {
            p.setBrush(AppColors::brand());
            p.drawRoundedRect(QRectF(0, 0, width() * value, height()), radius, radius);
        }
    }

private:
    const VoicemailPlayer *m_player;
};

// Marks the message as read in the repository, then has the list loaded again so that its unheard
// count and bubble follow. The list is left alone if the call fails or if the guarded object or
// the container has gone meanwhile.
QCoro::Task<> markHeard(kit::ProviderContainer *container, QPointer<QObject> alive, QString id)
{
    const kit::WeakContainer weak(*container);
    try {
        co_await container->read(voicemailRepositoryProvider)->markRead(id);
    } catch (...) {
        // The message stays unheard; the next play tries again.
        co_return;
    }
    if (auto *live = weak.get(); alive && live) {
        live->invalidate(voicemailsProvider);
    }
}

} // namespace

// The steps of a press, apart from the widget so they can outlive it safely.
struct VoicemailPlayerSteps
{
    // Holds the player weakly, because selecting another message deletes it while a fetch or a
    // start is still pending. After each wait self must be checked before a member is used.
    static QCoro::Task<> toggle(QPointer<VoicemailPlayer> self)
    {
        // A press during loading is dropped, so a player never has two fetches running.
        if (!self || self->m_loading) {
            co_return;
        }
        if (self->m_playing) {
            self->m_audio->pause();
            self->m_playing = false;
            self->showState();
            co_return;
        }
        // The audio is already in memory after the first successful start, so no second fetch is
        // needed.
        if (self->m_loaded) {
            self->m_audio->resume();
            self->m_playing = true;
            self->showState();
            co_return;
        }
        // Copied out of the player before the first wait, since the later steps may need them when
        // it no longer exists.
        kit::ProviderContainer *container = self->m_container;
        const kit::WeakContainer weak(*container);
        const QPointer<QWidget> host = self->window();
        const QString failedText = AppLocalizations::current().vmPlayFailed();
        const QString id = self->m_id;
        self->m_loading = true;
        self->showState();
        try {
            const QByteArray bytes = co_await container->read(voicemailRepositoryProvider)->fetchAudio(id);
            if (!self) {
                co_return;
            }
            co_await self->m_audio->play(bytes);
        } catch (...) {
            // m_loaded is still false here, so the next press fetches the audio again. If the
            // player has gone, the failure passes without a notice.
            if (self) {
                self->m_loading = false;
                self->showState();
                if (host) {
                    SnackBar::show(host, failedText);
                }
            }
            co_return;
        }
        if (!self) {
            co_return;
        }
        // Set only after play() has completed, so a failed start never counts as loaded.
        self->m_loaded = true;
        self->m_playing = true;
        self->m_loading = false;
        self->showState();
        // The guard passed on is the window, not the player: the list is still refreshed when the
        // user has moved on to another message before the call returns.
        if (auto *live = weak.get(); live && self->m_unheard) {
            kit::fireAndForget(markHeard(live, QPointer<QObject>(host.data()), id));
        }
    }
};

VoicemailPlayer::VoicemailPlayer(kit::ProviderContainer *container, const QString &messageId,
    qint64 durationSeconds, bool unheard, QWidget *parent)
    : QFrame(parent)
    , m_container(container)
    , m_id(messageId)
    , m_unheard(unheard)
    , m_audio(new MemoryAudio(this))
    , m_messageMs(durationSeconds * 1000)
{
    setObjectName(QStringLiteral("voicemailPlayer"));
    setProperty("tvRole", QStringLiteral("card"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(14);
    m_button = new VoicemailPlayButton(this);
    connect(m_button, &QAbstractButton::clicked, this, &VoicemailPlayer::toggle);
    row->addWidget(m_button);
    auto *column = new QVBoxLayout();
    column->setSpacing(6);
    m_bar = new VoicemailProgressTrack(this, this);
    m_bar->setObjectName(QStringLiteral("voicemailProgress"));
    column->addWidget(m_bar);
    auto *times = new QHBoxLayout();
    m_position = new QLabel(this);
    m_position->setObjectName(QStringLiteral("voicemailPosition"));
    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("voicemailTotal"));
    for (QLabel *label : {m_position, m_total}) {
        QFont f = label->font();
        f.setPixelSize(11);
        label->setFont(f);
        label->setProperty("tvRole", QStringLiteral("faint"));
    }
    times->addWidget(m_position);
    times->addStretch(1);
    times->addWidget(m_total);
    column->addLayout(times);
    row->addLayout(column, 1);

    connect(m_audio, &MemoryAudio::positionChanged, this, [this](qint64 ms) {
        m_positionMs = ms;
        showState();
    });
    connect(m_audio, &MemoryAudio::durationChanged, this, [this](qint64 ms) {
        m_totalMs = ms;
        showState();
    });
    // m_loaded stays set, so a press after the end goes through resume() and does not fetch the
    // message again.
    connect(m_audio, &MemoryAudio::finished, this, [this] {
        m_playing = false;
        m_positionMs = 0;
        showState();
    });
    // Fills the labels before any audio is there: 00:00 and the duration given with the message.
    showState();
}

VoicemailPlayer::~VoicemailPlayer()
{
    // The sound stops as it goes (a child, deleted after this body) and says so: this page is half gone by then.
    disconnect(m_audio, nullptr, this, nullptr);
}

// Minutes are not carried into hours: 125000 ms gives 02:05 and 3725000 ms gives 62:05. Parts of a
// second are cut off, and negative input shows as 00:00.
QString VoicemailPlayer::clockText(qint64 milliseconds)
{
    const qint64 seconds = qMax<qint64>(0, milliseconds / 1000);
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

double VoicemailPlayer::progress() const
{
    // The length reported by the audio takes precedence; until it is known, the message's own
    // duration stands in. With 30 s and a position of 7500 ms the result is 0.25. The limit to 1
    // matters when the position runs past a duration that was rounded or too short.
    const qint64 total = m_totalMs > 0 ? m_totalMs : m_messageMs;
    if (total <= 0) {
        return 0;
    }
    return qBound(0.0, double(m_positionMs) / double(total), 1.0);
}

void VoicemailPlayer::toggle()
{
    kit::fireAndForget(VoicemailPlayerSteps::toggle(this));
}

void VoicemailPlayer::showState()
{
    static_cast<VoicemailPlayButton *>(m_button)->setMode(m_loading, m_playing);
    m_position->setText(clockText(m_positionMs));
    m_total->setText(clockText(m_totalMs > 0 ? m_totalMs : m_messageMs));
    m_bar->update();
}

} // namespace tervanis
