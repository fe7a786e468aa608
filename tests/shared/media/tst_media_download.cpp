/*
 * Checks how media references become URLs with or without a bearer header, and how attachment
 * bytes end up in a file. Each test gets a fresh temporary home folder, with the environment
 * pointing into it, and a save dialog replaced by a coroutine that answers at once or throws.
 * Bytes go to the path the dialog returns or, when it gives none or fails, to a free name in the
 * downloads folder. Results are read back from disk and from the crash reporter's log. One test
 * puts the real dialog back and operates it, which is why a full widget application is needed.
 */
#include <QTest>

#include "core/env/app_env.h"
#include "services/observability/crash_reporter.h"
#include "shared/media/media_download.h"
#include "support/standin_wait.h"

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>

#include <stdexcept>

using namespace tervanis;
using tervanis::testsupport::waitForTask;

namespace {

// A file that cannot be opened reads as empty, so a missing log looks the same as an empty one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An empty answer plays a cancelled dialog. The answer is a capture and lives in the function
// object, not in the coroutine frame, so that object has to stay alive until the body has read it.
SaveFileDialog dialogAnswering(std::optional<QString> answer)
{
    return [answer](QString, QString) -> QCoro::Task<std::optional<QString>> { co_return answer; };
}

SaveFileDialog failingDialog()
{
    return [](QString, QString) -> QCoro::Task<std::optional<QString>> {
        throw std::runtime_error("sin portal");
        // Never reached, but it makes the lambda a coroutine. The exception is therefore stored in
        // the task and appears when the task is awaited, not when the dialog function is called.
        co_return std::nullopt;
    };
}

} // namespace

// QTest runs all rows on one object, so what belongs to a single test sits in m_home, which init
// builds and cleanup removes. The helpers below read it and work only between those two calls.
class TestMediaDownload : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;

    // Without an argument this is the home folder itself; the downloads table relies on that for
    // its empty expected value.
    QString home(const QString &relative = {}) const
    {
        return relative.isEmpty() ? m_home->path() : m_home->filePath(relative);
    }
    QString logText() const { return QString::fromUtf8(readFile(CrashReporter::pathToLog())); }
    std::optional<QString> save(const QByteArray &bytes, const QString &name)
    {
        // The task's value is itself an optional path, so there are two layers: the outer one is
        // empty when the task failed, the inner one when nothing was saved. Callers see both as a
        // missing path.
        auto outcome = waitForTask(saveBytesWithDialog(bytes, QStringLiteral("Guardar archivo"), name));
        if (!outcome.value) {
            return std::nullopt; // never throws; a failed wait shows up as a missing path
        }
        return *outcome.value;
    }

private slots:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        // From here on, code that looks up the home or configuration folder lands in the temporary
        // folder and not in the user's own files.
        qputenv("HOME", home().toUtf8());
        qputenv("XDG_CONFIG_HOME", home(QStringLiteral(".config")).toUtf8());
        qputenv("APPDATA", home(QStringLiteral("appdata")).toUtf8());
        // The downloads table sets this variable and cleanup leaves it, so it has to be removed
        // before each row. Otherwise it could decide the folder for a later test.
        qunsetenv("XDG_DOWNLOAD_DIR");
        CrashReporter::resetForTests();
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = QStringLiteral("https://api.example.com/api/v1");
        AppEnv::overrideSettings(settings);
        // Cancelled is the default answer, so no window opens unless a test asks for the real
        // dialog.
        setSaveFileDialog(dialogAnswering(std::nullopt));
    }
    void cleanup()
    {
        // An empty function brings back the built-in dialog.
        setSaveFileDialog({});
        AppEnv::resetSettings();
        CrashReporter::resetForTests();
        // Deletes the folder from disk. The environment variables keep naming it until the next
        // init sets them again.
        m_home.reset();
    }

    // A reference that is not absolute is appended to the API base without its /api/v1. The bearer
    // is expected only when the joined URL still has the API's host and port.
    void resolveMediaOrigins_data()
    {
        QTest::addColumn<QString>("apiBase");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("bearer");

        const QString api = QStringLiteral("https://api.example.com/api/v1");
        QTest::newRow("absolute https unchanged, no token sent") << api << "https://cdn.example.net/a.png"
                                                                 << "tok"
                                                                 << "https://cdn.example.net/a.png" << false;
        // Being absolute is what withholds the token, even though the host is the API's own.
        QTest::newRow("absolute URL on the API host still unchanged") << api << "https://api.example.com/media/a.png"
                                                                      << "tok"
                                                                      << "https://api.example.com/media/a.png" << false;
        QTest::newRow("backend path gets origin and bearer") << api << "/media/a.png?x=1"
                                                             << "tok"
                                                             << "https://api.example.com/media/a.png?x=1" << true;
        // An empty token in the table is passed on as no token at all.
        QTest::newRow("backend path without token") << api << "/media/a.png"
                                                    << ""
                                                    << "https://api.example.com/media/a.png" << false;
        QTest::newRow("origin keeps its port") << "http://127.0.0.1:8443/api/v1"
                                               << "/f/1"
                                               << "tok"
                                               << "http://127.0.0.1:8443/f/1" << true;
        // The base loses its /api/v1 before the reference is added, so the one in the reference
        // has to survive.
        QTest::newRow("only the first /api/v1 is removed") << api << "/api/v1/files/2"
                                                           << "tok"
                                                           << "https://api.example.com/api/v1/files/2" << true;
        // In the joined URL everything before the @ is user info and the host is evil.test, so the
        // token must stay out.
        QTest::newRow("userinfo trick moves the host") << api << "@evil.test/steal"
                                                       << "tok"
                                                       << "https://api.example.com@evil.test/steal" << false;
        // The text runs straight on from the host name, which makes api.example.com.evil.test a
        // different host.
        QTest::newRow("suffix trick moves the host") << api << ".evil.test/steal"
                                                     << "tok"
                                                     << "https://api.example.com.evil.test/steal" << false;
        // The host is the same, but port 8080 is not the default 443 of https, and a different
        // port is enough to withhold the token.
        QTest::newRow("port trick moves the port") << api << ":8080/x"
                                                   << "tok"
                                                   << "https://api.example.com:8080/x" << false;
        // Once joined, the double slash comes after the host and belongs to the path, so the
        // request still goes to the API.
        QTest::newRow("protocol-relative path stays on the API host") << api << "//evil.test/x"
                                                                      << "tok"
                                                                      << "https://api.example.com//evil.test/x" << true;
        // The check for absolute references is case-sensitive, so this one is appended. The host
        // then reads api.example.comHTTPS with an empty port, which is not the API, and no token
        // goes along.
        QTest::newRow("upper-case scheme is a path, not an absolute URL")
            << api << "HTTPS://evil.test/x"
            << "tok"
            << "https://api.example.comHTTPS://evil.test/x" << false;
    }
    void resolveMediaOrigins()
    {
        QFETCH(QString, apiBase);
        QFETCH(QString, reference);
        QFETCH(QString, token);
        QFETCH(QString, url);
        QFETCH(bool, bearer);
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = apiBase;
        AppEnv::overrideSettings(settings);

        const ResolvedMedia resolved
            = resolveMedia(reference, token.isEmpty() ? std::nullopt : std::optional<QString>(token));
        QCOMPARE(resolved.url, url);
        if (bearer) {
            // The bearer has to be the only header.
            QCOMPARE(resolved.headers.size(), 1);
            QCOMPARE(resolved.headers.value(QStringLiteral("Authorization")), QStringLiteral("Bearer ") + token);
        } else {
            QVERIFY(resolved.headers.isEmpty());
        }
    }

    // Expected names follow from trimming, then turning separators, reserved and control
    // characters and each leading dot into an underscore. A name with nothing left becomes
    // adjunto.
    void hostileNamesStayInsideFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");

        QTest::newRow("plain") << "informe.pdf"
                               << "informe.pdf";
        QTest::newRow("slash") << "a/b.txt"
                               << "a_b.txt";
        QTest::newRow("backslash") << "a\\b.txt"
                                   << "a_b.txt";
        // Both leading dots and the slash after them give three underscores; the second pair of
        // dots is no longer at the start and stays.
        QTest::newRow("parent traversal") << "../../etc/passwd"
                                          << "___.._etc_passwd";
        QTest::newRow("dot dot alone") << ".."
                                       << "__";
        QTest::newRow("dot alone") << "."
                                   << "_";
        QTest::newRow("hidden file") << ".bashrc"
                                     << "_bashrc";
        QTest::newRow("absolute path") << "/etc/shadow"
                                       << "_etc_shadow";
        QTest::newRow("windows reserved") << "a:b*c?d\"e<f>g|h"
                                          << "a_b_c_d_e_f_g_h";
        // The literal is split because a hex escape takes every hex digit that follows: unsplit,
        // \x01d would be read as one character.
        QTest::newRow("control characters") << QStringLiteral("a\nb\tc\x01"
                                                              "d\x7f")
                                            << "a_b_c_d_";
        // The explicit length of 3 keeps the NUL and the b; without it the text would end after
        // the a.
        QTest::newRow("nul") << QString::fromUtf8("a\0b", 3) << "a_b";
        QTest::newRow("blanks only") << "   "
                                     << "adjunto";
        QTest::newRow("empty") << ""
                               << "adjunto";
        QTest::newRow("trimmed") << "  foto.jpg  "
                                 << "foto.jpg";
        // The blank has to go first, or the dots behind it would not count as leading.
        QTest::newRow("blank then dots") << " ../x"
                                         << "___x";
        QTest::newRow("accents kept") << "Canción ñ.mp3"
                                      << "Canción ñ.mp3";
    }
    void hostileNamesStayInsideFolder()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(plainFileName(name), expected);

        const QString folder = home(QStringLiteral("inbox"));
        QVERIFY(QDir().mkpath(folder));
        // Takes the raw name, so the path must come out clean without the caller calling
        // plainFileName first. The folder is new for each row, hence no counter in the expected
        // name.
        const QString path = uniquePathIn(folder, name);
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath());
        QCOMPARE(QFileInfo(path).fileName(), expected);
    }

    void longNamesAreCutKeepingExtension()
    {
        const QString name = QString(400, QChar(u'é')) + QStringLiteral(".pdf");
        const QString plain = plainFileName(name);
        // The limit counts UTF-8 bytes, not characters. Each é takes two, so the name starts at
        // 804 bytes, and beside the four of .pdf at most 98 of them fit.
        QVERIFY(plain.toUtf8().size() <= 200);
        QVERIFY(plain.endsWith(QStringLiteral(".pdf")));
        const QString emoji = QString::fromUtf8("😀").repeated(300);
        const QString cut = plainFileName(emoji);
        QVERIFY(cut.toUtf8().size() <= 200);
        // Each emoji takes four bytes and two QChars. A cut between the two would leave a lone
        // high surrogate at the end.
        QVERIFY(!cut.isEmpty() && !cut.back().isHighSurrogate());
    }

    // The counter starts at 2 and goes before the last dot, or at the end when there is no dot.
    void uniqueNamesCountUp_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("third");
        QTest::newRow("extension") << "foto.jpg"
                                   << "foto (2).jpg"
                                   << "foto (3).jpg";
        QTest::newRow("no dot") << "LEEME"
                                << "LEEME (2)"
                                << "LEEME (3)";
        QTest::newRow("last dot only") << "a.tar.gz"
                                       << "a.tar (2).gz"
                                       << "a.tar (3).gz";
        // The counter is added to the replacement name, not to the blanks.
        QTest::newRow("blanks only") << "  "
                                     << "adjunto (2)"
                                     << "adjunto (3)";
    }
    void uniqueNamesCountUp()
    {
        QFETCH(QString, name);
        QFETCH(QString, second);
        QFETCH(QString, third);
        const QString downloads = home(QStringLiteral("Downloads"));
        // Without this folder the save would fall back to another one.
        QVERIFY(QDir().mkpath(downloads));

        // A cancelled dialog saves into Downloads under a free name.
        const auto first = save("1", name);
        QVERIFY(first);
        QCOMPARE(QFileInfo(*first).fileName(), plainFileName(name));
        const auto two = save("2", name);
        QVERIFY(two);
        QCOMPARE(QFileInfo(*two).fileName(), second);
        const auto three = save("3", name);
        QVERIFY(three);
        QCOMPARE(QFileInfo(*three).fileName(), third);
        // The first file still holds its own byte, so the later saves did not overwrite it.
        QCOMPARE(readFile(*first), QByteArray("1"));
        QCOMPARE(readFile(*three), QByteArray("3"));
        QVERIFY(logText().contains(QStringLiteral("adjunto guardado en ") + *three));
    }

    void danglingLinkIsNotWrittenThrough()
    {
        const QString downloads = home(QStringLiteral("Downloads"));
        QVERIFY(QDir().mkpath(downloads));
        const QString outside = home(QStringLiteral("outside.txt"));
        // The link's target is never created. An existence check that follows links would call the
        // name free, and writing to it would create outside.txt beyond the downloads folder.
        QVERIFY(QFile::link(outside, downloads + QStringLiteral("/nota.txt")));
        const auto saved = save("x", QStringLiteral("nota.txt"));
        QVERIFY(saved);
        QCOMPARE(QFileInfo(*saved).fileName(), QStringLiteral("nota (2).txt"));
        // Nothing may have been written through the link.
        QVERIFY(!QFileInfo::exists(outside));
    }

    void downloadsFolderChoice_data()
    {
        QTest::addColumn<QString>("xdg");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("expected");
        QTest::newRow("XDG_DOWNLOAD_DIR when it exists") << "mine" << QStringList {"mine", "Downloads"} << "mine";
        QTest::newRow("missing XDG_DOWNLOAD_DIR falls back to Descargas")
            << "missing" << QStringList {"Descargas"} << "Descargas";
        QTest::newRow("blank XDG_DOWNLOAD_DIR") << "  " << QStringList {"Downloads"} << "Downloads";
        // When both folders exist, Downloads wins over Descargas.
        QTest::newRow("desktop's Downloads folder first")
            << "" << QStringList {"Descargas", "Downloads"} << "Downloads";
        // The empty expected value stands for the home folder itself.
        QTest::newRow("home when neither exists") << "" << QStringList {} << "";
    }
    void downloadsFolderChoice()
    {
        QFETCH(QString, xdg);
        QFETCH(QStringList, folders);
        QFETCH(QString, expected);
        for (const QString &folder : folders) {
            QVERIFY(QDir().mkpath(home(folder)));
        }
        if (!xdg.isEmpty()) {
            // Blanks are passed on as they are, while a name becomes an absolute path under the
            // home folder. An empty value leaves the variable unset, as init left it.
            qputenv("XDG_DOWNLOAD_DIR", xdg.trimmed().isEmpty() ? xdg.toUtf8() : home(xdg).toUtf8());
        }
        // Canonical paths are compared because the temporary folder may be reached through a
        // symbolic link.
        QCOMPARE(QDir(downloadsDir()).canonicalPath(), QDir(home(expected)).canonicalPath());
    }

    void dialogChoiceReplacesFile()
    {
        const QString chosen = home(QStringLiteral("elegido.bin"));
        QFile existing(chosen);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        // These 28 bytes are longer than the new content, so a write that did not truncate the
        // file would leave a visible tail.
        existing.write("old contents that are longer");
        existing.close();
        setSaveFileDialog(dialogAnswering(chosen));
        // A path chosen in the dialog is used as it is: no counter is added although the file
        // exists, and the suggested name plays no part.
        QCOMPARE(save("new", QStringLiteral("ignored.bin")), std::optional<QString>(chosen));
        QCOMPARE(readFile(chosen), QByteArray("new"));
    }

    void failingDialogFallsBackToDownloads()
    {
        QVERIFY(QDir().mkpath(home(QStringLiteral("Downloads"))));
        setSaveFileDialog(failingDialog());
        const auto saved = save("data", QStringLiteral("a.txt"));
        QVERIFY(saved);
        QCOMPARE(QFileInfo(*saved).absolutePath(), home(QStringLiteral("Downloads")));
        // The text of the exception closes the log line, so the reason for the fallback can be
        // read there.
        QVERIFY(logText().contains(QStringLiteral("el diálogo de guardado falló, se usa Descargas: sin portal")));
    }

    // The real save dialog: what the user picks is where the file goes; closing it falls back to Downloads.
    void realDialog_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("path chosen") << true;
        QTest::newRow("dialog cancelled") << false;
    }
    void realDialog()
    {
        QFETCH(bool, accept);
        QVERIFY(QDir().mkpath(home(QStringLiteral("Downloads"))));
        QVERIFY(QDir().mkpath(home(QStringLiteral("elsewhere"))));
        setSaveFileDialog({});
        // The outer optional is filled when the coroutine has finished, the inner one when a file
        // was saved.
        auto outcome = std::make_shared<std::optional<std::optional<QString>>>();
        // The pointer is a parameter and not a capture: the lambda object dies at the end of this
        // statement, while parameters are kept in the coroutine frame. The task waits at co_await
        // until the dialog is closed.
        auto runner = [](std::shared_ptr<std::optional<std::optional<QString>>> out) -> QCoro::Task<> {
            auto pending = saveBytesWithDialog("payload", QStringLiteral("Guardar archivo"), QStringLiteral("nota.txt"));
            *out = co_await std::move(pending);
        }(outcome);

        QFileDialog *dialog = nullptr;
        // The window appears only while events are processed, so the macro repeats the search
        // between event loop runs until a visible file dialog turns up or 20 seconds pass.
        QTRY_VERIFY_WITH_TIMEOUT((dialog = [] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *found = qobject_cast<QFileDialog *>(widget); found && found->isVisible()) {
                    return found;
                }
            }
            // The cast gives both return statements the same type, which the deduced return type
            // of the lambda requires.
            return static_cast<QFileDialog *>(nullptr);
        }()) != nullptr, 20000);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Guardar archivo"));
        // Differs from the fallback in both folder and file name, so the two outcomes cannot be
        // confused.
        const QString chosen = home(QStringLiteral("elsewhere/elegido.txt"));
        if (accept) {
            dialog->selectFile(chosen);
            static_cast<QDialog *>(dialog)->accept(); // QFileDialog hides it; the override still runs
        } else {
            dialog->reject();
        }
        QTRY_VERIFY_WITH_TIMEOUT(outcome->has_value(), 20000);
        // One star goes through the shared pointer, the other through the outer optional, which
        // the wait above has shown to be filled.
        const std::optional<QString> saved = **outcome;
        QVERIFY(saved);
        if (accept) {
            QCOMPARE(*saved, chosen);
        } else {
            QCOMPARE(QFileInfo(*saved).absolutePath(), home(QStringLiteral("Downloads")));
            QCOMPARE(QFileInfo(*saved).fileName(), QStringLiteral("nota.txt"));
        }
        QCOMPARE(readFile(*saved), QByteArray("payload"));
    }

    void readOnlyFolderYieldsNothing()
    {
        // A folder that does not exist fails for every user (root writes through read-only permissions).
        setSaveFileDialog(dialogAnswering(home(QStringLiteral("no/such/folder/x.txt"))));
        // A failed write to the chosen path gives no path at all; it is not tried again in the
        // downloads folder.
        QCOMPARE(save("data", QStringLiteral("x.txt")), std::nullopt);
        QVERIFY(logText().contains(QStringLiteral("no se pudo escribir el adjunto: ")));
        // No success line may stand beside the failure.
        QVERIFY(!logText().contains(QStringLiteral("adjunto guardado en ")));
    }
};

// Creates a QApplication, which the real file dialog needs as a widget.
QTEST_MAIN(TestMediaDownload)
#include "tst_media_download.moc"
