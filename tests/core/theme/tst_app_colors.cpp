/*
 * Checks the theme from single colours up to drawn widgets: light and dark values, call state
 * colours, the generated palette and style sheet, fonts, and how a stored or desktop preference
 * becomes a brightness. The mode is shared state in AppColors, and the colour getters answer for
 * whichever mode was set last, so tests that depend on it set it first. AppTheme::build() produces
 * theme data without changing that mode, while AppTheme::apply() switches it and restyles the
 * running application.
 */
#include <QTest>
#include <QSignalSpy>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyleOptionSlider>

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/call_state_colors.h"
#include "core/theme/platform_brightness.h"
#include "core/theme/theme_prefs_store.h"

using namespace tervanis;

using Getter = QColor (*)();
// The getters are static functions, so plain function pointers can travel in a data column and one
// test body can serve the whole table.
Q_DECLARE_METATYPE(Getter)
Q_DECLARE_METATYPE(tervanis::AppBrightness)

class TestAppColors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test function and data row. A failed check returns early from its test,
    // possibly in dark mode, so the reset cannot be left to the test body.
    void cleanup() { AppColors::setMode(AppBrightness::light); }

    void everyColourHasItsPairValue_data()
    {
        // Values are in the 0xAARRGGBB layout that QColor::rgba() returns. The leading FF is full
        // opacity, so a colour that turned translucent would fail too.
        QTest::addColumn<Getter>("getter");
        QTest::addColumn<quint32>("light");
        QTest::addColumn<quint32>("dark");
        QTest::newRow("bg") << Getter(&AppColors::bg) << 0xFFF5F5F7u << 0xFF0E1116u;
        QTest::newRow("surface") << Getter(&AppColors::surface) << 0xFFFFFFFFu << 0xFF1A1F26u;
        QTest::newRow("surfaceSunken") << Getter(&AppColors::surfaceSunken) << 0xFFECEDF0u << 0xFF12161Cu;
        QTest::newRow("border") << Getter(&AppColors::border) << 0xFFDFE1E6u << 0xFF2A313Bu;
        QTest::newRow("borderStrong") << Getter(&AppColors::borderStrong) << 0xFFC3C7CFu << 0xFF3A424Eu;
        QTest::newRow("text") << Getter(&AppColors::text) << 0xFF10151Cu << 0xFFE6EAF0u;
        QTest::newRow("textMuted") << Getter(&AppColors::textMuted) << 0xFF5B6472u << 0xFFA2ADBBu;
        QTest::newRow("textFaint") << Getter(&AppColors::textFaint) << 0xFF8A93A1u << 0xFF6B7683u;
        QTest::newRow("brand") << Getter(&AppColors::brand) << 0xFF005FFFu << 0xFF4D8DFFu;
        QTest::newRow("brandDeep") << Getter(&AppColors::brandDeep) << 0xFF00419Du << 0xFFB9D2FFu;
        QTest::newRow("brandSoft") << Getter(&AppColors::brandSoft) << 0xFFE8F0FFu << 0xFF17233Bu;
        QTest::newRow("brandInk same in both") << Getter(&AppColors::brandInk) << 0xFF06132Eu << 0xFF06132Eu;
        QTest::newRow("danger") << Getter(&AppColors::danger) << 0xFFE5484Fu << 0xFFFF6169u;
        QTest::newRow("brevGreen") << Getter(&AppColors::brevGreen) << 0xFF0F3C2Eu << 0xFF6FBF97u;
        QTest::newRow("brevLime same in both") << Getter(&AppColors::brevLime) << 0xFF7CC74Du << 0xFF7CC74Du;
        QTest::newRow("onPrimary") << Getter(&AppColors::onPrimary) << 0xFFFFFFFFu << 0xFF06122Bu;
    }

    void everyColourHasItsPairValue()
    {
        QFETCH(Getter, getter);
        QFETCH(quint32, light);
        QFETCH(quint32, dark);
        // The same getter is read in both modes within one test, which would catch a colour that
        // was cached on first use.
        AppColors::setMode(AppBrightness::light);
        QCOMPARE(getter().rgba(), light);
        QVERIFY(!AppColors::isDark());
        AppColors::setMode(AppBrightness::dark);
        QCOMPARE(getter().rgba(), dark);
        QVERIFY(AppColors::isDark());
    }

    void forPresence_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<quint32>("light");
        QTest::addColumn<quint32>("dark");
        QTest::newRow("available") << "available" << 0xFF10A76Du << 0xFF10A76Du;
        // Busy and dnd look alike in light mode but are not the same colour: busy stays 0xFFE5484F
        // in dark mode, while dnd moves with the theme's danger colour to 0xFFFF6169.
        QTest::newRow("busy") << "busy" << 0xFFE5484Fu << 0xFFE5484Fu;
        QTest::newRow("paused") << "paused" << 0xFFE8A33Du << 0xFFE8A33Du;
        QTest::newRow("on_break is paused") << "on_break" << 0xFFE8A33Du << 0xFFE8A33Du;
        QTest::newRow("wrap_up follows brand") << "wrap_up" << 0xFF005FFFu << 0xFF4D8DFFu;
        QTest::newRow("dnd follows danger") << "dnd" << 0xFFE5484Fu << 0xFFFF6169u;
        // This grey is also the answer for a status that is not recognised, including the empty
        // string and a known name in another case.
        QTest::newRow("offline") << "offline" << 0xFF8A93A1u << 0xFF8A93A1u;
        QTest::newRow("ringing is offline") << "ringing" << 0xFF8A93A1u << 0xFF8A93A1u;
        QTest::newRow("empty is offline") << "" << 0xFF8A93A1u << 0xFF8A93A1u;
        QTest::newRow("case matters") << "Available" << 0xFF8A93A1u << 0xFF8A93A1u;
    }

    void forPresence()
    {
        QFETCH(QString, status);
        QFETCH(quint32, light);
        QFETCH(quint32, dark);
        AppColors::setMode(AppBrightness::light);
        QCOMPARE(callColors().forPresence(status).rgba(), light);
        AppColors::setMode(AppBrightness::dark);
        QCOMPARE(callColors().forPresence(status).rgba(), dark);
    }

    void recordingColourAndLerpEnds()
    {
        const CallStateColors defaults;
        QCOMPARE(defaults.recording.rgba(), 0xFFE5484Fu);
        CallStateColors other;
        other.available = QColor(0, 0, 0);
        other.recording = QColor(255, 255, 255);
        QCOMPARE(defaults.lerp(other, 0), defaults);
        QCOMPARE(defaults.lerp(other, 1), other);
        const CallStateColors half = defaults.lerp(other, 0.5);
        // The default available colour is 0x10A76D, or (16, 167, 109). Halfway to black gives 8,
        // 83.5 and 54.5, and the halves round up to 84 and 55.
        QCOMPARE(half.available, QColor(8, 84, 55));
        // Both sides hold the same busy colour, so blending must leave it exactly as it was,
        // without rounding drift.
        QCOMPARE(half.busy, defaults.busy);
    }

    // Building the other brightness must not leak into what views read.
    void buildRestoresTheMode()
    {
        AppColors::setMode(AppBrightness::light);
        const AppThemeData dark = AppTheme::build(AppBrightness::dark);
        QCOMPARE(AppColors::mode(), AppBrightness::light);
        QCOMPARE(dark.brightness, AppBrightness::dark);
        QCOMPARE(dark.palette.color(QPalette::Window).rgba(), 0xFF0E1116u);
        // The sheet writes colours as decimal rgba(): 0x0E, 0x11 and 0x16 are 14, 17 and 22, the
        // dark background.
        QVERIFY(dark.styleSheet.contains(QStringLiteral("rgba(14, 17, 22, 255)")));
        // current() follows the mode in force, which is still light, and not the brightness that
        // was built last.
        QCOMPARE(AppTheme::current().palette.color(QPalette::Window).rgba(), 0xFFF5F5F7u);
    }

    // Every placeholder of the generated sheet is replaced; a leftover "@name" would be an invalid sheet.
    void styleSheetHasNoPlaceholdersLeft()
    {
        for (const auto brightness : {AppBrightness::light, AppBrightness::dark}) {
            QVERIFY2(!AppTheme::build(brightness).styleSheet.contains(QLatin1Char('@')),
                qPrintable(AppTheme::build(brightness).styleSheet));
        }
    }

    void applyRestylesLiveWidgets()
    {
        QLabel label(QStringLiteral("x"));
        // Set before the label is shown, because Qt matches property selectors when a widget is
        // polished and does not re-evaluate them by itself when a property changes later. The
        // expected colours below are the textFaint pair.
        label.setProperty("tvRole", QStringLiteral("faint"));
        label.show();
        AppTheme::apply(AppBrightness::light);
        QCOMPARE(label.palette().color(QPalette::WindowText).rgba(), 0xFF8A93A1u);
        // Created after the light theme is applied, so the count covers only the switch to dark,
        // which must notify exactly once.
        QSignalSpy changed(AppColors::notifier(), &AppColorsNotifier::modeChanged);
        AppTheme::apply(AppBrightness::dark);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(QApplication::palette().color(QPalette::Window).rgba(), 0xFF0E1116u);
        QCOMPARE(label.palette().color(QPalette::WindowText).rgba(), 0xFF6B7683u);
        // QFont::family() returns the name that was requested, so this holds even where Poppins is
        // not installed. The font really used is checked through QFontInfo further down.
        QCOMPARE(QApplication::font().family(), QStringLiteral("Poppins"));
    }

    void scrollBarsShareOneThinLookWithoutArrows_data()
    {
        QTest::addColumn<AppBrightness>("mode");
        QTest::addColumn<bool>("popup");
        QTest::newRow("light page") << AppBrightness::light << false;
        QTest::newRow("dark page") << AppBrightness::dark << false;
        QTest::newRow("light popover") << AppBrightness::light << true;
        QTest::newRow("dark popover") << AppBrightness::dark << true;
    }

    void scrollBarsShareOneThinLookWithoutArrows()
    {
        QFETCH(AppBrightness, mode);
        QFETCH(bool, popup);
        AppTheme::apply(mode);
        // A long text in its own window, as a popover or a dialog holds it.
        QWidget host(nullptr, popup ? Qt::Popup : Qt::Window);
        host.resize(240, 160);
        auto *text = new QPlainTextEdit(&host);
        text->resize(240, 160);
        // Two hundred lines cannot fit into 160 pixels, which forces the vertical scroll bar to
        // appear.
        text->setPlainText(QStringLiteral("línea\n").repeated(200));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QScrollBar *bar = text->verticalScrollBar();
        QTRY_VERIFY(bar->isVisible());
        QVERIFY(bar->width() <= 10);
        // QScrollBar::initStyleOption() is protected, so the option is filled in by hand. The
        // range and page step are needed because the style computes the handle's size from them.
        // The slider position keeps its default of 0, which matches a text that has not been
        // scrolled.
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.pageStep = bar->pageStep();
        option.subControls = QStyle::SC_All;
        // No arrow buttons at either end.
        for (const auto control : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine}) {
            // A rectangle that is empty in either direction counts as no button, since nothing of
            // it can be drawn.
            const QRect arrow = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, control, bar);
            QVERIFY2(arrow.height() == 0 || arrow.width() == 0,
                qPrintable(QStringLiteral("%1x%2").arg(arrow.width()).arg(arrow.height())));
        }
        // The handle is drawn in the theme's strong border colour of the mode in force.
        const QImage picture = bar->grab().toImage();
        const QRect handle
            = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
        // Samples the middle of the handle, away from rounded ends and edges. The row is capped at
        // the last one in the picture, because pixelColor() gives an invalid colour outside it.
        const QColor middle
            = picture.pixelColor(picture.rect().center().x(), qMin(handle.center().y(), picture.height() - 1));
        QCOMPARE(middle.rgb(), AppColors::borderStrong().rgb());
        // Goes through apply() and not just setMode(), so the application's palette returns to
        // light as well.
        AppTheme::apply(AppBrightness::light);
    }

    void themeModeText_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<AppThemeMode>("mode");
        QTest::newRow("light") << "light" << AppThemeMode::light;
        QTest::newRow("dark") << "dark" << AppThemeMode::dark;
        QTest::newRow("system") << "system" << AppThemeMode::system;
        // Matching is exact, and a text other than the three known ones falls back to following
        // the desktop instead of failing.
        QTest::newRow("other case is system") << "Dark" << AppThemeMode::system;
        QTest::newRow("unknown is system") << "sepia" << AppThemeMode::system;
        QTest::newRow("missing is system") << "" << AppThemeMode::system;
    }

    void themeModeText()
    {
        QFETCH(QString, stored);
        QFETCH(AppThemeMode, mode);
        QCOMPARE(ThemePrefsStore::parse(stored), mode);
        // The round trip starts from the mode, not from the stored text, because "sepia" and the
        // empty string also mean system and could not come back unchanged.
        QCOMPARE(ThemePrefsStore::parse(ThemePrefsStore::format(mode)), mode);
    }

    // The second argument is the desktop's brightness. An explicit light or dark choice wins over
    // it, as the last two rows show with the opposite value.
    void resolveFollowsTheDesktopOnlyForSystem()
    {
        QCOMPARE(AppTheme::resolve(AppThemeMode::system, AppBrightness::dark), AppBrightness::dark);
        QCOMPARE(AppTheme::resolve(AppThemeMode::system, AppBrightness::light), AppBrightness::light);
        QCOMPARE(AppTheme::resolve(AppThemeMode::light, AppBrightness::dark), AppBrightness::light);
        QCOMPARE(AppTheme::resolve(AppThemeMode::dark, AppBrightness::light), AppBrightness::dark);
    }

    void desktopColourScheme()
    {
        QCOMPARE(PlatformBrightness::fromColorScheme(1), AppBrightness::dark);
        QCOMPARE(PlatformBrightness::fromColorScheme(2), AppBrightness::light);
        // 0 gives an empty optional, not a default brightness, so a caller can tell "no answer"
        // from "light".
        QCOMPARE(PlatformBrightness::fromColorScheme(0), std::nullopt);
        QPalette darkPalette;
        darkPalette.setColor(QPalette::Window, QColor(20, 20, 20));
        darkPalette.setColor(QPalette::WindowText, QColor(230, 230, 230));
        QCOMPARE(PlatformBrightness::fromPalette(darkPalette), AppBrightness::dark);
        // The same palette object is reused for the light case, so both roles are overwritten: a
        // window of 240 under text of 10 must now read as light.
        darkPalette.setColor(QPalette::Window, QColor(240, 240, 240));
        darkPalette.setColor(QPalette::WindowText, QColor(10, 10, 10));
        QCOMPARE(PlatformBrightness::fromPalette(darkPalette), AppBrightness::light);
    }

    // No font named Poppins is installed: the theme's family must land on the bundled text font, not on
    // whatever the system picks.
    void themeFontFallsBackToTheBundledFont()
    {
        AppTheme::apply(AppBrightness::light);
        // QFontInfo reports the family that was actually matched, unlike QFont::family(), which
        // would just repeat the requested name.
        QCOMPARE(QFontInfo(AppTheme::bodyMedium().font()).family(), QStringLiteral("Inter"));
    }

    void textStyles()
    {
        // pixelSize() returns -1 for a font sized in points, so this also requires the theme to
        // set its sizes in pixels.
        QCOMPARE(AppTheme::displaySmall().font().pixelSize(), 28);
        QVERIFY(AppTheme::displaySmall().tabularFigures);
        QCOMPARE(AppTheme::titleLarge().font().weight(), QFont::DemiBold);
        QCOMPARE(AppTheme::labelSmall().letterSpacing, 0.88);
        // The font keeps spacing in 1/64 px.
        QVERIFY(qAbs(AppTheme::labelSmall().font().letterSpacing() - 0.88) < 1.0 / 64);
        AppColors::setMode(AppBrightness::dark);
        // The style picks up its colour after the switch to dark, so it must carry the dark
        // textMuted value and not one fixed earlier.
        QCOMPARE(AppTheme::bodySmall().colour.rgba(), 0xFFA2ADBBu);
    }
};

// QTEST_MAIN creates a QApplication here, which the labels, scroll bars and application palette
// need. A guiless main would not be enough.
QTEST_MAIN(TestAppColors)
#include "tst_app_colors.moc"
