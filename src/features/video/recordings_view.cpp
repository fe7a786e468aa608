/*
 * Lists recordings in two places: a section for one room and a full screen with totals and a
 * search. Both watch providers in refresh(), turn the recordings into keys and rebuild their tiles
 * only when those keys differ from the ones on show. Each tile acts on its own copy of a
 * recording, and its download and summary run as coroutines that can outlast it, because a rebuild
 * deletes the old tiles. The reload buttons only invalidate providers; the new data arrives
 * through refresh(). The search text also travels through a provider, so typing takes the same
 * path as new data.
 */
#include "features/video/recordings_view.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "data/providers/messaging_providers.h"
#include "data/providers/repository_providers.h"
#include "domain/contracts/repositories.h"
#include "domain/entities/session.h"
#include "features/video/recording_player_screen.h"
#include "features/video/video_text.h"
#include "kit/async/fire_and_forget.h"
#include "services/session/auth_controller.h"
#include "shared/async_view.h"
#include "shared/media/media_download.h"
#include "shared/plain_label.h"
#include "shared/progress_ring.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

const kit::StateProvider<QString> videoRecordingQueryProvider {
    "videoRecordingQueryProvider", [](kit::Ref &) { return QString(); }, true};

namespace {

const QString kManageVideo = QStringLiteral("videoconference:manage");

QLabel *recordingText(const QString &text, qreal pixels, int weight, const QColor &colour)
{
    auto *label = plainLabel(text);
    label->setFont(videoFont(pixels, weight));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(colour.name()));
    return label;
}

// Two recordings with equal keys are treated as the same tile, so a field that a tile shows or
// uses must be part of the key, or a change to it would not reach the screen. The separator keeps
// neighbouring fields apart: without it "ab" followed by "c" would equal "a" followed by "bc".
QString recordingKey(const VideoRecording &r)
{
    return QStringList {r.id, r.status, r.startedAt, QString::number(r.durationSeconds), QString::number(r.sizeBytes),
        r.fileName, r.roomName}
        .join(QChar(0x1f));
}

void showSummaryDialog(QWidget *parent, const QString &text)
{
    const AppLocalizations l10n = AppLocalizations::current();
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("summaryDialog"));
    // open() returns at once and nobody keeps the pointer, so the dialog deletes itself when
    // closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(l10n.videoSummaryTitle());
    auto *column = new QVBoxLayout(dialog);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(videoGlyph(VideoIcon::sparkle, AppColors::brand(), 18));
    titleRow->addWidget(recordingText(l10n.videoSummaryTitle(), 15, 600, AppColors::text()), 1);
    column->addLayout(titleRow);
    auto *body = new QPlainTextEdit(text);
    body->setReadOnly(true);
    body->setFixedWidth(460);
    column->addWidget(body);
    auto *buttons = new QDialogButtonBox;
    // The reject role makes this button emit rejected, which is connected below to close the
    // dialog.
    buttons->addButton(l10n.videoClose(), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    dialog->open();
}

} // namespace

// The state of the recording decides the right-hand side once, at construction: a label while it
// is being recorded, after a failure or during processing, and otherwise the play, summary and
// download buttons. A change of state needs a new tile, which the owning list builds because the
// status is part of the key.
RecordingTile::RecordingTile(const VideoRecording &recording, bool showRoom, QWidget *parent)
    : QFrame(parent)
    , kit::Consumer(this)
    , m_recording(recording)
    , m_title(nullptr)
    , m_detail(nullptr)
    , m_trailing(nullptr)
{
    const AppLocalizations l10n = AppLocalizations::current();
    setObjectName(QStringLiteral("recordingTile"));
    setStyleSheet(QStringLiteral("QFrame#recordingTile { background: %1; border: 1px solid %2; border-radius: 10px; }")
                      .arg(AppColors::surface().name(), AppColors::border().name()));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 8, 8);
    char16_t icon = VideoIcon::film;
    QColor colour = AppColors::brand();
    if (recording.isRecording()) {
        icon = VideoIcon::recordDot;
        colour = AppColors::danger();
    } else if (recording.isFailed()) {
        colour = AppColors::textMuted();
    }
    row->addWidget(videoGlyph(icon, colour, 20));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_title = recordingText(videoRecordingTitle(recording, l10n), 13, 600, AppColors::text());
    // The title's own width is ignored, so a long one is cut off instead of widening the whole
    // list.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_detail = recordingText(videoRecordingDetail(recording, showRoom), 11, 400, AppColors::textMuted());
    m_detail->setVisible(!m_detail->text().isEmpty());
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);
    m_trailing = recordingText(QString(), 12, 500, AppColors::textMuted());
    if (recording.isRecording()) {
        m_trailing = recordingText(l10n.videoRecordingNow(), 12, 500, AppColors::danger());
        row->addWidget(m_trailing);
    } else if (recording.isFailed()) {
        row->addWidget(videoGlyph(VideoIcon::error, AppColors::danger(), 16));
        m_trailing = recordingText(l10n.videoFailed(), 12, 500, AppColors::danger());
        row->addWidget(m_trailing);
    } else if (recording.isProcessing()) {
        m_trailing = recordingText(l10n.videoProcessing(), 12, 500, AppColors::textMuted());
        row->addWidget(m_trailing);
    } else {
        // Only this branch creates the buttons and rings, so a null m_play marks a tile without
        // actions, which is what sync() tests.
        m_play = videoIconButton(VideoIcon::play, AppColors::brand(), 20, l10n.videoPlay());
        m_play->setObjectName(QStringLiteral("play"));
        m_summary = videoIconButton(VideoIcon::sparkle, AppColors::brand(), 18, l10n.videoAiSummary());
        m_summary->setObjectName(QStringLiteral("summary"));
        m_download = videoIconButton(VideoIcon::download, AppColors::textMuted(), 18, l10n.videoDownload());
        m_download->setObjectName(QStringLiteral("download"));
        // Each ring sits next to the button it stands in for; sync() shows one of the two.
        m_summaryRing = new ProgressRing(16);
        m_downloadRing = new ProgressRing(16);
        row->addWidget(m_play);
        row->addWidget(m_summary);
        row->addWidget(m_summaryRing);
        row->addWidget(m_download);
        row->addWidget(m_downloadRing);
        connect(m_play, &QToolButton::clicked, this, &RecordingTile::play);
        connect(m_summary, &QToolButton::clicked, this, &RecordingTile::summarize);
        connect(m_download, &QToolButton::clicked, this, &RecordingTile::download);
    }
    // refresh() reaches the buttons through sync(), so watching starts after they have been built.
    startWatching();
}

QString RecordingTile::title() const
{
    return m_title->text();
}

QString RecordingTile::detail() const
{
    return m_detail->text();
}

QString RecordingTile::trailingText() const
{
    return m_trailing ? m_trailing->text() : QString();
}

void RecordingTile::refresh(kit::WidgetRef &ref)
{
    // The session is watched and not just read, so the summary button follows a change in the
    // user's rights while the tile is on show.
    m_manager = SessionRbac::can(ref.watch(sessionProvider), kManageVideo);
    sync();
}

// Brings buttons and rings in line with the flags, and must be called after each change to them. A
// user without the managing right sees neither the summary button nor its ring, while the download
// is there for everyone.
void RecordingTile::sync()
{
    if (!m_play) {
        return;
    }
    m_summary->setVisible(m_manager && !m_summarizing);
    m_summaryRing->setVisible(m_manager && m_summarizing);
    m_download->setVisible(!m_downloading);
    m_downloadRing->setVisible(m_downloading);
}

void RecordingTile::play()
{
    openRecordingPlayer(this, m_recording);
}

void RecordingTile::download()
{
    // A second click is ignored while a download runs. The coroutine runs up to its first wait
    // before returning here, so the flag is already set when the next click can arrive.
    if (!m_downloading) {
        kit::fireAndForget(runDownload());
    }
}

void RecordingTile::summarize()
{
    if (!m_summarizing) {
        kit::fireAndForget(runSummary());
    }
}

// Fetches the whole recording into memory, asks where to save it and writes it there. The outcome
// is collected in one notice, shown at the end whether the work succeeded or threw.
QCoro::Task<> RecordingTile::runDownload()
{
    QPointer<RecordingTile> self(this);
    // The closing notice is shown on the window, because a refresh of the list may delete this
    // tile during the download. The window can go too, hence the guarded pointer.
    QPointer<QWidget> host = window();
    const AppLocalizations l10n = AppLocalizations::current();
    const std::shared_ptr<VideoRepository> repository = widgetRef().read(videoRepositoryProvider);
    m_downloading = true;
    sync();
    showVideoNotice(this, l10n.videoDownloading());
    QString notice;
    try {
        const QByteArray bytes = co_await repository->downloadRecording(m_recording.id);
        // A recording without a file name gets one from its id: the id 42 suggests
        // "grabacion-42.mp4".
        const QString suggested = m_recording.fileName.isEmpty()
            ? QStringLiteral("grabacion-%1.mp4").arg(m_recording.id)
            : m_recording.fileName;
        // The name comes from the server: it only ever names a file, never a folder.
        const QString caption = l10n.videoSaveRecording();
        const QString fileName = plainFileName(suggested);
        const std::optional<QString> path = co_await askSavePath(caption, fileName);
        // Cancelling the save dialog gives no path. The notice then stays empty and nothing is
        // shown.
        if (path) {
            QSaveFile file(*path);
            // QSaveFile writes to a temporary file and puts it in place only on commit(), so a
            // failed or short write leaves an existing file at that path as it was. The order
            // matters: commit() is reached only after every byte was accepted.
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
                throw std::runtime_error("write failed");
            }
            notice = l10n.videoSavedTo() + *path;
        }
    } catch (...) {
        notice = l10n.videoDownloadFailed();
    }
    if (host && !notice.isEmpty()) {
        showVideoNotice(host, notice);
    }
    // The flag and the buttons belong to the tile, so they are reset only if it still exists. This
    // runs after success, cancelling and failure alike, so the download button comes back each
    // time.
    if (self) {
        m_downloading = false;
        sync();
    }
}

// Asks for a summary and shows it in a dialog, or a notice when there is none yet or the request
// failed. Here every result is tied to the tile, so nothing is shown if it has gone in the
// meantime.
QCoro::Task<> RecordingTile::runSummary()
{
    QPointer<RecordingTile> self(this);
    const AppLocalizations l10n = AppLocalizations::current();
    const std::shared_ptr<VideoRepository> repository = widgetRef().read(videoRepositoryProvider);
    m_summarizing = true;
    sync();
    try {
        const QString text = co_await repository->summarizeRecording(m_recording.id);
        // The dialog and notices below need the tile and its window, so this check must stay
        // directly after the wait.
        if (!self) {
            co_return;
        }
        // A summary of nothing but white space counts as not ready, so no blank dialog opens.
        if (!text.trimmed().isEmpty()) {
            showSummaryDialog(window(), text);
        } else {
            showVideoNotice(this, l10n.videoSummaryPending());
        }
    } catch (...) {
        if (self) {
            showVideoNotice(this, l10n.videoSummaryFailed());
        }
    }
    if (self) {
        m_summarizing = false;
        sync();
    }
}

VideoRecordingsSection::VideoRecordingsSection(QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_loading(new ProgressRing(18))
    , m_empty(plainLabel())
    , m_list(new QVBoxLayout)
{
    const AppLocalizations l10n = AppLocalizations::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *header = new QHBoxLayout;
    header->addWidget(videoGlyph(VideoIcon::film, AppColors::brand(), 18));
    header->addWidget(recordingText(l10n.videoRecordings(), 13, 600, AppColors::text()), 1);
    auto *reload = videoIconButton(VideoIcon::refresh, AppColors::textMuted(), 16, l10n.videoRefresh());
    reload->setObjectName(QStringLiteral("refreshRecordings"));
    connect(reload, &QToolButton::clicked, this, [this] {
        // The provider is chosen by room id, so before a room is set there is nothing to reload.
        if (!m_roomId.isEmpty()) {
            widgetRef().invalidate(videoRecordingsProvider(m_roomId));
        }
    });
    header->addWidget(reload);
    column->addLayout(header);
    column->addWidget(m_loading, 0, Qt::AlignHCenter);
    m_empty->setText(l10n.videoNoRoomRecordings());
    m_empty->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::textMuted().name()));
    column->addWidget(m_empty);
    m_list->setSpacing(6);
    column->addLayout(m_list);
    startWatching();
}

// Moves the section to another room. The same id again changes nothing, so callers can repeat it
// without a rebuild.
void VideoRecordingsSection::setRoomId(const QString &roomId)
{
    if (roomId != m_roomId) {
        m_roomId = roomId;
        // The remembered recordings belong to the old room and would otherwise be shown until the
        // new ones arrive.
        m_last.clear();
        // This list can match no real one: a real key joins seven fields and so holds six
        // separators, and an empty result has no keys at all. The next refresh() with a room
        // therefore clears the old tiles, even if the new room has no recordings.
        m_shownKeys = QStringList {QStringLiteral("\x1f")};
        widgetRef().scheduleRefresh();
    }
}

QString VideoRecordingsSection::emptyText() const
{
    // isVisibleTo() asks whether the label would show if the section did, so the answer does not
    // depend on the section being on screen.
    return m_empty->isVisibleTo(this) ? m_empty->text() : QString();
}

void VideoRecordingsSection::refresh(kit::WidgetRef &ref)
{
    if (m_roomId.isEmpty()) {
        return;
    }
    const auto recordings = ref.watch(videoRecordingsProvider(m_roomId));
    // Only a good result replaces the remembered list. During a reload or after an error the last
    // known recordings stay in view.
    if (recordings.hasValue() && !recordings.hasError()) {
        m_last = recordings.value();
    }
    const bool known = !m_last.isEmpty();
    // The ring appears only when there is nothing to show yet; a reload over existing tiles stays
    // quiet.
    m_loading->setVisible(recordings.isLoading() && !known);
    m_empty->setVisible(!known && !(recordings.isLoading()));
    QStringList keys;
    for (const VideoRecording &recording : m_last) {
        keys << recordingKey(recording);
    }
    // Rebuilding would delete tiles with a download or summary under way and lose their progress
    // rings, so an unchanged list is left alone.
    if (keys == m_shownKeys) {
        return;
    }
    m_shownKeys = keys;
    // Deleting a widget also takes it out of its layout, so m_list needs no clean-up of its own.
    qDeleteAll(m_tiles);
    m_tiles.clear();
    for (const VideoRecording &recording : m_last) {
        // The room name is left out here because the whole section is about one room; the full
        // screen passes true.
        auto *tile = new RecordingTile(recording, false);
        m_list->addWidget(tile);
        m_tiles.append(tile);
    }
}

VideoStatsCard::VideoStatsCard(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("statsCard"));
    setStyleSheet(QStringLiteral("QFrame#statsCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                      .arg(AppColors::surface().name(), AppColors::border().name()));
    new QHBoxLayout(this);
}

// Replaces all the cells on each call, so the caller passes the complete set and not only the
// values that changed.
void VideoStatsCard::setCells(const QList<Cell> &cells)
{
    qDeleteAll(m_cells);
    m_cells.clear();
    for (const Cell &cell : cells) {
        auto *box = new QWidget;
        // The value is also kept as a property, so that values() can read it back without
        // searching for the label inside the box.
        box->setProperty("value", cell.value);
        auto *column = new QVBoxLayout(box);
        column->setAlignment(Qt::AlignHCenter);
        column->addWidget(videoGlyph(cell.icon, AppColors::brand(), 20), 0, Qt::AlignHCenter);
        column->addWidget(recordingText(cell.value, 20, 700, AppColors::text()), 0, Qt::AlignHCenter);
        column->addWidget(recordingText(cell.label, 11, 400, AppColors::textMuted()), 0, Qt::AlignHCenter);
        // The cast holds because the constructor installs a QHBoxLayout; another kind of layout
        // there would break it.
        static_cast<QHBoxLayout *>(layout())->addWidget(box, 1);
        m_cells.append(box);
    }
}

QStringList VideoStatsCard::values() const
{
    QStringList values;
    for (QWidget *cell : m_cells) {
        values << cell->property("value").toString();
    }
    return values;
}

RecordingsScreen::RecordingsScreen(QWidget *parent)
    : VideoPage(AppLocalizations::current().videoRecordings(), false, parent)
    , kit::Consumer(this)
    , m_async(new AsyncView(nullptr))
    , m_stats(new VideoStatsCard)
    , m_search(new QLineEdit)
    , m_clear(nullptr)
    , m_empty(plainLabel())
    , m_list(new QVBoxLayout)
{
    setObjectName(QStringLiteral("RecordingsScreen"));
    const AppLocalizations l10n = AppLocalizations::current();
    auto *reload = videoIconButton(VideoIcon::refresh, AppColors::textMuted(), 18, l10n.videoRefresh());
    reload->setObjectName(QStringLiteral("refresh"));
    // The list and the totals come from separate providers, so both are invalidated to keep them
    // in step.
    connect(reload, &QToolButton::clicked, this, [this] {
        widgetRef().invalidate(allRecordingsProvider);
        widgetRef().invalidate(recordingsStatsProvider);
    });
    actions()->addWidget(reload);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(10);
    column->addWidget(m_stats);
    m_search->setObjectName(QStringLiteral("recordingSearch"));
    m_search->setPlaceholderText(l10n.videoSearchRecording());
    m_search->addAction(AppIcons::icon(AppIcons::search, AppColors::textMuted(), 16), QLineEdit::LeadingPosition);
    m_clear = videoIconButton(VideoIcon::close, AppColors::textMuted(), 16, l10n.videoCancel());
    m_clear->setObjectName(QStringLiteral("clearSearch"));
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_clear);
    column->addLayout(searchRow);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        widgetRef().set(videoRecordingQueryProvider, text);
    });
    // Clearing the field emits textChanged, which also empties the query provider; refresh() then
    // hides this button and shows the full list.
    connect(m_clear, &QToolButton::clicked, this, [this] { m_search->clear(); });
    m_empty->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::textMuted().name()));
    column->addWidget(m_empty);
    m_list->setSpacing(6);
    column->addLayout(m_list);
    column->addStretch(1);
    setScrollingBody(m_async, content);
    // The error state reflects the list alone, so trying again reloads only the list.
    m_async->setRetry([this] { widgetRef().invalidate(allRecordingsProvider); });
    startWatching();
}

QString RecordingsScreen::emptyText() const
{
    return m_empty->isVisibleTo(this) ? m_empty->text() : QString();
}

void RecordingsScreen::refresh(kit::WidgetRef &ref)
{
    const AppLocalizations l10n = AppLocalizations::current();
    const auto stats = ref.watch(recordingsStatsProvider);
    // The totals are independent of the list: until they have a value the card is hidden, and the
    // recordings are shown without it.
    m_stats->setVisible(stats.hasValue());
    if (stats.hasValue()) {
        const RecordingsStats &totals = stats.value();
        m_stats->setCells({{VideoIcon::film, QString::number(totals.count), l10n.videoRecordings()},
            {VideoIcon::clock, videoRecordingsTotalDuration(totals.totalDurationSeconds), l10n.videoTotalDuration()},
            {VideoIcon::storage, videoRecordingsStorage(totals.totalSizeBytes), l10n.videoStorage()}});
    }
    const QString query = ref.watch(videoRecordingQueryProvider);
    m_clear->setVisible(!query.isEmpty());
    const auto recordings = ref.watch(allRecordingsProvider);
    // Loading and error take over the page only when there is no earlier list. With one at hand
    // the code carries on and keeps showing it.
    if (recordings.isLoading() && !recordings.hasValue()) {
        m_async->setStatus(AsyncStatus::loadingState());
        return;
    }
    if (recordings.hasError() && !recordings.hasValue()) {
        m_async->setStatus(AsyncStatus::error(failureKindOf(recordings.error())));
        return;
    }
    m_async->setStatus(recordings.isLoading() ? AsyncStatus {true, true, std::nullopt} : AsyncStatus::data());
    const QList<VideoRecording> &all = recordings.value();
    // Filtering happens here on the list already loaded, so typing in the search field does not
    // fetch anything.
    const QList<VideoRecording> shown = filterVideoRecordings(all, query);
    m_empty->setVisible(shown.isEmpty());
    // An empty result has two meanings: no recordings exist at all, or none of them match the
    // search.
    m_empty->setText(all.isEmpty() ? l10n.videoNoRecordings() : l10n.videoNoRecordingMatches());
    QStringList keys;
    for (const VideoRecording &recording : shown) {
        keys << recordingKey(recording);
    }
    // A keystroke that leaves the same matches keeps the tiles, along with any download or summary
    // running in them.
    if (keys == m_shownKeys) {
        return;
    }
    m_shownKeys = keys;
    qDeleteAll(m_tiles);
    m_tiles.clear();
    for (const VideoRecording &recording : shown) {
        auto *tile = new RecordingTile(recording, true);
        m_list->addWidget(tile);
        m_tiles.append(tile);
    }
}

void openRecordingsScreen(QWidget *anchor)
{
    (new RecordingsScreen)->openOver(anchor);
}

} // namespace tervanis
