#pragma once

#include "kit/reactive/reactive.h"

#include <QObject>
#include <QString>

#include <memory>

class QTimer;

namespace kit {
class SoundPlayer;
} // namespace kit

namespace tervanis {

// The short alert sound of a notified message. Pings never overlap: each restarts the sound and cuts it
// 1.5 s after the last start. With no source it plays nothing and keeps only the count and the cut.
class NotificationSound : public QObject
{
    Q_OBJECT
public:
    static constexpr double volume = 0.55;
    static constexpr int cutAfterMs = 1500;

    explicit NotificationSound(
        QString source = QStringLiteral("qrc:/assets/sounds/notification.mp3"), QObject *parent = nullptr);
    ~NotificationSound() override;

    // Never fails; without an audio device it only runs the stop timer.
    void ping();
    // After it, pings do nothing.
    void dispose();

    // Null until the first ping.
    kit::SoundPlayer *player() const { return m_player; }
    bool isStopPending() const;
    int pings() const { return m_pings; }

signals:
    // The cut 1.5 s after the last ping.
    void stopped();

private:
    QString m_source;
    kit::SoundPlayer *m_player = nullptr;
    QTimer *m_stopTimer = nullptr;
    int m_pings = 0;
    bool m_disposed = false;
};

extern const kit::Provider<std::shared_ptr<NotificationSound>> notificationSoundProvider;

} // namespace tervanis
