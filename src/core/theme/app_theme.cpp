/*
 * Turns the colours of AppColors into a palette and one style sheet and installs both, with a
 * font, on the application. The colours follow a shared mode, AppColors::s_mode, so it must hold
 * the wanted brightness before construct runs: build sets it for the length of one call, while
 * apply sets it for good and then tells listeners. Text styles read the same colours when they are
 * called. Views take part through their tvRole property, which the sheet's selectors match, and
 * through restyle once such a property has changed.
 */
#include "core/theme/app_theme.h"

#include "core/theme/app_fonts.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace tervanis {

namespace {

// Writes a colour in the form Qt style sheets read, with alpha from 0 to 255 like the other
// channels: 0x33E5484D becomes rgba(229, 72, 77, 51).
QString rgba(const QColor &colour)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(alpha);
    return colour;
}

// The tooltip colours are fixed ARGB values, the same two as in the QToolTip rule of the style
// sheet, so a change to one place needs the same change in the other.
QPalette buildPalette()
{
    QPalette p;
    // QPalette::All writes the active, inactive and disabled groups at once, so a window that
    // loses focus keeps its colours.
    const auto set = [&p](QPalette::ColorRole role, const QColor &colour) { p.setColor(QPalette::All, role, colour); };
    set(QPalette::Window, AppColors::bg());
    set(QPalette::WindowText, AppColors::text());
    set(QPalette::Base, AppColors::surface());
    set(QPalette::AlternateBase, AppColors::surfaceSunken());
    set(QPalette::Text, AppColors::text());
    set(QPalette::PlaceholderText, AppColors::textFaint());
    set(QPalette::Button, AppColors::surface());
    set(QPalette::ButtonText, AppColors::text());
    set(QPalette::BrightText, AppColors::danger());
    set(QPalette::Highlight, AppColors::brand());
    set(QPalette::HighlightedText, AppColors::onPrimary());
    set(QPalette::Link, AppColors::brand());
    set(QPalette::LinkVisited, AppColors::brandDeep());
    set(QPalette::Light, AppColors::surface());
    set(QPalette::Midlight, AppColors::border());
    set(QPalette::Mid, AppColors::borderStrong());
    set(QPalette::Dark, AppColors::borderStrong());
    set(QPalette::Shadow, AppColors::brandInk());
    set(QPalette::ToolTipBase, QColor::fromRgba(0xFF0F1D1E));
    set(QPalette::ToolTipText, QColor::fromRgba(0xFFEEF3F4));
    // Must follow the calls above, since those also fill the disabled group and would overwrite
    // the faint text set here.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, AppColors::textFaint());
    }
    return p;
}

// Every colour the toolkit's controls and the shared views use, keyed by the views' "tvRole" property.
QString buildStyleSheet()
{
    // The @names are placeholders that the loop at the end swaps for rgba() text; a name without
    // an entry in the list would reach Qt as it stands, and its parser cannot read that as a
    // colour. Auth fields trade padding for border on focus, so their text does not shift: 1 + 9
    // px and 2 + 8 px both make 10 vertically, 1 + 11 and 2 + 10 both make 12 horizontally.
    QString css = QStringLiteral(R"(
QWidget { color: @text; }
QToolTip { color: #EEF3F4; background: #0F1D1E; border: none; padding: 4px 6px; }
QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 0; border: none; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; border: none; }
QScrollBar::handle:vertical { background: @borderStrong; border-radius: 3px; min-height: 28px; margin: 2px; }
QScrollBar::handle:horizontal { background: @borderStrong; border-radius: 3px; min-width: 28px; margin: 2px; }
QScrollBar::handle:hover { background: @textFaint; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QAbstractScrollArea::corner { background: transparent; border: none; }
QWidget[tvRole="page"] { background: @bg; }
QLabel[tvRole="muted"] { color: @textMuted; }
QLabel[tvRole="faint"] { color: @textFaint; }
QLabel[tvRole="danger"] { color: @danger; }
QLabel[tvRole="brandGreen"] { color: @brevGreen; }
QLabel[tvRole="lime"] { background: @brevLime; border-radius: 2px; }
QLabel[tvRole="onBrand"] { color: #FFFFFF; }
QLabel[tvRole="onBrandSoft"] { color: rgba(255, 255, 255, 217); }
QLabel[tvRole="heroTag"] { color: #FFFFFF; background: rgba(255, 255, 255, 46); border-radius: 8px; padding: 2px 8px; }
QLabel[tvRole="iconTile"] { color: @borderStrong; background: @surfaceSunken; border-radius: 14px; }
QLabel[tvRole="brandIconTile"] { color: @brand; background: @brandSoft; border-radius: 8px; }
QLabel[tvRole="spacerDot"] { background: transparent; }
QFrame[tvRole="card"] { background: @surface; border: 1px solid @border; border-radius: 12px; }
QFrame[tvRole="tile"] { background: @surface; border: 1px solid @border; border-radius: 10px; }
QFrame[tvRole="infoRow"] { background: transparent; border: none; }
QFrame[tvRole="infoRow"][tvDivider="true"] { border-bottom: 1px solid @border; }
QFrame[tvRole="panelHeader"] { background: @surface; border: none; border-bottom: 1px solid @border; }
QFrame[tvRole="authError"] { background: @dangerFill; border: 1px solid @dangerLine; border-radius: 8px; }
QFrame[tvRole="authError"] QLabel { color: @danger; background: transparent; border: none; }
QLineEdit[tvRole="search"] { background: @surfaceSunken; border: 1px solid @border; border-radius: 8px;
    padding: 6px 8px 6px 30px; color: @text; selection-background-color: @brand; }
QLineEdit[tvRole="authField"] { background: @surfaceSunken; border: 1px solid @border; border-radius: 8px;
    padding: 9px 11px; color: @text; selection-background-color: @brand; }
QLineEdit[tvRole="authField"]:focus { border: 2px solid @brand; padding: 8px 10px; }
QLineEdit[tvRole="authField"][tvError="true"] { border: 1px solid @danger; padding: 9px 11px; }
QLineEdit[tvRole="authField"][tvError="true"]:focus { border: 2px solid @danger; padding: 8px 10px; }
QPushButton[tvRole="primary"] { background: @brand; color: #FFFFFF; border: none; border-radius: 8px;
    min-height: 44px; max-height: 44px; padding: 0 16px; font-weight: 600; }
QPushButton[tvRole="primary"]:hover { background: @brandHover; }
QPushButton[tvRole="primary"]:disabled { background: @brandDisabled; color: rgba(255, 255, 255, 200); }
QPushButton[tvRole="outlined"] { background: transparent; color: @textMuted; border: 1px solid @border;
    border-radius: 8px; padding: 8px 16px; }
QPushButton[tvRole="outlined"]:hover { background: @focus; }
QPushButton[tvRole="outlined"]:disabled { color: @textFaint; }
QPushButton[tvRole="textButton"] { background: transparent; color: @brand; border: none; border-radius: 6px;
    padding: 6px 10px; }
QPushButton[tvRole="textButton"]:hover { background: @focus; }
QPushButton[tvRole="textButton"]:disabled { color: @textFaint; }
QToolButton[tvRole="windowButton"] { background: transparent; color: @textMuted; border: none; }
QToolButton[tvRole="windowButton"]:hover { background: @border; }
QToolButton[tvRole="windowButton"][tvDanger="true"]:hover { background: @dangerHover; }
QToolButton[tvRole="iconButton"] { background: transparent; color: @textMuted; border: none; border-radius: 6px; }
QToolButton[tvRole="iconButton"]:hover { background: @focus; }
QToolButton[tvRole="emoji"] { background: transparent; border: none; border-radius: 6px; }
QToolButton[tvRole="emoji"]:hover { background: @surfaceSunken; }
QToolButton[tvRole="emoji"]:pressed { background: @border; }
QPushButton[tvRole="mini"] { border-radius: 7px; padding: 5px 10px; font-weight: 500; }
QPushButton[tvRole="mini"][tvKind="normal"] { background: @surface; color: @text; border: 1px solid @border; }
QPushButton[tvRole="mini"][tvKind="primary"] { background: @brand; color: #FFFFFF; border: 1px solid @brand; }
QPushButton[tvRole="mini"][tvKind="go"] { background: @go; color: #FFFFFF; border: 1px solid @go; }
QPushButton[tvRole="mini"][tvKind="normal"]:pressed { background: @surfaceSunken; }
QPushButton[tvRole="mini"][tvKind="primary"]:pressed { background: @brandHover; }
QPushButton[tvRole="mini"][tvKind="go"]:pressed { background: @goPressed; }
QMenu[tvRole="emojiMenu"] { background: @surface; border: 1px solid @border; border-radius: 10px; padding: 6px; }
)");
    // lighter(110) multiplies the HSV value by 1.1 and darker(110) divides it by 1.1, so hovering
    // brightens a brand button in dark mode and dims it in light mode.
    const QColor brandHover = AppColors::isDark() ? AppColors::brand().lighter(110) : AppColors::brand().darker(110);
    // Replacements run from top to bottom, so a new name that begins with an existing one belongs
    // above it. If "@go" ran first, "@goPressed" would turn into "rgba(16, 167, 109, 255)Pressed".
    const QList<QPair<QString, QColor>> colours = {
        {QStringLiteral("@surfaceSunken"), AppColors::surfaceSunken()},
        {QStringLiteral("@surface"), AppColors::surface()},
        {QStringLiteral("@borderStrong"), AppColors::borderStrong()},
        {QStringLiteral("@border"), AppColors::border()},
        {QStringLiteral("@textMuted"), AppColors::textMuted()},
        {QStringLiteral("@textFaint"), AppColors::textFaint()},
        {QStringLiteral("@text"), AppColors::text()},
        {QStringLiteral("@brandHover"), brandHover},
        {QStringLiteral("@brandDisabled"), withAlpha(AppColors::brand(), 0.5)},
        {QStringLiteral("@brandSoft"), AppColors::brandSoft()},
        {QStringLiteral("@brand"), AppColors::brand()},
        {QStringLiteral("@dangerFill"), withAlpha(AppColors::danger(), 0.08)},
        {QStringLiteral("@dangerLine"), withAlpha(AppColors::danger(), 0.30)},
        {QStringLiteral("@dangerHover"), AppTheme::dangerHover()},
        {QStringLiteral("@danger"), AppColors::danger()},
        {QStringLiteral("@brevGreen"), AppColors::brevGreen()},
        {QStringLiteral("@brevLime"), AppColors::brevLime()},
        {QStringLiteral("@focus"), AppTheme::focusColour()},
        {QStringLiteral("@goPressed"), AppTheme::goGreen().darker(115)},
        {QStringLiteral("@go"), AppTheme::goGreen()},
        {QStringLiteral("@bg"), AppColors::bg()},
    };
    // Longer names first in the list above, so "@surface" never eats the start of "@surfaceSunken".
    for (const auto &[name, colour] : colours) {
        css.replace(name, rgba(colour));
    }
    return css;
}

AppTextStyle style(int size, int weight, int lineHeight, const QColor &colour)
{
    AppTextStyle s;
    s.pixelSize = size;
    s.weight = weight;
    s.lineHeight = lineHeight;
    s.colour = colour;
    return s;
}

} // namespace

// Halves round up, so 12.5 becomes 13 and 12.4 becomes 12; a size below 0.5 would become 0, which
// QFont refuses. Qt 6 weights use the same 1 to 1000 scale, so the cast keeps the number as it is.
QFont themeFont(qreal pixelSize, int weight)
{
    QFont f(QString::fromLatin1(AppTheme::fontFamily));
    f.setPixelSize(qRound(pixelSize));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

// Carries only family, size, weight and letter spacing. A QFont has no place for line height or
// colour, so code that draws text takes those from the style itself.
QFont AppTextStyle::font() const
{
    QFont f(QString::fromLatin1(AppTheme::fontFamily));
    f.setPixelSize(pixelSize);
    f.setWeight(static_cast<QFont::Weight>(weight));
    if (letterSpacing != 0) {
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    }
    // Qt 6.4 cannot switch on the "tnum" feature; the bundled text font's figures are close to equal width.
    return f;
}

AppThemeData AppTheme::current()
{
    return build(AppColors::mode());
}

// Swaps the shared mode only while construct reads the colours, then restores it: with light in
// force, build(dark) returns dark colours and leaves light in place. Nothing is installed and no
// modeChanged signal goes out.
AppThemeData AppTheme::build(AppBrightness brightness)
{
    const AppBrightness remembered = AppColors::s_mode;
    AppColors::s_mode = brightness;
    AppThemeData data = construct(brightness);
    AppColors::s_mode = remembered;
    return data;
}

// The parameter only labels the result; the colours come from AppColors::s_mode, so the caller
// must have set that to the same value, or label and contents would differ.
AppThemeData AppTheme::construct(AppBrightness brightness)
{
    return {brightness, buildPalette(), buildStyleSheet()};
}

// Runs through even when the brightness equals the current mode, so a first call installs the
// theme whatever the mode was; only the signal depends on a change.
void AppTheme::apply(AppBrightness brightness)
{
    registerAppFonts();
    if (QApplication::style()->name().compare(u"fusion", Qt::CaseInsensitive) != 0) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }
    // The mode changes first: widgets that draw their own pixmaps read it while the new sheet polishes them.
    const bool changed = AppColors::s_mode != brightness;
    AppColors::s_mode = brightness;
    // Uses construct and not build, because s_mode already holds the new brightness and must keep
    // it.
    const AppThemeData data = construct(brightness);
    QApplication::setFont(bodyMedium().font());
    QApplication::setPalette(data.palette);
    qApp->setStyleSheet(data.styleSheet);
    if (changed) {
        // Comes last, so listeners find the new mode, font, palette and sheet already in place.
        Q_EMIT AppColors::notifier()->modeChanged(brightness);
    }
}

AppBrightness AppTheme::resolve(AppThemeMode mode, AppBrightness platform)
{
    switch (mode) {
    case AppThemeMode::dark:
        return AppBrightness::dark;
    case AppThemeMode::light:
        return AppBrightness::light;
    case AppThemeMode::system:
        return platform;
    }
    // Reached only by a value outside the enum. The switch has no default, so compilers can warn
    // when a new mode lacks a case.
    return AppBrightness::light;
}

// The colour is read now and copied into the style, so a style kept across a mode change holds the
// old colour and has to be fetched again. The same goes for the other text styles below.
AppTextStyle AppTheme::displaySmall()
{
    AppTextStyle s = style(28, 600, 32, AppColors::text());
    s.tabularFigures = true;
    return s;
}

AppTextStyle AppTheme::titleLarge()
{
    return style(17, 600, 24, AppColors::text());
}

AppTextStyle AppTheme::bodyMedium()
{
    return style(14, 400, 20, AppColors::text());
}

AppTextStyle AppTheme::labelLarge()
{
    return style(13, 500, 18, AppColors::text());
}

AppTextStyle AppTheme::bodySmall()
{
    return style(12, 400, 16, AppColors::textMuted());
}

AppTextStyle AppTheme::labelSmall()
{
    AppTextStyle s = style(11, 600, 14, AppColors::textMuted());
    // In pixels, 8% of the 11 px size (11 * 0.08 = 0.88); the number is fixed and does not follow
    // a change of size.
    s.letterSpacing = 0.88;
    return s;
}

QColor AppTheme::focusColour()
{
    return withAlpha(AppColors::brand(), 0.12);
}

// Qt matches property selectors such as [tvError="true"] when it polishes a widget, not when the
// property changes, so the old rules are dropped and matched afresh before a repaint is scheduled.
// Set the property before the call; the widget must not be null.
void restyle(QWidget *widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void setControlText(QWidget *widget, const QString &text)
{
    widget->setToolTip(text);
    widget->setAccessibleName(text);
}

} // namespace tervanis
