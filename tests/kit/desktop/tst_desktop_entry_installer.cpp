/*
 * Checks the packaged desktop entry as text, then runs its install script under sh and reads back
 * the files it leaves. The script's XDG variables point into a temporary directory, so each run
 * works on its own tree and not on the user's settings. The tests share only the packaging path
 * and can run in any order.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "support/test_paths.h"

namespace {

// An unreadable file gives an empty string, so a missing file shows up as a failed content check
// in the caller.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// The packaged desktop entry and the per-user installer that makes the application the handler of call links.
class TestDesktopEntryInstaller : public QObject
{
    Q_OBJECT

private:
    const QString m_packaging = tervanis::testsupport::sourcePath(QStringLiteral("packaging"));

private slots:
    void entryDeclaresTheCallSchemes()
    {
        const QString entry = readAll(m_packaging + QStringLiteral("/tervanis.desktop"));
        QVERIFY(entry.startsWith(QLatin1String("[Desktop Entry]\n")));
        // The newlines at both ends make this a whole-line match: another scheme, a missing one or
        // a different order fails.
        QVERIFY(entry.contains(QLatin1String("\nMimeType=x-scheme-handler/tel;x-scheme-handler/callto;"
                                             "x-scheme-handler/sip;x-scheme-handler/tervanis;\n")));
        // The link must reach the program as its argument.
        QVERIFY(entry.contains(QLatin1String("\nExec=tervanis %u\n")));
    }

    void installerSetsTheHandlersAndKeepsOtherChoices()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // The space and the dollar sign force the script to quote and escape the path in the Exec
        // line.
        const QString program = root.path() + QStringLiteral("/my bin/te$st");
        QVERIFY(QDir().mkpath(root.path() + QStringLiteral("/my bin")));
        QVERIFY(QFile::copy(QStringLiteral("/bin/true"), program));
        QFile mimeapps(root.path() + QStringLiteral("/mimeapps.list"));
        QVERIFY(mimeapps.open(QIODevice::WriteOnly));
        // Seeds one default that must be replaced (tel) and two lines that must survive: another
        // section's entry and the browser's text/html.
        mimeapps.write("[Added Associations]\nfoo=bar.desktop\n[Default Applications]\n"
                       "x-scheme-handler/tel=other.desktop\ntext/html=browser.desktop\n");
        // Closing writes out the buffered text before the script reads the file.
        mimeapps.close();

        QProcess installer;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), root.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.path());
        installer.setProcessEnvironment(env);
        installer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        installer.start(QStringLiteral("sh"), {m_packaging + QStringLiteral("/install-desktop-entry.sh"), program});
        QVERIFY(installer.waitForFinished(10000));
        QCOMPARE(installer.exitCode(), 0);

        const QString installed = readAll(root.path() + QStringLiteral("/data/applications/tervanis.desktop"));
        // A program at /tmp/x/my bin/te$st must appear as "/tmp/x/my bin/te\$st", with %u outside
        // the quotes.
        QVERIFY2(installed.contains(QStringLiteral("\nExec=\"%1\" %u\n")
                                        .arg(QString(program).replace(QLatin1String("$"), QLatin1String("\\$")))),
            qPrintable(installed));
        const QString defaults = readAll(mimeapps.fileName());
        // The exact comparison also rules out duplicates: tel changes in place, and the three
        // schemes without a line are appended in order.
        QCOMPARE(defaults,
            QStringLiteral("[Added Associations]\nfoo=bar.desktop\n[Default Applications]\n"
                           "x-scheme-handler/tel=tervanis.desktop\ntext/html=browser.desktop\n"
                           "x-scheme-handler/callto=tervanis.desktop\nx-scheme-handler/sip=tervanis.desktop\n"
                           "x-scheme-handler/tervanis=tervanis.desktop\n"));
    }

    void installerRefusesAMissingProgram()
    {
        QTemporaryDir root;
        QProcess installer;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), root.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.path());
        installer.setProcessEnvironment(env);
        installer.start(QStringLiteral("sh"),
            {m_packaging + QStringLiteral("/install-desktop-entry.sh"), root.path() + QStringLiteral("/missing")});
        QVERIFY(installer.waitForFinished(10000));
        QVERIFY(installer.exitCode() != 0);
        // XDG_DATA_HOME is the root itself here, hence no data directory in the path. A refusal
        // must not leave an entry behind.
        QVERIFY(!QFile::exists(root.path() + QStringLiteral("/applications/tervanis.desktop")));
    }
};

QTEST_GUILESS_MAIN(TestDesktopEntryInstaller)
#include "tst_desktop_entry_installer.moc"
