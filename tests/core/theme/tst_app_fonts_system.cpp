#include <QTest>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>

#include "core/theme/app_fonts.h"

using tervanis::AppFontFamilies;
using tervanis::registerAppFonts;

// With the system's fonts in place (the machine's font packages), the bundled copies of families the system
// already has are not registered, and every text, icon and emoji still resolves to a face of the right family
// and weight.
class TestAppFontsSystem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        for (const char *family : {"Inter", "Material Icons", "Noto Color Emoji"}) {
            if (!QFontDatabase::hasFamily(QString::fromLatin1(family))) {
                QSKIP("the machine's font packages are not installed (scripts/setup.sh installs them)");
            }
        }
        m_families = registerAppFonts();
    }

    void systemFamiliesAreUsedAsTheyStand()
    {
        QCOMPARE(m_families.text, QStringLiteral("Inter"));
        QCOMPARE(m_families.icons, QStringLiteral("Material Icons"));
        QCOMPARE(m_families.emoji, QStringLiteral("Noto Color Emoji"));
        QVERIFY2(m_families.bundled.isEmpty(), qPrintable(m_families.bundled.join(QLatin1Char(' '))));
    }

    void resolvedFaces_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("weight");
        QTest::addColumn<uint>("codePoint");
        QTest::newRow("text regular") << "Inter" << int(QFont::Normal) << 0xf1u;
        QTest::newRow("text medium") << "Inter" << int(QFont::Medium) << 0xf1u;
        QTest::newRow("text semibold") << "Inter" << int(QFont::DemiBold) << 0xf1u;
        QTest::newRow("text bold") << "Inter" << int(QFont::Bold) << 0xf1u;
        QTest::newRow("theme family") << "Poppins" << int(QFont::Normal) << 0xf1u;
        QTest::newRow("icon: call") << "Material Icons" << int(QFont::Normal) << 0xe0b0u;
        QTest::newRow("emoji: grinning face") << "Noto Color Emoji" << int(QFont::Normal) << 0x1f600u;
    }

    void resolvedFaces()
    {
        QFETCH(QString, family);
        QFETCH(int, weight);
        QFETCH(uint, codePoint);
        QFont font(family);
        font.setWeight(QFont::Weight(weight));
        const QFontInfo info(font);
        QCOMPARE(info.family(), family == QLatin1String("Poppins") ? m_families.text : family);
        QCOMPARE(int(info.weight()), weight);
        QVERIFY(QRawFont::fromFont(font).supportsCharacter(codePoint));
    }

    // The emoji fallback of the text family holds whichever file the emoji come from.
    void textFallsBackToTheEmojiFont()
    {
        const QStringList substitutes = QFont::substitutes(m_families.text);
        QVERIFY2(substitutes.contains(m_families.emoji, Qt::CaseInsensitive),
            qPrintable(substitutes.join(QLatin1Char(','))));
    }

private:
    AppFontFamilies m_families;
};

QTEST_MAIN(TestAppFontsSystem)
#include "tst_app_fonts_system.moc"
