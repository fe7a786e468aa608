#pragma once

#include "domain/entities/video.h"
#include "kit/reactive/provider_container.h"

#include <QObject>
#include <QString>
#include <QWidget>

#include <QCoroTask>

class QTimer;

namespace tervanis {

// The shared notes of a meeting, saved by themselves shortly after typing stops, and the host's recording toggle.
class MeetingNotes : public QObject
{
    Q_OBJECT
public:
    static constexpr int saveDelayMs = 1200;
    enum class Status { none, editing, saving, saved, failed, loadFailed };

    MeetingNotes(kit::WeakContainer container, VideoRoom videoRoom, bool isHost, QObject *parent = nullptr);
    ~MeetingNotes() override;

    bool isOpen() const { return m_open; }
    // Opening loads the notes the first time.
    void setOpen(bool open);

    // The first load has ended, well or not (the panel stops waiting).
    bool isLoaded() const { return m_loaded; }
    bool isLoading() const { return m_loading; }
    // Edits are taken only once a load has succeeded, so a save never replaces notes the user has not seen.
    bool isEditable() const { return m_editable; }
    QString text() const { return m_text; }
    Status status() const { return m_status; }
    // "Fetch changes": a pending save goes first, and text not saved yet is never replaced.
    QCoro::Task<> load();
    // A user edit: the whole text, saved once the typing has paused.
    void edit(const QString &text);
    bool savePending() const;
    // Saves at once when a save is pending (leaving the meeting).
    QCoro::Task<> flush();
    // A save not started yet is dropped (nothing can be saved once the session is gone).
    void dropPendingSave();

    bool isRecording() const { return m_recording; }
    bool recordingBusy() const { return m_recordingBusy; }
    QCoro::Task<> toggleRecord();

Q_SIGNALS:
    void changed();
    // The text was replaced by loaded notes (not a user edit).
    void textReplaced();
    // A short outcome for the foot of the window (recording).
    void notice(const QString &text);

private:
    QCoro::Task<> save();

    kit::WeakContainer m_container;
    VideoRoom m_videoRoom;
    bool m_isHost;
    QTimer *m_saveTimer;
    bool m_open = false;
    bool m_loaded = false;
    bool m_editable = false;
    bool m_loading = false;
    QString m_text;
    quint64 m_edits = 0; // counts user edits
    quint64 m_savedEdits = 0; // the edit count of the newest text saved
    Status m_status = Status::none;
    bool m_recording = false;
    QString m_recordingId;
    bool m_recordingBusy = false;
};

class MeetingNotesEditor;

// The notes at the right edge of the conference page.
class MeetingNotesPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int panelWidth = 340;

    explicit MeetingNotesPanel(MeetingNotes &notes, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void takeText();

    MeetingNotes &m_notes;
    QWidget *m_status;
    QWidget *m_spinner;
    MeetingNotesEditor *m_editor;
};

} // namespace tervanis
