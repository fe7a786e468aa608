/*
 * Starts the real program on a private X server while a second X client already holds Ctrl+Alt+A,
 * then polls the program's log until it names the refused key. The order matters: main sets up the
 * private session before Qt opens a display, and the test takes the key before it launches the
 * program. Once the program object exists, a scope guard ends the process on whichever path the
 * test leaves.
 */
#include <QTest>

#include "support/desktop_env.h"
#include "support/test_paths.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace {

// Another X client that holds Ctrl+Alt+A (the default answer key) for as long as it lives.
class KeyHolder
{
public:
    KeyHolder() : m_connection(xcb_connect(nullptr, nullptr)) { }
    ~KeyHolder() { xcb_disconnect(m_connection); }

    bool holdCtrlAltA()
    {
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_connection);
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, XK_a);
        // Keycode 0 stands for a failed lookup. X reads 0 in a grab as "any key", so the result
        // below is true only for a real keycode.
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        // The checked form lets xcb_request_check wait for the server's verdict, so the grab is in
        // force before the program is started.
        const auto cookie = xcb_grab_key_checked(m_connection, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, code,
            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t *error = xcb_request_check(m_connection, cookie);
        std::free(error);
        return code != 0 && error == nullptr;
    }

private:
    xcb_connection_t *m_connection;
};

} // namespace

// The real program asks the desktop for its global hotkeys after its first page rather than before it: they are
// still bound in the end. The key the desktop refuses (held by another client here) reaches the program's log.
class TestStartupHotkeys : public QObject
{
    Q_OBJECT

private slots:
    void hotkeysAreBoundAfterTheFirstPage()
    {
        KeyHolder holder;
        QVERIFY(holder.holdCtrlAltA());
        QTemporaryDir data;
        QVERIFY(data.isValid());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("APPDATA"), data.path());
        QProcess program;
        // Ended however the test ends.
        const auto end = qScopeGuard([&program] {
            program.terminate();
            if (!program.waitForFinished(15000)) {
                program.kill();
                program.waitForFinished(5000);
            }
        });
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(tervanis::testsupport::testBinaryPath(QStringLiteral("../src/tervanis")), {});
        QVERIFY(program.waitForStarted());

        QFile log(data.path() + QStringLiteral("/tervanis_softphone/crash.log"));
        // Opens the file afresh at each poll, so it sees lines written since the last one. A log
        // that does not exist yet counts as "not logged", not as a failure.
        const auto refusalLogged = [&log] {
            if (!log.open(QIODevice::ReadOnly)) {
                return false;
            }
            const QByteArray text = log.readAll();
            log.close();
            return text.contains("(Hotkeys)") && text.contains("Ctrl+Alt+A");
        };
        // A program that exits early ends the wait at once instead of using up the 60 seconds; the
        // next check then tells that case from a missing log line.
        QTRY_VERIFY_WITH_TIMEOUT(refusalLogged() || program.state() == QProcess::NotRunning, 60000);
        QVERIFY2(program.state() == QProcess::Running, "the program ended before it bound its hotkeys");
        QVERIFY(refusalLogged());
    }
};

int main(int argc, char **argv)
{
    if (const int rc = desktoptest::runInPrivateSession(argc, argv, {.xvfb = true, .bareBus = true}); rc >= 0) {
        return rc;
    }
    QGuiApplication app(argc, argv);
    TestStartupHotkeys test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup_hotkeys.moc"
