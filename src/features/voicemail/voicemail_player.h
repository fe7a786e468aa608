#pragma once

#include "kit/reactive/reactive.h"

#include <QFrame>

class QAbstractButton;
class QLabel;

namespace tervanis {

class MemoryAudio;

// The player of one message: the audio is downloaded on the first press, played from memory, and the message is
// then marked as heard. Pausing and playing again resume the same audio.
class VoicemailPlayer : public QFrame
{
    Q_OBJECT
public:
    VoicemailPlayer(kit::ProviderContainer *container, const QString &messageId, qint64 durationSeconds,
        bool unheard, QWidget *parent = nullptr);
    ~VoicemailPlayer() override;

    QString messageId() const { return m_id; }
    // The list reloads after the message was marked heard; the player stays and learns the new flag.
    void setUnheard(bool unheard) { m_unheard = unheard; }

    bool isLoading() const { return m_loading; }
    bool isPlaying() const { return m_playing; }
    bool isLoaded() const { return m_loaded; }
    QAbstractButton *playButton() const { return m_button; }
    QLabel *positionLabel() const { return m_position; }
    QLabel *totalLabel() const { return m_total; }
    // The bar's value, 0 to 1.
    double progress() const;

    // Minutes with at least two digits, ":", two-digit seconds.
    static QString clockText(qint64 milliseconds);

private:
    friend struct VoicemailPlayerSteps;
    void toggle();
    void showState();

    kit::ProviderContainer *m_container;
    QString m_id;
    bool m_unheard;
    MemoryAudio *m_audio;
    QAbstractButton *m_button;
    QWidget *m_bar;
    QLabel *m_position;
    QLabel *m_total;
    bool m_loading = false;
    bool m_playing = false;
    bool m_loaded = false;
    qint64 m_positionMs = 0;
    qint64 m_totalMs = 0;
    qint64 m_messageMs = 0;
};

} // namespace tervanis
