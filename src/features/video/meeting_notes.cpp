/*
 * Keeps a meeting's shared notes in step with the server, switches its recording on and off, and
 * shows the notes in a side panel. Typing goes from the editor through edit(), which restarts a
 * delay timer; when that runs out, save() sends the text. Fetched text takes the opposite way,
 * through load() and textReplaced() into the editor. Two counters, m_edits and m_savedEdits,
 * decide whether a fetch may replace the text, and the running timer itself marks edits that still
 * wait for their save.
 */
#include "features/video/meeting_notes.h"

#include "core/i18n/app_localizations.h"
#include "data/providers/repository_providers.h"
#include "domain/contracts/repositories.h"
#include "features/video/meeting_panel_frame.h"
#include "features/video/video_widgets.h"
#include "kit/async/fire_and_forget.h"
#include "shared/plain_label.h"
#include "shared/progress_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

// Gives null once the container is gone; the callers check for that and end quietly.
std::shared_ptr<VideoRepository> meetingNotesRepository(const kit::WeakContainer &container)
{
    kit::ProviderContainer *live = container.get();
    return live ? live->read(videoRepositoryProvider) : nullptr;
}

// The last edits of a meeting that is going away: saved with nobody left to tell.
QCoro::Task<> saveLeftNotes(std::shared_ptr<VideoRepository> repository, QString roomId, QString text)
{
    // Touches nothing but its own parameters, which live in the coroutine frame, because the
    // MeetingNotes that started it is being destroyed.
    try {
        co_await repository->saveNotes(roomId, text);
    } catch (...) { }
}

} // namespace

// The recording flag is read from m_videoRoom, since the parameter has been moved from by then.
// That member must therefore stay declared before m_recording.
MeetingNotes::MeetingNotes(kit::WeakContainer container, VideoRoom videoRoom, bool isHost, QObject *parent)
    : QObject(parent)
    , m_container(container)
    , m_videoRoom(std::move(videoRoom))
    , m_isHost(isHost)
    , m_saveTimer(new QTimer(this))
    , m_recording(m_videoRoom.isRecording)
{
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(saveDelayMs);
    connect(m_saveTimer, &QTimer::timeout, this, [this] { kit::fireAndForget(save()); });
}

MeetingNotes::~MeetingNotes()
{
    // The timer is a child object, deleted only later by the QObject destructor, so it can still
    // be asked here. Running means there are edits not yet sent.
    if (m_saveTimer->isActive()) {
        if (const auto repository = meetingNotesRepository(m_container)) {
            kit::fireAndForget(saveLeftNotes(repository, m_videoRoom.id, m_text));
        }
    }
}

void MeetingNotes::setOpen(bool open)
{
    if (m_open == open) {
        return;
    }
    m_open = open;
    Q_EMIT changed();
    // Fetches on the first opening only. m_loaded is set after a failed fetch too, so opening
    // again doesn't retry; the panel's fetch button calls load() directly.
    if (m_open && !m_loaded && !m_loading) {
        kit::fireAndForget(load());
    }
}

bool MeetingNotes::savePending() const
{
    return m_saveTimer->isActive();
}

QCoro::Task<> MeetingNotes::load()
{
    if (m_loading) {
        co_return;
    }
    QPointer<MeetingNotes> self(this);
    // Set before the flush below, so a second load() during that wait is turned away.
    m_loading = true;
    // Edits waiting for their save go out first, so fetching never throws them away.
    if (savePending()) {
        co_await flush();
        if (!self) {
            co_return;
        }
    }
    const auto repository = meetingNotesRepository(m_container);
    if (!repository) {
        // Nothing was tried, so the flag is released and a later call can start over.
        m_loading = false;
        co_return;
    }
    std::optional<QString> loaded;
    try {
        loaded = co_await repository->notes(m_videoRoom.id);
    } catch (...) { }
    if (!self) {
        co_return;
    }
    m_loading = false;
    // Means that an attempt has ended, not that it succeeded; m_editable records success.
    m_loaded = true;
    if (loaded) {
        // Editing opens only after a fetch has succeeded. Until then edit() refuses text, so an
        // editor that never got the notes can't overwrite them.
        m_editable = true;
        // Text typed while the notes were on their way, or whose save failed, stays in the editor.
        if (m_edits == m_savedEdits) {
            // Equal counters mean that all edits are on the server. With 4 edits and 3 of them
            // saved, this step is skipped and the local text stays.
            m_text = *loaded;
            Q_EMIT textReplaced();
        }
        // Only the fetch error is cleared; a message about a failed save has to remain.
        if (m_status == Status::loadFailed) {
            m_status = Status::none;
        }
    } else if (!m_editable) {
        // Not reached once a fetch has succeeded: the text in hand is still usable, so the editor
        // keeps its status.
        m_status = Status::loadFailed;
    }
    Q_EMIT changed();
}

void MeetingNotes::edit(const QString &text)
{
    if (!m_editable || text == m_text) {
        return;
    }
    m_text = text;
    ++m_edits;
    m_status = Status::editing;
    // Starting a running timer begins the delay anew, so steady typing leads to one save after a
    // pause, not one per key.
    m_saveTimer->start();
    Q_EMIT changed();
}

QCoro::Task<> MeetingNotes::flush()
{
    if (!savePending()) {
        co_return;
    }
    // Stopped first, or the timer could fire during the save and send the same text again.
    m_saveTimer->stop();
    co_await save();
}

void MeetingNotes::dropPendingSave()
{
    // The text stays and still counts as unsaved, but neither the timer nor the destructor will
    // send it.
    m_saveTimer->stop();
}

QCoro::Task<> MeetingNotes::save()
{
    const auto repository = meetingNotesRepository(m_container);
    if (!repository) {
        co_return;
    }
    QPointer<MeetingNotes> self(this);
    // Taken before the wait, so text typed during the request doesn't count as saved. If a save
    // starts at 5 edits and two more follow, m_savedEdits becomes 5 against 7.
    const quint64 edits = m_edits;
    m_status = Status::saving;
    Q_EMIT changed();
    bool saved = false;
    try {
        co_await repository->saveNotes(m_videoRoom.id, m_text);
        saved = true;
    } catch (...) { }
    if (!self) {
        co_return;
    }
    if (saved) {
        // Saves can overlap and end out of order; the larger value keeps an older one from
        // lowering the count.
        m_savedEdits = std::max(m_savedEdits, edits);
    }
    m_status = saved ? Status::saved : Status::failed;
    Q_EMIT changed();
}

QCoro::Task<> MeetingNotes::toggleRecord()
{
    if (!m_isHost || m_recordingBusy) {
        co_return;
    }
    const auto repository = meetingNotesRepository(m_container);
    if (!repository) {
        co_return;
    }
    QPointer<MeetingNotes> self(this);
    // Copied because the lookup below may resume after this object is gone, and the stop request
    // still needs the id.
    const QString roomId = m_videoRoom.id;
    // Fixed now, since m_recording changes on the way and the error text depends on what was asked
    // for.
    const bool stopping = m_recording;
    m_recordingBusy = true;
    Q_EMIT changed();
    QString notice;
    try {
        if (stopping) {
            QString id = m_recordingId;
            if (id.isEmpty()) {
                // Started elsewhere, or the start answer had no id: stop the one the server says is running.
                const QList<VideoRecording> recordings = co_await repository->roomRecordings(roomId);
                for (const VideoRecording &recording : recordings) {
                    if (recording.isRecording()) {
                        id = recording.id;
                        break;
                    }
                }
            }
            // No id means the server lists no running recording, which is treated as stopped.
            if (!id.isEmpty()) {
                co_await repository->stopRecording(roomId, id);
            }
            if (self) {
                m_recording = false;
                m_recordingId.clear();
            }
            notice = AppLocalizations::current().meetingRecordingStopped();
        } else {
            const VideoRecording recording = co_await repository->startRecording(roomId);
            if (self) {
                m_recording = true;
                m_recordingId = recording.id;
            }
            notice = AppLocalizations::current().meetingRecordingStarted();
        }
    } catch (...) {
        // m_recording is left as it was, so the next toggle tries the same thing again.
        notice = stopping ? AppLocalizations::current().meetingRecordingStopFailed()
                          : AppLocalizations::current().meetingRecordingStartFailed();
    }
    if (!self) {
        co_return;
    }
    m_recordingBusy = false;
    Q_EMIT changed();
    // The local string hides the signal of the same name, hence the explicit this.
    Q_EMIT this->notice(notice);
}

// ---- panel ----

class MeetingNotesEditor : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;
};

MeetingNotesPanel::MeetingNotesPanel(MeetingNotes &notes, QWidget *parent) : QWidget(parent), m_notes(notes)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    const MeetingPanelFrame frame = buildMeetingPanelFrame(this, panelWidth, l10n.meetingNotesTitle());
    connect(frame.close, &QToolButton::clicked, this, [this] { m_notes.setOpen(false); });
    auto *status = plainLabel({}, this);
    status->setObjectName(QStringLiteral("meetingNotesStatus"));
    status->setFont(videoFont(11.5));
    status->setStyleSheet(QStringLiteral("color: %1;").arg(MeetingPalette::muted.name()));
    m_status = status;
    frame.headerExtras->addWidget(status, 1, Qt::AlignRight | Qt::AlignVCenter);
    auto *fetch = videoIconButton(VideoIcon::refresh, MeetingPalette::muted, 20, l10n.meetingNotesFetch(), this);
    fetch->setObjectName(QStringLiteral("meetingNotesFetch"));
    connect(fetch, &QToolButton::clicked, this, [this] { kit::fireAndForget(m_notes.load()); });
    frame.headerExtras->addWidget(fetch);

    auto *body = new QWidget(this);
    auto *stack = new QStackedLayout(body);
    auto *waiting = new QWidget(body);
    auto *waitingLayout = new QVBoxLayout(waiting);
    auto *ring = new ProgressRing(28, waiting);
    ring->setColour(MeetingPalette::text);
    waitingLayout->addWidget(ring, 0, Qt::AlignCenter);
    m_spinner = waiting;
    m_editor = new MeetingNotesEditor(body);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setFont(videoFont(13.5));
    m_editor->setPlaceholderText(l10n.meetingNotesHint());
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; padding: 12px; }")
                                .arg(MeetingPalette::text.name()));
    // Set before textChanged is connected, so the first text doesn't come back as an edit.
    m_editor->setPlainText(m_notes.text());
    // The order of these two sets the page numbers used below: 0 for the spinner, 1 for the
    // editor.
    stack->addWidget(waiting);
    stack->addWidget(m_editor);
    frame.column->addWidget(body, 1);

    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] { takeText(); });
    connect(&m_notes, &MeetingNotes::textReplaced, this, [this] {
        // Setting the text resets cursor and undo history, so equal text is left alone. The
        // blocker keeps a fetched text from returning through takeText().
        if (m_editor->toPlainText() != m_notes.text()) {
            const QSignalBlocker quiet(m_editor);
            m_editor->setPlainText(m_notes.text());
        }
    });
    connect(&m_notes, &MeetingNotes::changed, this, [this, stack] {
        refresh();
        stack->setCurrentIndex(m_notes.isLoaded() ? 1 : 0);
    });
    refresh();
    stack->setCurrentIndex(m_notes.isLoaded() ? 1 : 0);
}

void MeetingNotesPanel::takeText()
{
    m_notes.edit(m_editor->toPlainText());
}

void MeetingNotesPanel::refresh()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    QString text;
    switch (m_notes.status()) {
    case MeetingNotes::Status::none:
        break;
    case MeetingNotes::Status::editing:
        text = l10n.meetingNotesEditing();
        break;
    case MeetingNotes::Status::saving:
        text = l10n.meetingNotesSaving();
        break;
    case MeetingNotes::Status::saved:
        text = l10n.meetingNotesSaved();
        break;
    case MeetingNotes::Status::failed:
        text = l10n.meetingNotesSaveFailed();
        break;
    case MeetingNotes::Status::loadFailed:
        text = l10n.meetingNotesLoadFailed();
        break;
    }
    // The cast relies on the constructor, which stores a QLabel in m_status.
    static_cast<QLabel *>(m_status)->setText(text);
    // Follows the same flag that edit() checks, so the editor takes no typing that would be
    // ignored.
    m_editor->setReadOnly(!m_notes.isEditable());
    setVisible(m_notes.isOpen());
}

void MeetingNotesPanel::paintEvent(QPaintEvent *)
{
    paintMeetingPanel(this);
}

} // namespace tervanis
