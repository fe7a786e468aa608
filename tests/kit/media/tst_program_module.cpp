#include "kit/media/media_module.h"
#include "kit/media/media_module_location.h"
#include "kit/media/program_module.h"
#include "kit/sound/sound_module.h"
#include "kit/sound/sound_module_location.h"
#include "support/test_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

// Where the program looks for its media and sound modules: beside itself and in the library folders of an
// installation, never in the folder it was built in.
class TestProgramModule : public QObject
{
    Q_OBJECT

    static QString buildFolder() { return QDir::cleanPath(tervanis::testsupport::testBinaryPath(QStringLiteral(".."))); }

private slots:
    void lookedForBesideTheProgramOnly_data()
    {
        QTest::addColumn<QString>("programFolder");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("media, installed in /opt")
            << QStringLiteral("/opt/tervanis/bin") << QString::fromLatin1(kit::media::kMediaModuleFileName)
            << QStringList {QStringLiteral("/opt/tervanis/bin/libtervanis_media.so"),
                   QStringLiteral("/opt/tervanis/lib/tervanis/libtervanis_media.so"),
                   QStringLiteral("/opt/tervanis/lib/libtervanis_media.so")};
        QTest::newRow("sound, installed in /usr")
            << QStringLiteral("/usr/bin/") << QString::fromLatin1(kit::sound::kSoundModuleFileName)
            << QStringList {QStringLiteral("/usr/bin/libtervanis_sound.so"),
                   QStringLiteral("/usr/lib/tervanis/libtervanis_sound.so"),
                   QStringLiteral("/usr/lib/libtervanis_sound.so")};
        QTest::newRow("no program folder") << QString() << QString::fromLatin1(kit::media::kMediaModuleFileName)
                                           << QStringList();
    }
    void lookedForBesideTheProgramOnly()
    {
        QFETCH(QString, programFolder);
        QFETCH(QString, fileName);
        QFETCH(QStringList, files);
        QCOMPARE(kit::programModuleFiles(programFolder, fileName.toLatin1().constData()), files);
    }

    // A program copied out of the build tree, with no module beside it, finds none: the build folder is not
    // among the places tried, so nothing of it is loaded into the program.
    void aProgramAwayFromTheBuildFindsNone()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("bin")));
        const QString program = root.filePath(QStringLiteral("bin"));
        for (const char *name : {kit::media::kMediaModuleFileName, kit::sound::kSoundModuleFileName}) {
            const QStringList files = kit::programModuleFiles(program, name);
            for (const QString &file : files) {
                QVERIFY2(file.startsWith(root.path() + QLatin1Char('/')), qPrintable(file));
            }
            QString error;
            QVERIFY(!kit::openProgramModule(files, kit::sound::kSoundModuleEntryPoint, QStringLiteral("sound"), &error));
            QVERIFY2(error.contains(QStringLiteral("was not found")), qPrintable(error));
            QVERIFY2(!error.contains(buildFolder()), qPrintable(error));
        }
    }

    // The build writes the modules where a program of this build tree looks: the application in <build>/src and
    // the tests and benchmarks in their own folders all reach <build>/lib/tervanis as ../lib/tervanis.
    void theBuildPutsThemWhereItsProgramsLook_data()
    {
        QTest::addColumn<QString>("programFolder");
        QTest::newRow("the application") << tervanis::testsupport::testBinaryPath(QStringLiteral("../src"));
        QTest::newRow("a test") << QCoreApplication::applicationDirPath();
        QTest::newRow("a benchmark") << tervanis::testsupport::testBinaryPath(QStringLiteral("../bench"));
    }
    void theBuildPutsThemWhereItsProgramsLook()
    {
        QFETCH(QString, programFolder);
        for (const char *name : {kit::media::kMediaModuleFileName, kit::sound::kSoundModuleFileName}) {
            const QStringList files = kit::programModuleFiles(programFolder, name);
            const bool found = std::any_of(
                files.cbegin(), files.cend(), [](const QString &file) { return QFileInfo(file).isFile(); });
            QVERIFY2(found, qPrintable(files.join(QStringLiteral(", "))));
        }
        // This test's own process loads one from there, as the program does.
        QString error;
        QVERIFY2(kit::openProgramModule(kit::programModuleFiles(kit::sound::kSoundModuleFileName),
                     kit::sound::kSoundModuleEntryPoint, QStringLiteral("sound"), &error),
            qPrintable(error));
    }

    // The program and its libraries name the modules by file name alone: no path of this build tree is kept in
    // them to load a module from.
    void theProgramKeepsNoBuildPath_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("the executable") << tervanis::testsupport::testBinaryPath(QStringLiteral("../src/tervanis"));
        QTest::newRow("the desktop layer")
            << tervanis::testsupport::testBinaryPath(QStringLiteral("../src/libtervanis_kit.so"));
    }
    void theProgramKeepsNoBuildPath()
    {
        QFETCH(QString, file);
        QFile binary(file);
        if (!binary.exists()) {
            QSKIP("not a separate file in this build (the layer is inside the executable)");
        }
        QVERIFY(binary.open(QIODevice::ReadOnly));
        const QByteArray bytes = binary.readAll();
        for (const char *name : {kit::media::kMediaModuleFileName, kit::sound::kSoundModuleFileName}) {
            const QByteArray needle(name);
            for (qsizetype at = bytes.indexOf(needle); at >= 0; at = bytes.indexOf(needle, at + 1)) {
                QVERIFY2(at == 0 || bytes.at(at - 1) != '/',
                    qPrintable(QStringLiteral("%1 holds a path to %2").arg(file, QString::fromLatin1(name))));
            }
        }
        QVERIFY(!bytes.contains((buildFolder() + QStringLiteral("/lib/tervanis")).toUtf8()));
    }
};

QTEST_GUILESS_MAIN(TestProgramModule)
#include "tst_program_module.moc"
