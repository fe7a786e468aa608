#include <QTest>

#include "kit/media/media_module_location.h"
#include "kit/media/program_module.h"
#include "features/email/mail_prep_location.h"
#include "kit/sound/sound_module_location.h"
#include "services/telephony/pjsip/pjsip_bindings.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>

using tervanis::PjsipBindings;
using tervanis::testsupport::sourcePath;
using tervanis::testsupport::testBinaryPath;

// scripts/run.sh builds the `demo` target alone before the window appears. Whatever the run scripts start from the
// build folder, and whatever the application looks for beside itself at run time, must be made by that target, and
// no other program (a test, a benchmark) may be. Read from this build folder's build graph rather than from a
// build of its own, so it costs a second.
class TestDemoTargets : public QObject
{
    Q_OBJECT

    QString m_build;
    QString m_ninja;
    // Every file a build step makes, with the step's rule.
    QHash<QString, QString> m_outputs;
    // What building the demo target makes or reads, as absolute paths.
    QSet<QString> m_demo;

    QString absolute(const QString &path) const { return QDir::cleanPath(QDir(m_build).absoluteFilePath(path)); }

    // The lines ninja prints for a tool of this build folder; nothing when it fails.
    std::optional<QStringList> ninjaTool(const QStringList &arguments) const
    {
        QProcess ninja;
        ninja.setWorkingDirectory(m_build);
        ninja.start(m_ninja, QStringList {QStringLiteral("-t")} + arguments);
        if (!ninja.waitForFinished(120000) || ninja.exitStatus() != QProcess::NormalExit || ninja.exitCode() != 0) {
            qWarning() << m_ninja << arguments << ninja.readAllStandardError();
            return std::nullopt;
        }
        return QString::fromUtf8(ninja.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The files of this build folder a script names as "$build/<path>" and the build makes.
    QStringList builtFilesNamedBy(const QString &script) const
    {
        QFile file(sourcePath(QStringLiteral("scripts/") + script));
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        static const QRegularExpression named(QStringLiteral("\\$build/([A-Za-z0-9_./-]+)"));
        QStringList built;
        auto it = named.globalMatch(QString::fromUtf8(file.readAll()));
        while (it.hasNext()) {
            const QString path = absolute(it.next().captured(1));
            if (m_outputs.contains(path) && !built.contains(path)) {
                built.append(path);
            }
        }
        return built;
    }

    static bool isProgramRule(const QString &rule) { return rule.contains(QLatin1String("_EXECUTABLE_LINKER__")); }

private slots:
    void initTestCase()
    {
        m_build = QDir::cleanPath(testBinaryPath(QStringLiteral("..")));
        QFile cache(m_build + QStringLiteral("/CMakeCache.txt"));
        QVERIFY2(cache.open(QIODevice::ReadOnly), qPrintable(cache.fileName()));
        const QRegularExpression makeProgram(
            QStringLiteral("^CMAKE_MAKE_PROGRAM:[A-Z]+=(.*)$"), QRegularExpression::MultilineOption);
        m_ninja = makeProgram.match(QString::fromUtf8(cache.readAll())).captured(1).trimmed();
        if (!m_ninja.endsWith(QLatin1String("ninja"))) {
            QSKIP("the build graph is read with ninja's tools; this build folder uses another build program");
        }

        const auto targets = ninjaTool({QStringLiteral("targets"), QStringLiteral("all")});
        QVERIFY(targets);
        for (const QString &line : *targets) {
            const qsizetype colon = line.lastIndexOf(QLatin1String(": "));
            const QString rule = line.mid(colon + 2).trimmed();
            // Phony names and the configure step's files (the cache the run script reads) are not made by a build.
            if (colon > 0 && rule != u"phony" && rule != u"RERUN_CMAKE") {
                m_outputs.insert(absolute(line.left(colon)), rule);
            }
        }
        // The demo's part of the build graph: its file nodes are what building it makes or reads (the graph's other
        // nodes, drawn as ellipses, are the build steps).
        const auto graph = ninjaTool({QStringLiteral("graph"), QStringLiteral("demo")});
        QVERIFY(graph);
        static const QRegularExpression fileNode(QStringLiteral("^\"[^\"]+\" \\[label=\"([^\"]+)\"\\]$"));
        for (const QString &line : *graph) {
            const QRegularExpressionMatch match = fileNode.match(line);
            if (match.hasMatch()) {
                m_demo.insert(absolute(match.captured(1)));
            }
        }
        QVERIFY2(!m_demo.isEmpty(), "the build has no demo target");
    }

    // Where the application looks for its mail preparation helper.
    QStringList mailHelperFiles() const
    {
        return kit::programModuleFiles(absolute(QStringLiteral("src")), tervanis::kMailPrepProgramFileName);
    }

    void demoBuildsWhatTheRunScriptsStart_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("the demo") << QStringLiteral("run.sh");
        QTest::newRow("the stand-in and its PBX") << QStringLiteral("demo-stack.sh");
        QTest::newRow("the supervisor's window") << QStringLiteral("demo-supervisor.sh");
    }

    void demoBuildsWhatTheRunScriptsStart()
    {
        QFETCH(QString, script);
        const QStringList started = builtFilesNamedBy(script);
        QVERIFY2(!started.isEmpty(), qPrintable(script + QStringLiteral(" starts no program of the build")));
        for (const QString &program : started) {
            QVERIFY2(m_demo.contains(program), qPrintable(program + QStringLiteral(" is not built by the demo")));
        }
    }

    void demoBuildsWhatTheApplicationLoads_data()
    {
        QTest::addColumn<QStringList>("candidates");
        const QString programFolder = absolute(QStringLiteral("src"));
        QTest::newRow("media module") << kit::programModuleFiles(programFolder, kit::media::kMediaModuleFileName);
        QTest::newRow("sound module") << kit::programModuleFiles(programFolder, kit::sound::kSoundModuleFileName);
        QTest::newRow("native SIP library") << PjsipBindings::bundledFiles(programFolder);
        QTest::newRow("mail preparation helper") << mailHelperFiles();
    }

    void demoBuildsWhatTheApplicationLoads()
    {
        QFETCH(QStringList, candidates);
        for (QString &candidate : candidates) {
            candidate = QDir::cleanPath(candidate);
        }
        const auto built = std::find_if(candidates.cbegin(), candidates.cend(),
            [this](const QString &candidate) { return m_demo.contains(candidate); });
        QVERIFY2(built != candidates.cend(),
            qPrintable(QStringLiteral("none of these is built by the demo: ") + candidates.join(QStringLiteral(", "))));
    }

    // The run command waits for nothing it does not run: the tests and benchmarks come with the test command.
    void demoBuildsNoOtherProgram()
    {
        QSet<QString> started;
        for (const QString &script :
            {QStringLiteral("run.sh"), QStringLiteral("demo-stack.sh"), QStringLiteral("demo-supervisor.sh")}) {
            for (const QString &program : builtFilesNamedBy(script)) {
                started.insert(program);
            }
        }
        // The application starts the mail preparation helper itself.
        for (const QString &file : mailHelperFiles()) {
            started.insert(QDir::cleanPath(file));
        }
        int programs = 0;
        for (const QString &file : std::as_const(m_demo)) {
            if (!isProgramRule(m_outputs.value(file))) {
                continue;
            }
            ++programs;
            QVERIFY2(started.contains(file), qPrintable(file + QStringLiteral(" is built by the demo but never run")));
        }
        QVERIFY(programs > 0);
    }
};

QTEST_GUILESS_MAIN(TestDemoTargets)
#include "tst_demo_targets.moc"
