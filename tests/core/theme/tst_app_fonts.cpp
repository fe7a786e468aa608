#include <QTest>

#include <QApplication>
#include <QTemporaryDir>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>

#include "core/theme/app_fonts.h"

using tervanis::AppFontFamilies;
using tervanis::registerAppFonts;

// The bundled fonts must load from the resources alone: a machine without the font packages shows the same
// interface, icons and emoji included.
class TestAppFonts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_families = registerAppFonts(); }

    void familiesAreRegistered()
    {
        QCOMPARE(m_families.text, QStringLiteral("Inter"));
        QCOMPARE(m_families.icons, QStringLiteral("Material Icons"));
        QCOMPARE(m_families.emoji, QStringLiteral("Noto Color Emoji"));
        const QStringList known = QFontDatabase::families();
        QVERIFY(known.contains(m_families.text));
        QVERIFY(known.contains(m_families.icons));
        QVERIFY(known.contains(m_families.emoji));
        // With no system font at all, every bundled file is registered.
        QCOMPARE(m_families.bundled.size(), 6);
    }

    void secondCallRegistersNothingNew()
    {
        const QStringList before = QFontDatabase::families();
        const AppFontFamilies again = registerAppFonts();
        QCOMPARE(again.text, m_families.text);
        QCOMPARE(again.icons, m_families.icons);
        QCOMPARE(again.emoji, m_families.emoji);
        QCOMPARE(QFontDatabase::families(), before);
    }

    void textWeightsOfTheTheme_data()
    {
        QTest::addColumn<int>("weight");
        QTest::newRow("regular 400") << int(QFont::Normal);
        QTest::newRow("medium 500") << int(QFont::Medium);
        QTest::newRow("semibold 600") << int(QFont::DemiBold);
        QTest::newRow("bold 700") << int(QFont::Bold);
    }

    void textWeightsOfTheTheme()
    {
        QFETCH(int, weight);
        QFont font(m_families.text);
        font.setWeight(QFont::Weight(weight));
        const QFontInfo info(font);
        QCOMPARE(info.family(), m_families.text);
        QCOMPARE(int(info.weight()), weight); // a real face of that weight, not a synthesised one
    }

    void themeFamilyFallsBackToInter()
    {
        QCOMPARE(QFontInfo(QFont(QStringLiteral("Poppins"))).family(), m_families.text);
    }

    void glyphsArePresent_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<uint>("codePoint");
        QTest::newRow("icon: call") << "Material Icons" << 0xe0b0u;
        QTest::newRow("icon: mic off") << "Material Icons" << 0xe02bu;
        QTest::newRow("emoji: grinning face") << "Noto Color Emoji" << 0x1f600u;
        QTest::newRow("text: n with tilde") << "Inter" << 0xf1u;
    }

    void glyphsArePresent()
    {
        QFETCH(QString, family);
        QFETCH(uint, codePoint);
        QVERIFY(QFontMetrics(QFont(family)).inFontUcs4(codePoint));
    }

    // An emoji typed into ordinary text is drawn in colour through the emoji font.
    void emojiInTextRendersInColour()
    {
        QLabel label(QString::fromUcs4(U"\U0001F600"));
        label.setFont(QFont(m_families.text, 28));
        label.setStyleSheet(QStringLiteral("background: white; color: black;"));
        label.resize(64, 64);
        const QImage image = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
        int coloured = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                coloured += c.saturation() > 100 ? 1 : 0;
            }
        }
        QVERIFY2(coloured > 50, qPrintable(QStringLiteral("coloured pixels: %1").arg(coloured)));
    }

private:
    AppFontFamilies m_families;
};

// Runs with a font configuration that sees no system font at all, so every font the test finds came from the
// application's resources.
int main(int argc, char **argv)
{
    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("fonts.conf")));
    if (!dir.isValid() || !config.open(QIODevice::WriteOnly)) {
        return 1;
    }
    config.write(QStringLiteral("<?xml version=\"1.0\"?>\n<fontconfig><dir>%1/none</dir><cachedir>%1/cache</cachedir>"
                                "</fontconfig>\n")
                     .arg(dir.path())
                     .toUtf8());
    config.close();
    qputenv("FONTCONFIG_FILE", QFile::encodeName(config.fileName()));

    QApplication app(argc, argv);
    TestAppFonts test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_app_fonts.moc"
