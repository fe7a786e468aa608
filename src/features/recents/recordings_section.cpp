/*
 * Shows the recordings of one call as a card of players, each with its own audio, progress bar
 * and, when there is one, an analysis with transcript and quality scorecard. RecordingsSection
 * watches the list and builds one RecordingPlayer per recording; a player fetches its bytes on the
 * first press and resumes the loaded audio on later ones. Audio signals and button presses change
 * the player's fields, and showState then copies these to the widgets. The analysis arrives
 * through refresh, which hands it to showAnalysis, and QaScorecard can send a suggested
 * disposition to the wrap-up repository.
 */
#include "features/recents/recordings_section.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "core/theme/call_state_colors.h"
#include "data/providers/call_providers.h"
#include "data/providers/repository_providers.h"
#include "domain/contracts/call_recordings_repository.h"
#include "domain/contracts/wrapup_repository.h"
#include "domain/entities/recent_call.h"
#include "kit/async/fire_and_forget.h"
#include "shared/flow_layout.h"
#include "shared/media/memory_audio.h"
#include "shared/detail_widgets.h"
#include "shared/plain_label.h"
#include "shared/progress_ring.h"
#include "shared/snack_bar.h"
#include "shared/state_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int playerButton = 38;
constexpr int playerButtonIcon = 22;
constexpr int playerSpinner = 18;
constexpr int progressHeight = 6;
constexpr int scoreBarHeight = 6;
// Upper limits for the scorecard lists: entries past them are left out without a hint, so a long
// analysis cannot stretch the card.
constexpr int maxTopics = 6;
constexpr int maxActionItems = 4;
constexpr int maxTips = 3;
// Opaque colours that stay the same in both colour modes, unlike those read from AppColors and
// callColors.
const QColor scoreRed = QColor::fromRgba(0xFFE5484D);
const QColor scoreAmber = QColor::fromRgba(0xFFE0A000);
const QColor scoreGreen = QColor::fromRgba(0xFF10A76D);

QLabel *recordingText(const QString &text, QWidget *parent, qreal pixels, const QString &role = QStringLiteral("muted"))
{
    auto *label = plainLabel(text, parent);
    label->setProperty("tvRole", role);
    QFont font = AppTheme::bodySmall().font();
    // Pixel sizes are whole numbers, so fractional sizes are rounded: 10.5 gives 11 and 11.5 gives
    // 12.
    font.setPixelSize(qRound(pixels));
    label->setFont(font);
    return label;
}

QFont tabularFont(qreal pixels)
{
    QFont font = AppTheme::bodySmall().font();
    font.setPixelSize(qRound(pixels));
    return font;
}

// A rounded pill tinted with its colour: an optional emoji, then a small semibold label.
QLabel *recordingPill(const QString &text, const QColor &colour, QWidget *parent)
{
    auto *pill = plainLabel(text, parent);
    QColor tint = colour;
    tint.setAlphaF(0.12f);
    QFont font = AppTheme::labelSmall().font();
    font.setPixelSize(10);
    font.setWeight(QFont::DemiBold);
    // Capitalisation and letter spacing are set outright so that the pill does not take them over
    // from the labelSmall style.
    font.setCapitalization(QFont::MixedCase);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    pill->setFont(font);
    // The background needs the HexArgb form: the plain name() drops the alpha, and the tint would
    // come out as a solid block in the same colour as the text.
    pill->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 1px 7px; }")
            .arg(colour.name(), tint.name(QColor::HexArgb)));
    return pill;
}

QLabel *sentimentPill(const RecordingSentiment &sentiment, QWidget *parent)
{
    // The colours are written into the pill's style sheet here, so a pill does not follow a change
    // of colour mode by itself; the player builds it again.
    const auto &l10n = AppLocalizations::current();
    switch (sentiment.sentiment) {
    case Sentiment::positive:
        return recordingPill(QStringLiteral("🙂 ") + l10n.sentimentPositive(), scoreGreen, parent);
    case Sentiment::neutral:
        return recordingPill(QStringLiteral("😐 ") + l10n.sentimentNeutral(), AppColors::textMuted(), parent);
    case Sentiment::negative:
        return recordingPill(QStringLiteral("🙁 ") + l10n.sentimentNegative(), callColors().busy, parent);
    }
    return nullptr;
}

// The thin bar of a player or a score: a neutral track filled to a fraction in one colour.
class FillBar : public QWidget
{
public:
    // onSunken: the bar sits on a shaded card, so its track takes the border colour to stay visible.
    FillBar(int height, bool onSunken, QWidget *parent) : QWidget(parent), m_onSunken(onSunken)
    {
        setFixedHeight(height);
    }

    void set(double fraction, const QColor &colour)
    {
        // Out-of-range input is clamped, so the fill cannot be drawn wider than the track.
        m_fraction = std::clamp(fraction, 0.0, 1.0);
        m_colour = colour;
        update();
    }
    double fraction() const { return m_fraction; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Half the height as radius gives fully round ends: 3 for a bar 6 pixels high. The track
        // is painted first and the fill over it, so 0.25 of a 200 pixel bar colours the left 50
        // pixels.
        const qreal radius = height() / 2.0;
        p.setBrush(m_onSunken ? AppColors::border() : AppColors::surfaceSunken());
        p.drawRoundedRect(rect(), radius, radius);
        if (m_fraction > 0) {
            p.setBrush(m_colour);
            p.drawRoundedRect(QRectF(0, 0, width() * m_fraction, height()), radius, radius);
        }
    }

private:
    bool m_onSunken;
    double m_fraction = 0;
    QColor m_colour;
};

QLabel *scorecardHeading(const QString &text, QWidget *parent)
{
    auto *heading = plainLabel(text, parent);
    heading->setProperty("tvRole", QStringLiteral("faint"));
    QFont font = AppTheme::labelSmall().font();
    font.setPixelSize(10);
    font.setWeight(QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    heading->setFont(font);
    return heading;
}

// Builds an icon followed by wrapping text. The icon label is created before the text label, and
// the scorecard title relies on that order to find its text.
QWidget *iconLine(char16_t glyph, const QColor &colour, const QString &text, qreal pixels, QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *icon = new QLabel(AppIcons::glyph(glyph), line);
    icon->setFont(AppIcons::font(14));
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    // Aligned to the top so that the icon stays beside the first line when the text wraps.
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *label = recordingText(text, line, pixels);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    return line;
}

} // namespace

RecordingsSection::RecordingsSection(std::shared_ptr<const RecentCall> call, QWidget *parent)
    : QWidget(parent), kit::Consumer(this), m_call(std::move(call)), m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("recordingsSection"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // Hidden until refresh finds a recording. Watching starts last, when the layout that refresh
    // fills is in place.
    setVisible(false);
    startWatching();
}

RecordingsSection::~RecordingsSection() = default;

void RecordingsSection::refresh(kit::WidgetRef &ref)
{
    const auto recordings = ref.watch(recordingsForCallProvider(m_call));
    // Loading or failed reads as no recordings: the section takes no room.
    const QList<CallRecording> list = recordings.hasError()
        ? QList<CallRecording> {}
        : recordings.valueOrNull().value_or(QList<CallRecording> {});
    QList<QString> ids;
    for (const CallRecording &recording : list) {
        ids.append(recording.id);
    }
    // Only the ids and their order are compared. An update with the same ids keeps the existing
    // players, and with them the loaded audio and position; building them again would cut off
    // playback.
    if (m_shownIds == ids) {
        return;
    }
    m_shownIds = ids;
    // Deleting the content also deletes its players and their audio objects, which are children of
    // it.
    delete m_content;
    m_content = nullptr;
    setVisible(!list.isEmpty());
    if (list.isEmpty()) {
        return;
    }
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new Eyebrow(AppLocalizations::current().recordingsTitle(), m_content));
    auto *card = new InfoCard({}, m_content);
    card->setObjectName(QStringLiteral("recordingsCard"));
    for (int i = 0; i < list.size(); ++i) {
        // The row asks for a divider unless it is the last one: of three recordings, the first two
        // get a line below them.
        card->addRow(new RecordingPlayer(list.at(i), i + 1 < list.size(), card));
    }
    column->addWidget(card);
    m_column->addWidget(m_content);
}

RecordingPlayer::RecordingPlayer(const CallRecording &recording, bool divider, QWidget *parent)
    : QWidget(parent), kit::Consumer(this), m_recording(recording), m_divider(divider), m_audio(new MemoryAudio(this))
{
    setObjectName(QStringLiteral("recordingPlayer"));
    setProperty("recordingId", recording.id);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);

    auto *row = new QHBoxLayout();
    row->setSpacing(12);
    m_buttonStack = new QStackedWidget(this);
    m_buttonStack->setFixedSize(playerButton, playerButton);
    m_button = new QPushButton(m_buttonStack);
    m_button->setObjectName(QStringLiteral("playButton"));
    m_button->setFixedSize(playerButton, playerButton);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setIconSize(QSize(playerButtonIcon, playerButtonIcon));
    // The order of the pages matters: the button becomes page 0 and the spinner page 1, the
    // indexes showState switches between.
    m_buttonStack->addWidget(m_button);
    auto *spinnerBox = new QWidget(m_buttonStack);
    spinnerBox->setObjectName(QStringLiteral("playLoading"));
    auto *spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    m_spinner = new ProgressRing(playerSpinner, spinnerBox);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_buttonStack->addWidget(spinnerBox);
    row->addWidget(m_buttonStack, 0, Qt::AlignVCenter);
    connect(m_button, &QPushButton::clicked, this, [this] {
        // A press while the bytes are on their way is ignored, as it would start a second fetch.
        if (!m_loading) {
            kit::fireAndForget(toggle());
        }
    });

    auto *info = new QVBoxLayout();
    info->setSpacing(5);
    auto *titleRow = new QHBoxLayout();
    titleRow->setSpacing(6);
    const auto &l10n = AppLocalizations::current();
    // A recording with format "mp3" gets " · MP3" after the title; a missing or empty format
    // leaves the title alone.
    const QString format = recording.format.value_or(QString());
    m_title = recordingText(format.isEmpty() ? l10n.recordingTitle()
                                             : l10n.recordingTitle() + QStringLiteral(" · ") + format.toUpper(),
        this, 10);
    m_title->setObjectName(QStringLiteral("recordingTitle"));
    titleRow->addWidget(m_title);
    // Stays empty until showAnalysis puts a sentiment pill in it.
    m_pillBox = new QWidget(this);
    auto *pillRow = new QHBoxLayout(m_pillBox);
    pillRow->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(m_pillBox);
    titleRow->addStretch(1);
    info->addLayout(titleRow);
    auto *bar = new FillBar(progressHeight, false, this);
    bar->setObjectName(QStringLiteral("recordingProgress"));
    // Kept so that showState can update the bar; it casts this pointer back to FillBar, so no
    // other kind of widget may be stored here.
    m_progress = bar;
    info->addWidget(bar);
    auto *times = new QHBoxLayout();
    m_positionLabel = recordingText(QString(), this, 10.5);
    m_positionLabel->setObjectName(QStringLiteral("recordingPosition"));
    m_positionLabel->setFont(tabularFont(10.5));
    m_totalLabel = recordingText(QString(), this, 10.5);
    m_totalLabel->setObjectName(QStringLiteral("recordingTotal"));
    m_totalLabel->setFont(tabularFont(10.5));
    times->addWidget(m_positionLabel);
    times->addStretch(1);
    times->addWidget(m_totalLabel);
    info->addLayout(times);
    row->addLayout(info, 1);
    column->addLayout(row);

    // Holds the analysis below the player row; showAnalysis replaces its single widget.
    m_analysisBox = new QVBoxLayout();
    m_analysisBox->setSpacing(8);
    column->addLayout(m_analysisBox);

    connect(m_audio, &MemoryAudio::positionChanged, this, [this](qint64 ms) {
        m_position = ms;
        showState();
    });
    connect(m_audio, &MemoryAudio::durationChanged, this, [this](qint64 ms) {
        m_reportedTotal = ms;
        showState();
    });
    // The end of playback rewinds the shown position but leaves m_loaded set, so the next press
    // resumes the same audio without a new fetch.
    connect(m_audio, &MemoryAudio::finished, this, [this] {
        m_playing = false;
        m_position = 0;
        showState();
    });
    connect(m_audio, &MemoryAudio::failed, this, [this] { playbackFailed(); });
    connect(AppColors::notifier(), &AppColorsNotifier::modeChanged, this, [this] {
        // Forgetting what was shown gets refresh past its early return, so the analysis is built
        // again with the new colours. showState redoes the button, spinner and bar, whose colours
        // are also set by code.
        m_shownAnalysis.reset();
        showState();
        widgetRef().scheduleRefresh();
    });

    // A look-up that failed earlier in the session is asked again now rather than shown as "no analysis".
    auto &container = widgetRef().container();
    if (container.read(recordingAnalysisProvider(m_recording.id)).hasError()) {
        container.invalidate(recordingAnalysisProvider(m_recording.id));
    }
    showState();
    startWatching();
}

RecordingPlayer::~RecordingPlayer() = default;

// Formats as minutes and seconds, dropping the rest of the last second: 95 999 ms gives 95 s and
// "01:35". Hours are not split off, so 3 725 000 ms reads "62:05". Negative input reads "00:00".
QString RecordingPlayer::fmt(qint64 milliseconds)
{
    const qint64 seconds = std::max<qint64>(0, milliseconds / 1000);
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

double RecordingPlayer::progressOf(qint64 positionMs, qint64 totalMs)
{
    // An unknown length gives an empty bar and avoids a division by zero. Otherwise 30 000 of 120
    // 000 ms gives 0.25, and a position past the total stops at 1.
    if (totalMs <= 0) {
        return 0;
    }
    return std::clamp(double(positionMs) / double(totalMs), 0.0, 1.0);
}

qint64 RecordingPlayer::totalMs() const
{
    // The length reported by the audio wins once it is at least 1 ms. Until then the recording's
    // own duration, in seconds, is used: 95 becomes 95 000 ms.
    return m_reportedTotal >= 1 ? m_reportedTotal : m_recording.duration * 1000;
}

// Brings the widgets in line with m_loading, m_playing, m_position and the total. It changes none
// of these, so code that alters one has to call it afterwards.
void RecordingPlayer::showState()
{
    m_buttonStack->setCurrentIndex(m_loading ? 1 : 0);
    m_button->setIcon(AppIcons::icon(m_playing ? AppIcons::pause : AppIcons::playArrow, Qt::white, playerButtonIcon));
    m_button->setProperty("playing", m_playing);
    // Half of the 38 pixel side gives a radius of 19, which turns the square button into a circle.
    m_button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: %2px; }")
            .arg(AppColors::brand().name())
            .arg(playerButton / 2));
    m_spinner->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
            .arg(AppColors::brand().name())
            .arg(playerSpinner / 2));
    static_cast<FillBar *>(m_progress)->set(progressOf(m_position, totalMs()), AppColors::brand());
    m_positionLabel->setText(fmt(m_position));
    m_totalLabel->setText(fmt(totalMs()));
}

// One press does one of three things: pauses audio that is playing, resumes audio already loaded,
// or fetches the bytes and starts them. The playing test comes first, because m_loaded is also
// true during playback.
QCoro::Task<> RecordingPlayer::toggle()
{
    if (m_playing) {
        m_audio->pause();
        m_playing = false;
        showState();
        co_return;
    }
    if (m_loaded) {
        m_audio->resume();
        m_playing = true;
        showState();
        co_return;
    }
    // Set before the first suspension, so the click handler already refuses further presses while
    // the fetch runs.
    m_loading = true;
    showState();
    // The player can be deleted while the coroutine waits, for example when the section rebuilds
    // its list. What the rest needs is copied into locals, and self tells whether members may
    // still be touched.
    const QPointer<RecordingPlayer> self(this);
    const QString failure = AppLocalizations::current().recordingPlayFailed();
    const auto repository = widgetRef().read(callRecordingsRepositoryProvider);
    const QString id = m_recording.id;
    bool ok = true;
    try {
        const QByteArray bytes = co_await repository->fetchAudio(id);
        // m_audio is a child of this player, so it must not be used once the player is gone.
        if (!self) {
            co_return;
        }
        co_await m_audio->play(bytes);
    } catch (...) {
        // A failed fetch and a failed start both end here. The message is shown further down,
        // after the check that the player still exists.
        ok = false;
    }
    // Needed again, as the player may also have gone while play was awaited or before the fetch
    // threw.
    if (!self) {
        co_return;
    }
    m_loading = false;
    if (ok) {
        // Set only after success, so a press after a failure takes the fetch path again.
        m_loaded = true;
        m_playing = true;
    } else {
        SnackBar::show(window(), failure);
    }
    showState();
}

void RecordingPlayer::playbackFailed()
{
    // The player could not decode or start the audio: the next press fetches it again.
    const bool wasLoaded = m_loaded;
    m_loaded = false;
    m_playing = false;
    m_loading = false;
    m_position = 0;
    showState();
    if (wasLoaded) {
        SnackBar::show(window(), AppLocalizations::current().recordingPlayFailed());
    }
}

void RecordingPlayer::refresh(kit::WidgetRef &ref)
{
    const auto analysis = ref.watch(recordingAnalysisProvider(m_recording.id));
    std::optional<RecordingAnalysis> shown;
    // A value that is being reloaded or that comes with an error counts as no analysis.
    if (analysis.hasValue() && !analysis.hasError() && !analysis.isLoading()) {
        shown = analysis.value();
    }
    // An analysis is read once per player: only its arrival (or its absence) changes what is shown.
    if (m_shownAnalysis && *m_shownAnalysis == shown.has_value()) {
        return;
    }
    m_shownAnalysis = shown.has_value();
    showAnalysis(shown);
}

// Clears the previous pill and analysis, then builds the parts for which there is data: sentiment
// pill, summary, transcript and scorecard. Without an analysis it stops after the clearing, which
// leaves just the player row.
void RecordingPlayer::showAnalysis(const std::optional<RecordingAnalysis> &analysis)
{
    const auto &l10n = AppLocalizations::current();
    // The transcript button and box are children of m_analysis and go with it, so their pointers
    // are cleared too.
    delete m_analysis;
    m_analysis = nullptr;
    m_transcriptToggle = nullptr;
    m_transcript = nullptr;
    // The pill sits in the title row, outside m_analysis, and has to be removed separately. Only
    // direct children are listed, since deleting a widget deletes what is inside it and a nested
    // one would be deleted twice.
    qDeleteAll(m_pillBox->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    if (!analysis) {
        return;
    }
    if (analysis->sentiment) {
        QLabel *pill = sentimentPill(*analysis->sentiment, m_pillBox);
        pill->setObjectName(QStringLiteral("sentimentPill"));
        m_pillBox->layout()->addWidget(pill);
    }
    m_analysis = new QWidget(this);
    auto *column = new QVBoxLayout(m_analysis);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (analysis->sentiment && analysis->sentiment->summary) {
        auto *summary = recordingText(*analysis->sentiment->summary, m_analysis, 11.5);
        summary->setObjectName(QStringLiteral("recordingSummary"));
        summary->setWordWrap(true);
        // Two lines at most; the full text stays in the tooltip.
        summary->setMaximumHeight(2 * summary->fontMetrics().lineSpacing() + 2);
        summary->setToolTip(*analysis->sentiment->summary);
        column->addWidget(summary);
    }
    if (analysis->hasTranscript()) {
        m_transcriptToggle = new QPushButton(m_analysis);
        m_transcriptToggle->setObjectName(QStringLiteral("transcriptToggle"));
        m_transcriptToggle->setProperty("tvRole", QStringLiteral("textButton"));
        m_transcriptToggle->setCursor(Qt::PointingHandCursor);
        column->addWidget(m_transcriptToggle, 0, Qt::AlignLeft);
        auto *box = new QFrame(m_analysis);
        box->setObjectName(QStringLiteral("transcript"));
        box->setStyleSheet(QStringLiteral("QFrame#transcript { background: %1; border-radius: 8px; }")
                .arg(AppColors::surfaceSunken().name()));
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(10, 8, 10, 8);
        auto *text = recordingText(analysis->transcript.value_or(QString()), box, 11.5, QStringLiteral("plain"));
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        boxLayout->addWidget(text);
        column->addWidget(box);
        m_transcript = box;
        // Sets the button's text and icon and the visibility of the box from m_transcriptOpen.
        // That flag belongs to the player, so an open transcript stays open when the analysis is
        // built again.
        const auto showFold = [this] {
            const auto &texts = AppLocalizations::current();
            m_transcriptToggle->setText(m_transcriptOpen ? texts.recordingHideTranscript() : texts.recordingShowTranscript());
            m_transcriptToggle->setIcon(
                AppIcons::icon(m_transcriptOpen ? AppIcons::unfoldLess : AppIcons::notes, AppColors::brand(), 14));
            m_transcript->setVisible(m_transcriptOpen);
        };
        // The connection ends when the button is deleted, so the handler does not run with the
        // cleared pointers.
        connect(m_transcriptToggle, &QPushButton::clicked, this, [this, showFold] {
            m_transcriptOpen = !m_transcriptOpen;
            showFold();
        });
        showFold();
    }
    if (analysis->hasQa()) {
        // The scorecard is not a consumer itself; it gets the container to read the repository
        // when its button is pressed. The container has to outlive the card.
        column->addWidget(new QaScorecard(*analysis, m_recording.callId, &widgetRef().container(), m_analysis));
    }
    (void)l10n;
    m_analysisBox->addWidget(m_analysis);
}

void RecordingPlayer::paintEvent(QPaintEvent *)
{
    if (!m_divider) {
        return;
    }
    QPainter p(this);
    // The divider is painted on the bottom pixel row, which lies in the layout's lower margin of
    // 12. The colour is read at each paint, so it needs no rebuild.
    p.fillRect(QRect(0, height() - 1, width(), 1), AppColors::border());
}

// Builds the whole card once from the analysis and adds a part only when its data is present. The
// analysis is not kept: what the button needs later is the call id, the container and the value
// captured by its handler.
QaScorecard::QaScorecard(
    const RecordingAnalysis &analysis, QString callId, kit::ProviderContainer *container, QWidget *parent)
    : QFrame(parent), m_callId(std::move(callId)), m_container(container)
{
    setObjectName(QStringLiteral("qaScorecard"));
    setStyleSheet(QStringLiteral("QFrame#qaScorecard { background: %1; border-radius: 10px; }")
            .arg(AppColors::surfaceSunken().name()));
    const auto &l10n = AppLocalizations::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);

    auto *title = iconLine(AppIcons::insights, AppColors::brand(), l10n.qaTitle(), 12.5, this);
    // The last label is the text, as iconLine creates the icon first. The title changes from the
    // muted role to the plain one.
    title->findChildren<QLabel *>().last()->setProperty("tvRole", QStringLiteral("plain"));
    column->addWidget(title);

    if (analysis.qaScore) {
        // The clamped score drives the text, the colour and the bar, so they agree: a stored 12
        // shows as "10/10", green and full.
        const int score = clampScore(*analysis.qaScore);
        const QColor colour = scoreColor(score);
        auto *score_ = new QWidget(this);
        score_->setObjectName(QStringLiteral("scoreBar"));
        auto *scoreColumn = new QVBoxLayout(score_);
        scoreColumn->setContentsMargins(0, 0, 0, 0);
        scoreColumn->setSpacing(4);
        auto *scoreRow = new QHBoxLayout();
        scoreRow->addWidget(recordingText(l10n.qaAgentScore(), score_, 11.5), 1);
        auto *value = recordingText(QString::number(score) + QStringLiteral("/10"), score_, 11.5);
        value->setObjectName(QStringLiteral("scoreValue"));
        QFont bold = value->font();
        bold.setWeight(QFont::Bold);
        value->setFont(bold);
        value->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
        value->setProperty("scoreColour", colour.name());
        scoreRow->addWidget(value);
        scoreColumn->addLayout(scoreRow);
        auto *bar = new FillBar(scoreBarHeight, true, score_);
        bar->setObjectName(QStringLiteral("scoreFill"));
        // Dividing by 10.0 keeps the fraction: 7 gives 0.7, where whole-number division would give
        // 0.
        bar->set(score / 10.0, colour);
        bar->setProperty("fraction", score / 10.0);
        scoreColumn->addWidget(bar);
        column->addWidget(score_);
    }
    if (analysis.customerSatisfaction) {
        auto *line = new QWidget(this);
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addWidget(recordingText(l10n.qaSatisfaction(), line, 11.5));
        const auto [label, colour] = satisfaction(l10n, *analysis.customerSatisfaction);
        QLabel *pill = recordingPill(label, colour, line);
        pill->setObjectName(QStringLiteral("satisfactionPill"));
        row->addWidget(pill);
        row->addStretch(1);
        column->addWidget(line);
    }
    if (!analysis.keyTopics.isEmpty()) {
        auto *topics = new QWidget(this);
        topics->setObjectName(QStringLiteral("topics"));
        auto *flow = new FlowLayout(topics, 5);
        flow->setContentsMargins(0, 0, 0, 0);
        // mid returns the whole list when it is shorter than the limit, so no length check is
        // needed.
        for (const QString &topic : analysis.keyTopics.mid(0, maxTopics)) {
            auto *chip = recordingText(topic, topics, 10.5);
            chip->setObjectName(QStringLiteral("topicChip"));
            chip->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 6px; "
                                               "padding: 2px 7px; }")
                    .arg(AppColors::surface().name(), AppColors::border().name()));
            flow->addWidget(chip);
        }
        column->addWidget(topics);
    }
    if (!analysis.actionItems.isEmpty()) {
        column->addWidget(scorecardHeading(l10n.qaActions(), this));
        for (const QString &item : analysis.actionItems.mid(0, maxActionItems)) {
            QWidget *line = iconLine(AppIcons::chevronRight, AppColors::textMuted(), item, 11.5, this);
            line->setObjectName(QStringLiteral("actionItem"));
            column->addWidget(line);
        }
    }
    if (!analysis.agentRecommendations.isEmpty()) {
        column->addWidget(scorecardHeading(l10n.qaCoaching(), this));
        for (const QString &tip : analysis.agentRecommendations.mid(0, maxTips)) {
            QWidget *line = iconLine(AppIcons::lightbulb, scoreAmber, tip, 11.5, this);
            line->setObjectName(QStringLiteral("coachTip"));
            column->addWidget(line);
        }
    }
    if (!analysis.customerHandlingTips.isEmpty()) {
        column->addWidget(scorecardHeading(l10n.qaHandling(), this));
        for (const QString &tip : analysis.customerHandlingTips.mid(0, maxTips)) {
            QWidget *line = iconLine(AppIcons::lightbulb, AppColors::brand(), tip, 11.5, this);
            line->setObjectName(QStringLiteral("handlingTip"));
            column->addWidget(line);
        }
    }
    // The box appears only when the outcome maps to a known disposition.
    if (const auto suggestion = suggested(l10n, analysis.callOutcome)) {
        auto *box = new QFrame(this);
        box->setObjectName(QStringLiteral("suggestion"));
        box->setStyleSheet(QStringLiteral("QFrame#suggestion { background: %1; border-radius: 8px; }")
                .arg(AppColors::brandSoft().name()));
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(10, 6, 6, 6);
        row->setSpacing(8);
        auto *icon = new QLabel(AppIcons::glyph(suggestion->icon), box);
        icon->setFont(AppIcons::font(16));
        icon->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::brand().name()));
        row->addWidget(icon);
        auto *text = recordingText(l10n.qaSuggested() + suggestion->label, box, 11.5, QStringLiteral("plain"));
        text->setObjectName(QStringLiteral("suggestionText"));
        text->setWordWrap(true);
        row->addWidget(text, 1);
        auto *apply = new QPushButton(l10n.qaApply(), box);
        apply->setObjectName(QStringLiteral("applyDisposition"));
        apply->setProperty("tvRole", QStringLiteral("textButton"));
        apply->setCursor(Qt::PointingHandCursor);
        // The handler captures the value to be stored and not the translated label shown beside
        // it.
        const QString value = suggestion->value;
        // this-> is required, because the local button named apply hides the method of that name.
        connect(apply, &QPushButton::clicked, this, [this, value] { kit::fireAndForget(this->apply(value)); });
        row->addWidget(apply);
        column->addWidget(box);
    }
}

// Pairs an outcome with the value to send, a translated label and an icon. The value is the same
// in every language, so changing its wording changes what is sent to the repository. The match is
// exact, and an absent or unknown outcome gives no suggestion.
std::optional<QaScorecard::Suggestion> QaScorecard::suggested(
    const AppLocalizations &l10n, const std::optional<QString> &outcome)
{
    if (!outcome) {
        return std::nullopt;
    }
    if (*outcome == u"resolved") {
        return Suggestion {QStringLiteral("Resuelto"), l10n.qaResolved(), AppIcons::checkCircle};
    }
    if (*outcome == u"escalated") {
        return Suggestion {QStringLiteral("Escalado"), l10n.qaEscalated(), AppIcons::trendingUp};
    }
    if (*outcome == u"followup_needed") {
        return Suggestion {QStringLiteral("Requiere seguimiento"), l10n.qaFollowUp(), AppIcons::eventRepeat};
    }
    return std::nullopt;
}

int QaScorecard::clampScore(qint64 score)
{
    // Clamped as a 64-bit number before the conversion to int, so a huge value becomes 10 and
    // cannot wrap: 14 gives 10 and -3 gives 0.
    return int(std::clamp<qint64>(score, 0, 10));
}

// Expects a score already limited to 0 to 10: 0 to 4 is red, 5 to 7 amber, 8 to 10 green.
QColor QaScorecard::scoreColor(int clamped)
{
    if (clamped < 5) {
        return scoreRed;
    }
    if (clamped < 8) {
        return scoreAmber;
    }
    return scoreGreen;
}

std::pair<QString, QColor> QaScorecard::satisfaction(const AppLocalizations &l10n, const QString &text)
{
    // Letter case is ignored, so "Satisfied" matches too. Any other text, known or not, is shown
    // as neutral.
    const QString lower = text.toLower();
    if (lower == u"satisfied") {
        return {l10n.qaSatisfied(), scoreGreen};
    }
    if (lower == u"dissatisfied") {
        return {l10n.qaDissatisfied(), scoreRed};
    }
    return {l10n.sentimentNeutral(), AppColors::textMuted()};
}

// Takes the value by copy, as the coroutine's own copy has to last across the wait, whatever
// happens to the button's handler.
QCoro::Task<> QaScorecard::apply(QString value)
{
    const QPointer<QaScorecard> self(this);
    // The window, the texts and the call id are fetched before the wait, because the card may be
    // gone after it.
    const QPointer<QWidget> host = window();
    const auto &l10n = AppLocalizations::current();
    const QString done = l10n.qaApplied(value);
    const QString failed = l10n.qaApplyFailed();
    const auto repository = m_container->read(wrapUpRepositoryProvider);
    const QString callId = m_callId;
    bool ok = true;
    try {
        co_await repository->applyDisposition(callId, value);
    } catch (...) {
        ok = false;
    }
    // If the card or its window has gone, the outcome is not reported; the request already made is
    // not taken back.
    if (!self || !host) {
        co_return;
    }
    SnackBar::show(host, ok ? done : failed);
}

} // namespace tervanis
