#pragma once

#include "domain/entities/video.h"
#include "features/video/video_widgets.h"
#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace tervanis {

class MpvVideoView;

// Plays one recording: downloads it into a file of our own in the private temporary folder (with progress),
// plays it with libmpv and deletes that file when closed. Failures show in words of its own.
class RecordingPlayerScreen : public VideoPage, public kit::Consumer
{
    Q_OBJECT
public:
    explicit RecordingPlayerScreen(const VideoRecording &recording, QWidget *parent = nullptr);
    ~RecordingPlayerScreen() override;

    // "load", "empty" or "play" once something failed.
    std::optional<QString> failure() const { return m_failure; }
    bool isLoading() const { return m_loading; }
    QString temporaryFile() const { return m_file; }
    QString message() const;
    QString progressText() const;
    MpvVideoView *player() const { return m_player; }
    QPushButton *failureBackButton() const { return m_failureBack; }

    void fail(const QString &reason);

Q_SIGNALS:
    void stateChanged();

protected:
    void refresh(kit::WidgetRef &) override { }

private:
    QCoro::Task<> load();
    void releaseAll();

    VideoRecording m_recording;
    QStackedWidget *m_pages;
    QLabel *m_loadingText;
    QLabel *m_progress;
    QLabel *m_failureText;
    QPushButton *m_failureBack;
    QWidget *m_playerPage;
    MpvVideoView *m_player = nullptr;
    std::optional<QString> m_failure;
    bool m_loading = true;
    bool m_released = false;
    QString m_file;
};

void openRecordingPlayer(QWidget *anchor, const VideoRecording &recording);

} // namespace tervanis
