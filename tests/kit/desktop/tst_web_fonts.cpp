/*
 * Checks that excludeWebFonts takes WOFF and WOFF2 files out of the fontconfig list and that Qt,
 * started later, still finds the icon family. The current fontconfig configuration is shared by
 * the whole process, so the order counts: initTestCase notes whether web fonts were there and then
 * excludes them, the first two tests query fontconfig directly, and the last one starts Qt.
 */
#include <QTest>

#include <QGuiApplication>
#include <QRawFont>
#include <QFont>

#include "kit/desktop/web_fonts.h"

#include <fontconfig/fontconfig.h>

namespace {

// Every file of the font list.
QStringList listedFiles()
{
    QStringList files;
    FcPattern *pattern = FcPatternCreate();
    FcObjectSet *objects = FcObjectSetBuild(FC_FILE, nullptr);
    // The empty pattern matches every font, and the null configuration means the current one,
    // where the effect of excludeWebFonts has to show.
    if (FcFontSet *set = FcFontList(nullptr, pattern, objects)) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8 *file = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch) {
                // The string belongs to the pattern, so it is copied before the set is destroyed.
                files.append(QString::fromUtf8(reinterpret_cast<const char *>(file)));
            }
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return files;
}

// The file the font list answers with for a family.
QString matchedFile(const char *family)
{
    FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>(family));
    // Matching expects both substitutions first: the configuration's rules, then the defaults for
    // what is still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    QString path;
    // fontconfig answers with the nearest font when the family is missing, so a result does not
    // prove that it is installed; the caller looks at the file name.
    if (FcPattern *match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8 *file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            path = QString::fromUtf8(reinterpret_cast<const char *>(file));
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}

} // namespace

// The machine's icon font package installs the font as TrueType, WOFF and WOFF2 (scripts/packages.txt).
class TestWebFonts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const QStringList before = listedFiles();
        m_hadWebFonts = std::any_of(before.begin(), before.end(), [](const QString &file) {
            return file.endsWith(QLatin1String(".woff2")) || file.endsWith(QLatin1String(".woff"));
        });
        kit::excludeWebFonts();
    }

    void webFontsAreLeftOut()
    {
        if (!m_hadWebFonts) {
            QSKIP("no web font installed here: scripts/setup.sh installs the icon font package");
        }
        const QStringList files = listedFiles();
        // An empty list would pass the loop below without checking anything.
        QVERIFY(!files.isEmpty());
        for (const QString &file : files) {
            QVERIFY2(!file.endsWith(QLatin1String(".woff2")) && !file.endsWith(QLatin1String(".woff")),
                qPrintable(file));
        }
    }

    void theIconFamilyIsReadFromItsTrueTypeFile()
    {
        const QString file = matchedFile("Material Icons");
        if (!file.contains(QLatin1String("MaterialIcons"))) {
            QSKIP("the icon font package is not installed here");
        }
        QVERIFY2(file.endsWith(QLatin1String(".ttf")), qPrintable(file));
    }

    // The toolkit, started afterwards, reads the same list and still draws the icons.
    void theToolkitUsesTheSameList()
    {
        int argc = 1;
        char name[] = "tst_web_fonts";
        char *argv[] = {name, nullptr};
        // The platform plugin is picked when the application object is built, so this comes first;
        // offscreen needs no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        const QRawFont icons = QRawFont::fromFont(QFont(QStringLiteral("Material Icons")));
        if (icons.familyName() != QLatin1String("Material Icons")) {
            QSKIP("the icon font package is not installed here");
        }
        QVERIFY(icons.supportsCharacter(0xe0b0u)); // the call icon
        const QStringList files = listedFiles();
        QVERIFY(std::none_of(files.begin(), files.end(), [](const QString &file) { return file.endsWith(".woff2"); }));
    }

private:
    bool m_hadWebFonts = false;
};

int main(int argc, char **argv)
{
    // No application object is made here: Qt must not read the fonts before initTestCase has
    // excluded the web fonts.
    TestWebFonts test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_web_fonts.moc"
