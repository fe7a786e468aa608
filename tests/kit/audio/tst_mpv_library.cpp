// libmpv is opened on first use, not at process start, and the process's player is made with the start-up's
// settings when it is first needed.
#include "kit/audio/mpv_audio_player.h"
#include "kit/audio/mpv_library.h"
#include "services/media/media_player_library.h"

#include <QTest>

#include <mpv/client.h>

#include <clocale>

// The order of the tests matters, as they share one process: the first needs libmpv still
// unopened, the following ones use the process's handle, and the last one ends it.
class TstMpvLibrary : public QObject
{
    Q_OBJECT

private slots:
    void notLoadedAtStart()
    {
        // This executable links the whole product (and loads every library it links): libmpv must not be one.
        QVERIFY(!kit::mpvLibraryLoaded());
        // libmpv requires the C numeric locale, so the initialisation has to undo this one. Where
        // the German locale is not installed, setlocale changes nothing and the check below still
        // holds.
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        tervanis::initMediaPlayerLibrary();
        QVERIFY(!kit::mpvLibraryLoaded());
        QCOMPARE(QByteArray(std::setlocale(LC_NUMERIC, nullptr)), QByteArray("C"));
    }

    void handleMadeOnFirstUseWithStartupSettings_data()
    {
        QTest::addColumn<QByteArray>("option");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("no user configuration") << QByteArray("options/config") << QByteArray("no");
        QTest::newRow("no video output") << QByteArray("options/vo") << QByteArray("null");
        QTest::newRow("audio only") << QByteArray("options/video") << QByteArray("no");
        QTest::newRow("quiet") << QByteArray("options/terminal") << QByteArray("no");
    }

    void handleMadeOnFirstUseWithStartupSettings()
    {
        QFETCH(QByteArray, option);
        QFETCH(QByteArray, value);
        // Makes the handle if there is none yet; later calls and later rows get the same one.
        mpv_handle *handle = tervanis::mediaPlayerHandle();
        QVERIFY(handle);
        QVERIFY(kit::mpvLibraryLoaded());
        QCOMPARE(tervanis::mediaPlayerHandle(), handle);
        // The text belongs to libmpv: null on failure, otherwise copied and released with
        // mpv_free.
        char *text = mpv_get_property_string(handle, option.constData());
        QVERIFY2(text, option.constData());
        const QByteArray actual(text);
        mpv_free(text);
        QCOMPARE(actual, value);
    }

    void forwardedCallsReachTheLibrary()
    {
        // The upper 16 bits are the major version. Library and header must agree on it, while the
        // minor version may differ.
        QCOMPARE(mpv_client_api_version() >> 16, MPV_CLIENT_API_VERSION >> 16);
        QCOMPARE(QByteArray(mpv_error_string(MPV_ERROR_PROPERTY_NOT_FOUND)), QByteArray("property not found"));
        kit::MpvAudioPlayer player(QStringLiteral("tst_mpv_library"));
        QCOMPARE(player.property("idle"), QStringLiteral("yes"));
        bool hasAuto = false;
        for (const kit::MpvAudioPlayer::Device &device : player.audioDevices()) {
            hasAuto = hasAuto || device.name == QStringLiteral("auto");
        }
        QVERIFY(hasAuto);
    }

    // Closed only when no handle is left, and opened again by the next call.
    void closedOnlyWhenUnused()
    {
        mpv_handle *handle = tervanis::mediaPlayerHandle();
        QVERIFY(handle);
        {
            kit::MpvAudioPlayer player(QStringLiteral("tst_mpv_library"));
            // Two handles are alive here, the player's and the process's own.
            QVERIFY(!kit::unloadMpvLibraryIfUnused());
        }
        QVERIFY(!kit::unloadMpvLibraryIfUnused()); // the process's own handle still lives
        QVERIFY(kit::mpvLibraryLoaded());
        // Reading a property shows that the refused unload left the handle usable.
        char *idle = mpv_get_property_string(handle, "idle-active");
        QVERIFY(idle);
        mpv_free(idle);

        tervanis::shutdownMediaPlayerLibrary();
        QVERIFY(kit::unloadMpvLibraryIfUnused());
        QVERIFY(!kit::mpvLibraryLoaded());
        // Gives false as well when there is nothing loaded to close.
        QVERIFY(!kit::unloadMpvLibraryIfUnused());

        QCOMPARE(mpv_client_api_version() >> 16, MPV_CLIENT_API_VERSION >> 16);
        QVERIFY(kit::mpvLibraryLoaded());
        kit::MpvAudioPlayer again(QStringLiteral("tst_mpv_library"));
        QCOMPARE(again.property("idle"), QStringLiteral("yes"));
        // Undoes the shutdown above, so that the next test can get a handle again.
        tervanis::initMediaPlayerLibrary();
    }

    void shutdownEndsTheHandle()
    {
        QVERIFY(tervanis::mediaPlayerHandle());
        tervanis::shutdownMediaPlayerLibrary();
        // After a shutdown the handle is null instead of being made anew.
        QCOMPARE(tervanis::mediaPlayerHandle(), nullptr);
    }
};

QTEST_GUILESS_MAIN(TstMpvLibrary)
#include "tst_mpv_library.moc"
