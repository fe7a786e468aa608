/*
 * Shows a recording by moving through three stacked pages: loading, failure and player. The
 * constructor starts load(), which downloads to a temporary file, creates the player only once the
 * file has content, and then opens it. A problem on the way ends in fail(), which keeps the first
 * reason and shows its message. Closing or destroying the page runs releaseAll(), which removes
 * the player and the file; since the download may still be running then, load() checks the page
 * again after waiting.
 */
#include "features/video/recording_player_screen.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_icons.h"
#include "data/providers/repository_providers.h"
#include "domain/contracts/repositories.h"
#include "features/video/mpv_video_view.h"
#include "features/video/video_text.h"
#include "kit/async/fire_and_forget.h"
#include "services/platform/private_temp_dir.h"
#include "shared/plain_label.h"
#include "shared/progress_ring.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QUuid>
#include <QVBoxLayout>

namespace tervanis {

namespace {

QLabel *playerText(const QString &text, qreal pixels)
{
    auto *label = plainLabel(text);
    label->setFont(videoFont(pixels));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return label;
}

} // namespace

RecordingPlayerScreen::RecordingPlayerScreen(const VideoRecording &recording, QWidget *parent)
    : VideoPage(videoRecordingTitle(recording, AppLocalizations::current()), true, parent)
    , kit::Consumer(this)
    , m_recording(recording)
    , m_pages(new QStackedWidget)
    , m_loadingText(playerText(AppLocalizations::current().videoLoadingRecording(), 14))
    , m_progress(playerText(QString(), 12))
    , m_failureText(playerText(QString(), 14))
    , m_failureBack(new QPushButton)
    , m_playerPage(new QWidget)
{
    setObjectName(QStringLiteral("RecordingPlayerScreen"));
    const AppLocalizations l10n = AppLocalizations::current();
    auto *loadingPage = new QWidget;
    auto *loadingColumn = new QVBoxLayout(loadingPage);
    loadingColumn->addStretch(1);
    auto *ring = new ProgressRing(28);
    ring->setColour(Qt::white);
    loadingColumn->addWidget(ring, 0, Qt::AlignHCenter);
    loadingColumn->addWidget(m_loadingText);
    m_progress->setObjectName(QStringLiteral("downloadProgress"));
    loadingColumn->addWidget(m_progress);
    loadingColumn->addStretch(1);

    auto *failurePage = new QWidget;
    auto *failureColumn = new QVBoxLayout(failurePage);
    failureColumn->addStretch(1);
    failureColumn->addWidget(videoGlyph(VideoIcon::error, QColor(0xFF, 0x61, 0x69), 40), 0, Qt::AlignHCenter);
    failureColumn->addWidget(m_failureText);
    m_failureBack->setObjectName(QStringLiteral("failureBack"));
    m_failureBack->setText(l10n.videoBack());
    m_failureBack->setIcon(AppIcons::icon(VideoIcon::back, Qt::white, 16));
    m_failureBack->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: 1px solid white;"
                                                " border-radius: 8px; padding: 6px 14px; }"));
    connect(m_failureBack, &QPushButton::clicked, this, &QWidget::close);
    failureColumn->addWidget(m_failureBack, 0, Qt::AlignHCenter);
    failureColumn->addStretch(1);

    // The player page stays empty until load() has a file to play and adds the player to this
    // layout.
    new QVBoxLayout(m_playerPage);
    m_playerPage->layout()->setContentsMargins(0, 0, 0, 0);
    // The order of these three calls fixes the page numbers used elsewhere: 0 is loading, 1 is
    // failure and 2 is the player.
    m_pages->addWidget(loadingPage);
    m_pages->addWidget(failurePage);
    m_pages->addWidget(m_playerPage);
    auto *column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_pages);
    // Closing releases the player and file without waiting for destruction. The destructor calls
    // releaseAll() again, and m_released makes the second call do nothing.
    connect(this, &VideoPage::closing, this, &RecordingPlayerScreen::releaseAll);
    startWatching();
    kit::fireAndForget(load());
}

RecordingPlayerScreen::~RecordingPlayerScreen()
{
    releaseAll();
}

// Gives the text of the page on show, and an empty string once the player page is up.
QString RecordingPlayerScreen::message() const
{
    if (m_pages->currentIndex() == 1) {
        return m_failureText->text();
    }
    return m_pages->currentIndex() == 0 ? m_loadingText->text() : QString();
}

QString RecordingPlayerScreen::progressText() const
{
    return m_progress->text();
}

QCoro::Task<> RecordingPlayerScreen::load()
{
    // The page can be destroyed while the download is awaited, so members may be used afterwards
    // only when this pointer is still set.
    QPointer<RecordingPlayerScreen> self(this);
    try {
        // A name of our own in the private folder: the recording id from the server never becomes part of a path.
        const QString folder = privateTempDir();
        if (folder.isEmpty()) {
            throw std::runtime_error("no private folder");
        }
        const QString path = QDir(folder).filePath(
            QStringLiteral("tervanis_rec_%1.mp4").arg(QUuid::createUuid().toString(QUuid::Id128)));
        const std::shared_ptr<VideoRepository> repository = widgetRef().read(videoRepositoryProvider);
        // Every argument is a named local: a temporary with a destructor inside a co_await expression is
        // destroyed twice by this compiler (here it freed the page's guard while the page still used it).
        std::function<void(qint64, qint64)> showProgress = [self](qint64 done, qint64 total) {
            // Progress may still be reported after the page has gone.
            if (!self) {
                return;
            }
            const QString megabytes = QString::number(double(done) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
            // With 5242880 of 10485760 bytes done this shows "50 % · 5.0 MB". When the total is
            // unknown, given as zero or less, only the megabytes appear, which also avoids a
            // division by zero.
            self->m_progress->setText(total > 0 ? QStringLiteral("%1 % · %2").arg(done * 100 / total).arg(megabytes)
                                                : megabytes);
        };
        const QString recordingId = m_recording.id;
        QCoro::Task<> download = repository->downloadRecordingToFile(recordingId, path, std::move(showProgress));
        co_await std::move(download);
        const QFileInfo info(path);
        // A download that ends without an error can still leave no file or an empty one, and that
        // gets a message of its own.
        if (!info.exists() || info.size() == 0) {
            if (info.exists()) {
                QFile::remove(path); // ours, written just now
            }
            if (self) {
                fail(QStringLiteral("empty"));
            }
            co_return;
        }
        // releaseAll() has already run in this case and did not know the path, since m_file is set
        // only below. The file therefore has to be removed here. The pointer is tested first
        // because m_released cannot be read on a destroyed page.
        if (!self || m_released) {
            QFile::remove(path);
            co_return;
        }
        // The path is stored before the failure check, so that releaseAll() deletes the file even
        // when fail() was called during the download.
        m_file = path;
        if (m_failure) {
            co_return;
        }
        m_loading = false;
        m_player = new MpvVideoView;
        // Connected before open(), which can emit failed before it returns.
        connect(m_player, &MpvVideoView::failed, this, [this] { fail(QStringLiteral("play")); });
        m_playerPage->layout()->addWidget(m_player);
        m_pages->setCurrentIndex(2);
        Q_EMIT stateChanged();
        // Opening comes last: if it fails at once, fail() switches to the failure page, and
        // nothing after it brings the player page back.
        m_player->open(m_file);
    } catch (...) {
        if (self) {
            fail(QStringLiteral("load"));
        }
    }
}

void RecordingPlayerScreen::fail(const QString &reason)
{
    // Only the first failure counts, and once the page is released there is nothing left to show
    // it on.
    if (m_failure || m_released) {
        return;
    }
    const AppLocalizations l10n = AppLocalizations::current();
    m_failure = reason;
    m_loading = false;
    // Any reason other than "empty" and "play" gets the general loading message.
    m_failureText->setText(reason == u"empty" ? l10n.videoEmptyRecording()
            : reason == u"play"               ? l10n.videoPlayFailed()
                                              : l10n.videoLoadFailed());
    m_pages->setCurrentIndex(1);
    if (m_player) {
        // The player is hidden, not deleted, because this call can come from a signal the player
        // is still in the middle of emitting.
        m_player->hide();
    }
    Q_EMIT stateChanged();
}

void RecordingPlayerScreen::releaseAll()
{
    if (m_released) {
        return;
    }
    m_released = true;
    // The player goes first, since its destructor shuts mpv down and so ends its use of the file,
    // which is then removed.
    delete m_player;
    m_player = nullptr;
    if (!m_file.isEmpty()) {
        QFile::remove(m_file);
    }
}

void openRecordingPlayer(QWidget *anchor, const VideoRecording &recording)
{
    (new RecordingPlayerScreen(recording))->openOver(anchor);
}

} // namespace tervanis
