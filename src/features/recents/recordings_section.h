#pragma once

#include "domain/entities/call_recording.h"
#include "domain/entities/recording_analysis.h"
#include "kit/reactive/reactive.h"

#include <QCoroTask>
#include <QFrame>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tervanis {

class AppLocalizations;
class ProgressRing;
class MemoryAudio;
struct RecentCall;

// The recordings of one call in its detail pane: a heading and one player per recording; no room at all
// while the call has none (or they cannot be loaded).
class RecordingsSection : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit RecordingsSection(std::shared_ptr<const RecentCall> call, QWidget *parent = nullptr);
    ~RecordingsSection() override;

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    std::shared_ptr<const RecentCall> m_call;
    QVBoxLayout *m_column;
    QWidget *m_content = nullptr;
    std::optional<QList<QString>> m_shownIds;
};

// One recording: play, pause and resume of its audio (fetched on the first press), progress, and what the
// AI made of it: sentiment, summary, transcript and the quality scorecard.
class RecordingPlayer : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    RecordingPlayer(const CallRecording &recording, bool divider, QWidget *parent = nullptr);
    ~RecordingPlayer() override;

    // Play, pause or resume; never throws.
    QCoro::Task<> toggle();
    // Whole minutes (at least two digits), ":" and two-digit seconds.
    static QString fmt(qint64 milliseconds);
    // Position over total, clamped to 0..1; 0 without a total.
    static double progressOf(qint64 positionMs, qint64 totalMs);

    bool isLoading() const { return m_loading; }
    bool isPlaying() const { return m_playing; }
    bool isLoaded() const { return m_loaded; }
    qint64 positionMs() const { return m_position; }
    qint64 totalMs() const;
    MemoryAudio *audio() const { return m_audio; }

protected:
    void refresh(kit::WidgetRef &ref) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showState();
    void showAnalysis(const std::optional<RecordingAnalysis> &analysis);
    void playbackFailed();

    CallRecording m_recording;
    bool m_divider;
    MemoryAudio *m_audio;
    bool m_loading = false;
    bool m_playing = false;
    bool m_loaded = false;
    bool m_transcriptOpen = false;
    qint64 m_position = 0;
    qint64 m_reportedTotal = 0;
    QStackedWidget *m_buttonStack;
    QPushButton *m_button;
    ProgressRing *m_spinner;
    QLabel *m_title;
    QWidget *m_pillBox;
    QWidget *m_progress;
    QLabel *m_positionLabel;
    QLabel *m_totalLabel;
    QVBoxLayout *m_analysisBox;
    QWidget *m_analysis = nullptr;
    QPushButton *m_transcriptToggle = nullptr;
    QWidget *m_transcript = nullptr;
    std::optional<bool> m_shownAnalysis;
};

// The quality scorecard of an analysis, with the suggested disposition for its outcome.
class QaScorecard : public QFrame
{
    Q_OBJECT
public:
    struct Suggestion
    {
        QString value; // what is sent: the Spanish word in both languages
        QString label;
        char16_t icon = 0;
    };

    QaScorecard(const RecordingAnalysis &analysis, QString callId, kit::ProviderContainer *container,
        QWidget *parent = nullptr);

    static std::optional<Suggestion> suggested(const AppLocalizations &l10n, const std::optional<QString> &outcome);
    // Clamped to 0..10.
    static int clampScore(qint64 score);
    static QColor scoreColor(int clamped);
    // "Satisfecho", "Insatisfecho" or "Neutral" and its colour.
    static std::pair<QString, QColor> satisfaction(const AppLocalizations &l10n, const QString &text);

    QCoro::Task<> apply(QString value);

private:
    QString m_callId;
    kit::ProviderContainer *m_container;
};

} // namespace tervanis
