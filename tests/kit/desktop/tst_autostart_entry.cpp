/*
 * Checks the desktop file that starts a program at login: where it is put, what is written into
 * it, how its enabled state is read back and how the command line is quoted. The entries are real
 * files below a temporary directory, which initTestCase sets as XDG_CONFIG_HOME before any entry
 * is made. Tests that turn an entry on turn it off again, so the next one finds no file left over.
 */
#include "kit/desktop/autostart_entry.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestAutostartEntry : public QObject
{
    Q_OBJECT

private:
    // Has to live as long as the test object, since the directory is deleted with it.
    QTemporaryDir m_config;

    // A file that cannot be opened reads as empty text, which the check for the group header then
    // reports.
    static QString readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // A failed QVERIFY returns from this helper only; the calling test runs on, already marked as
    // failed. The file is closed on return, so its content is there for the next reader.
    static void writeFile(const QString &path, const QByteArray &text)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        // Keeps the tests away from the autostart folder of the user running them.
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    }

    void onWritesOffRemoves()
    {
        kit::AutostartEntry entry(QStringLiteral("Kit Test Phone"), QStringLiteral("/opt/kit test/bin/kit-phone"));
        // The name is put in lower case and its blanks become hyphens.
        QCOMPARE(entry.filePath(), m_config.path() + QStringLiteral("/autostart/kit-test-phone.desktop"));
        QVERIFY(!entry.isEnabled());
        // Turning off what is not there is fine.
        QVERIFY(entry.setEnabled(false));

        QVERIFY(entry.setEnabled(true));
        QVERIFY(entry.isEnabled());
        const QString text = readAll(entry.filePath());
        QVERIFY2(text.startsWith(QLatin1String("[Desktop Entry]\n")), qPrintable(text));
        // The line breaks on both sides make this match a whole line, not a part of another one.
        QVERIFY2(text.contains(QLatin1String("\nType=Application\n")), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("\nName=Kit Test Phone\n")), qPrintable(text));
        // The blank in the path is why the program is quoted; a plain path is written bare.
        QVERIFY2(text.contains(QLatin1String("\nExec=\"/opt/kit test/bin/kit-phone\"\n")), qPrintable(text));

        // Turning on twice leaves one valid entry.
        QVERIFY(entry.setEnabled(true));
        QVERIFY(entry.isEnabled());

        QVERIFY(entry.setEnabled(false));
        QVERIFY(!QFile::exists(entry.filePath()));
        QVERIFY(!entry.isEnabled());
    }

    void fileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fileId");
        QTest::addColumn<QString>("file");
        QTest::newRow("derived from the name")
            << QStringLiteral("Kit Test Phone") << QStringLiteral("") << QStringLiteral("kit-test-phone.desktop");
        QTest::newRow("given, its case kept")
            << QStringLiteral("Kit (Demo)") << QStringLiteral("kit-Demo") << QStringLiteral("kit-Demo.desktop");
        QTest::newRow("given, underscore kept")
            << QStringLiteral("Kit (a_b)") << QStringLiteral("kit-a_b") << QStringLiteral("kit-a_b.desktop");
        // Both dots, the slash and the blank each become a hyphen, which gives three in front and
        // one inside. The file thus stays in the autostart folder.
        QTest::newRow("given, separators replaced")
            << QStringLiteral("Kit") << QStringLiteral("../kit x") << QStringLiteral("---kit-x.desktop");
    }
    void fileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, fileId);
        QFETCH(QString, file);
        const kit::AutostartEntry entry(name, QStringLiteral("/bin/true"), {}, fileId);
        QCOMPARE(entry.filePath(), m_config.path() + QStringLiteral("/autostart/") + file);
    }

    void enabledState_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("plain entry") << QByteArray("[Desktop Entry]\nType=Application\nExec=x\n") << true;
        // The desktop entry format treats Hidden=true as if the file were deleted, so a file that
        // exists can still mean off.
        QTest::newRow("hidden by the user") << QByteArray("[Desktop Entry]\nExec=x\nHidden=true\n") << false;
        QTest::newRow("hidden false") << QByteArray("[Desktop Entry]\nExec=x\nHidden=false\n") << true;
        QTest::newRow("disabled in GNOME") << QByteArray("[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n") << false;
        // Only keys in the Desktop Entry group count, so the reader has to notice where that group
        // ends.
        QTest::newRow("hidden in another group only")
            << QByteArray("[Desktop Entry]\nExec=x\n[Desktop Action y]\nHidden=true\n") << true;
    }
    void enabledState()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, enabled);
        kit::AutostartEntry entry(QStringLiteral("Kit State"), QStringLiteral("/bin/true"));
        // Creates the autostart folder too, which writeFile does not do; the content is then
        // replaced by the row's own.
        QVERIFY(entry.setEnabled(true));
        writeFile(entry.filePath(), content);
        QCOMPARE(entry.isEnabled(), enabled);
        // The rows share one file, so it is removed before the next row.
        QVERIFY(entry.setEnabled(false));
    }

    void execLineQuoting_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain path") << QStringLiteral("/usr/bin/kit") << QStringList {}
                                    << QStringLiteral("/usr/bin/kit");
        QTest::newRow("blank in path") << QStringLiteral("/home/a b/kit") << QStringList {}
                                       << QStringLiteral("\"/home/a b/kit\"");
        // A percent sign begins a field code in an Exec line, so a literal one is doubled.
        QTest::newRow("percent is not a field code")
            << QStringLiteral("/opt/100%/kit") << QStringList {} << QStringLiteral("/opt/100%%/kit");
        // The argument is quoted as a whole, and inside the quotes the dollar sign and the double
        // quote also get a backslash. Brackets, blanks and the tilde need the quotes alone.
        QTest::newRow("shell characters are quoted and escaped")
            << QStringLiteral("/opt/kit") << QStringList {QStringLiteral("$(rm -rf ~)"), QStringLiteral("a\"b")}
            << QStringLiteral("/opt/kit \"\\$(rm -rf ~)\" \"a\\\"b\"");
        // Without the pair of quotes the argument would vanish from the command line.
        QTest::newRow("empty argument kept")
            << QStringLiteral("/opt/kit") << QStringList {QString()} << QStringLiteral("/opt/kit \"\"");
    }
    void execLineQuoting()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, exec);
        QCOMPARE(kit::AutostartEntry::execLine(program, arguments), exec);
    }

    void nameWithNewlineStaysOneLine()
    {
        // Written out raw, the line break would end the Name line and begin a second Exec line
        // with another program.
        kit::AutostartEntry entry(QStringLiteral("Kit\nExec=/bin/evil"), QStringLiteral("/bin/true"));
        QVERIFY(entry.setEnabled(true));
        const QString text = readAll(entry.filePath());
        // Looks for the text at the start of a line only; inside the value of Name it would be
        // harmless.
        QVERIFY2(!text.contains(QLatin1String("\nExec=/bin/evil")), qPrintable(text));
        QVERIFY(entry.setEnabled(false));
    }
};

QTEST_GUILESS_MAIN(TestAutostartEntry)
#include "tst_autostart_entry.moc"
