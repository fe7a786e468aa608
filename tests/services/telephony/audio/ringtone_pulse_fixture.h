#pragma once

// The ringtone service against a PulseAudio daemon of the test's own, in a private home and runtime folder: the
// daemon's "Default Out" (tervanis_default, the default sink) and "Desk Speakers" (desk_b) sinks, and for each test
// a provider container with a fake SIP engine and a ringtone service of its own.
#include "pulse_test_daemon.h"

#include "core/storage/app_secure_store.h"
#include "kit/securestore/memory_secure_store.h"
#include "services/observability/crash_reporter.h"
#include "services/telephony/audio/audio_service.h"
#include "services/telephony/audio/ringtone_service.h"
#include "services/telephony/telephony_engine_provider.h"
#include "support/fake_telephony_engine.h"
#include "support/standin_wait.h"
#include "support/wav_bytes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <numbers>

namespace audiotest {

// A song picked as the ringtone, of which a test can tell the parts apart: the shipped ringtone's two tones for its
// first second, then one steady tone to its end.
inline constexpr double kSongOpeningSeconds = 1.0;
inline constexpr double kSongToneHz = 1000;

// The song, seconds long, as a WAV file, its steady tone at toneHz.
inline QByteArray songWav(int seconds, double toneHz = kSongToneHz)
{
    constexpr int rate = SinkRecording::rate;
    QVector<qint16> samples(qsizetype(seconds) * rate);
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const double at = double(i) / rate;
        const auto wave = [at](double hz) { return std::sin(2 * std::numbers::pi * hz * at); };
        samples[i] = at < kSongOpeningSeconds ? qint16(5000 * (wave(440) + wave(480))) : qint16(8000 * wave(toneHz));
    }
    return tervanis::testsupport::pcmWav(samples);
}

// The song written as a WAV file or an MP3 made from it; its path (the same for the same format), empty when it
// could not be made.
inline QString writeSong(const QString &folder, const QString &format, int seconds, double toneHz = kSongToneHz)
{
    const QString wav = folder + QStringLiteral("/song.wav");
    QFile file(wav);
    if (!file.open(QIODevice::WriteOnly) || file.write(songWav(seconds, toneHz)) <= 0) {
        return {};
    }
    file.close();
    if (format == u"wav") {
        return wav;
    }
    const QString mp3 = folder + QStringLiteral("/song.mp3");
    QProcess encoder;
    encoder.start(QStringLiteral("gst-launch-1.0"),
        {QStringLiteral("-q"), QStringLiteral("filesrc"), QStringLiteral("location=") + wav, QStringLiteral("!"),
            QStringLiteral("wavparse"), QStringLiteral("!"), QStringLiteral("audioconvert"), QStringLiteral("!"),
            QStringLiteral("lamemp3enc"), QStringLiteral("!"), QStringLiteral("filesink"),
            QStringLiteral("location=") + mp3});
    if (!encoder.waitForFinished(60000) || encoder.exitStatus() != QProcess::NormalExit || encoder.exitCode() != 0) {
        return {};
    }
    return mp3;
}

// A test class takes this in beside QObject; its initTestCase, init and cleanup call startPulse, setUp and tearDown.
class RingtonePulseFixture
{
protected:
    // The application name on this process's streams at the sound server.
    static inline const QString ours = QStringLiteral("Tervanis");

    // The daemon's line that loads a null sink called name, shown as description.
    static QString nullSink(const QString &name, const QString &description)
    {
        QString escaped = description;
        escaped.replace(QLatin1Char(' '), QStringLiteral("\\ "));
        return QStringLiteral("load-module module-null-sink sink_name=%1 sink_properties=device.description=\"%2\"")
            .arg(name, escaped);
    }

    // Runs a ringtone operation to its end; one that throws fails the test.
    static void run(QCoro::Task<> task)
    {
        QVERIFY(!tervanis::testsupport::waitForTask([](QCoro::Task<> t) -> QCoro::Task<bool> {
            co_await std::move(t);
            co_return true;
        }(std::move(task)))
                     .error);
    }

    // Points the application's folder and this process's sound-server clients at the private home, and starts the
    // daemon with the two sinks, then moreDevices (load-module lines) before the default sink is set.
    void startPulse(const QStringList &moreDevices = {})
    {
        qputenv("APPDATA", m_home.filePath(QStringLiteral("appdata")).toUtf8());
        const QString runtime = m_home.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        QStringList modules {nullSink(QStringLiteral("tervanis_default"), QStringLiteral("Default Out")),
            nullSink(QStringLiteral("desk_b"), QStringLiteral("Desk Speakers"))};
        modules << moreDevices << QStringLiteral("set-default-sink tervanis_default");
        QVERIFY2(m_pulse.start(modules), qPrintable(m_pulse.errorString()));
        m_store = std::make_shared<kit::MemorySecureStore>();
        tervanis::setAppSecureStore(m_store);
    }

    void setUp()
    {
        tervanis::CrashReporter::resetForTests();
        tervanis::CrashReporter::clear();
        tervanis::AudioService::resetAbsentLatch();
        m_container = std::make_unique<kit::ProviderContainer>(
            std::vector<kit::Override> {tervanis::telephonyEngineProvider.overrideWithValue(
                std::make_shared<tervanis::testsupport::FakeTelephonyEngine>())});
        m_ringtone = std::make_shared<tervanis::RingtoneService>();
    }

    // Stops and disposes of the ringtone and the container; nothing of this process plays afterwards.
    void tearDown()
    {
        if (m_ringtone) {
            run(m_ringtone->stop());
            m_ringtone->dispose();
        }
        m_ringtone.reset();
        m_container->dispose();
        m_container.reset();
        // A stream that was asleep when it was disposed ends on the next turn of the loop: let it, so nothing of
        // it is left when the last test returns.
        QCoreApplication::processEvents();
        QTRY_VERIFY(m_pulse.sinksOf(ours).isEmpty());
    }

    QTemporaryDir m_home;
    PulseTestDaemon m_pulse;
    std::shared_ptr<kit::MemorySecureStore> m_store;
    std::unique_ptr<kit::ProviderContainer> m_container;
    std::shared_ptr<tervanis::RingtoneService> m_ringtone;
};

} // namespace audiotest
