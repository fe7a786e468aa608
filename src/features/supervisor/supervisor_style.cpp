/*
 * Turns supervisor data into colours, icons and painted or laid-out pieces. Plain functions map a
 * status, channel or percentage to its look, and the chip functions and KpiCard draw with those
 * colours. Sizes are computed from the same fonts and constants that the painting uses, so a
 * change to one side has to be made on the other. No state is shared apart from the constants;
 * each KpiCard keeps its own texts and colour.
 */
#include "features/supervisor/supervisor_style.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "shared/plain_label.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

namespace tervanis {

namespace {
constexpr double chipOpacity = 0.12;
constexpr int chipPadX = 7;
constexpr int chipPadY = 3;
constexpr int chipRadius = 6;
constexpr double chipPixels = 11;
constexpr int kpiRadius = 10;
constexpr int kpiBarWidth = 22;
constexpr int kpiBarHeight = 3;
constexpr int kpiPad = 12;
constexpr double kpiValuePixels = 24;
constexpr double kpiLabelPixels = 11;

QFont chipFont()
{
    return themeFont(chipPixels, QFont::DemiBold);
}
} // namespace

QColor supervisorAmber()
{
    return QColor::fromRgba(0xFFF59E0B);
}

QColor supervisorStatusColor(const QString &status)
{
    const QString key = status.toLower();
    if (key == u"available") {
        return AppColors::brevGreen();
    }
    if (key == u"busy" || key == u"on_call") {
        return AppColors::danger();
    }
    if (key == u"paused" || key == u"break") {
        return supervisorAmber();
    }
    // Any status not listed above, an empty one included, ends up faint.
    return AppColors::textFaint();
}

char16_t supervisorChannelIcon(const QString &channel)
{
    const QString key = channel.toLower();
    return key == u"voice" || key == u"call" || key == u"phone" ? AppIcons::call : AppIcons::chatBubble;
}

// The bounds are inclusive and see the unrounded figure: 89.6 is amber here although
// supervisorPercent prints it as "90%".
QColor slaBandColor(double percent)
{
    if (percent >= 90) {
        return AppColors::brevGreen();
    }
    if (percent >= 75) {
        return supervisorAmber();
    }
    return AppColors::danger();
}

QString supervisorPercent(double percent)
{
    // Halves round away from zero, so 89.5 gives "90%" and 89.4 gives "89%".
    return QString::number(std::llround(percent)) + u'%';
}

QColor withAlpha(QColor colour, double opacity)
{
    colour.setAlphaF(float(opacity));
    return colour;
}

QColor abandonmentCellColor(double rate, bool hasData)
{
    // Tested before the rate, so an hour without data does not pass for one with a rate of 0.
    if (!hasData) {
        return AppColors::surfaceSunken();
    }
    // Zero gets a paler green than a small rate. The upper bounds are exclusive: 9.9 is green, 10
    // amber, 25 red.
    if (rate <= 0) {
        return withAlpha(AppColors::brevGreen(), 0.35);
    }
    if (rate < 10) {
        return withAlpha(AppColors::brevGreen(), 0.75);
    }
    if (rate < 25) {
        return withAlpha(supervisorAmber(), 0.85);
    }
    return withAlpha(AppColors::danger(), 0.90);
}

int supervisorChipHeight()
{
    return QFontMetrics(chipFont()).height() + 2 * chipPadY;
}

int paintSupervisorChip(QPainter &painter, int x, int centreY, const QString &text, const QColor &colour)
{
    const QFont font = chipFont();
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(text) + 2 * chipPadX;
    // Taken from supervisorChipHeight so that callers reserving room for a chip get the height
    // painted here.
    const int height = supervisorChipHeight();
    const QRect pill(x, centreY - height / 2, width, height);
    // The painter belongs to the caller, so its pen, brush, font and hints are put back before
    // returning.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(colour, chipOpacity));
    painter.drawRoundedRect(pill, chipRadius, chipRadius);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(pill, Qt::AlignCenter, text);
    painter.restore();
    return width;
}

KpiCard::KpiCard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("kpiCard"));
    // With a fixed vertical policy the card keeps the height from sizeHint and stretches only
    // sideways.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void KpiCard::set(const QString &value, const QString &label, const QColor &colour)
{
    m_value = value;
    m_label = label;
    m_colour = colour;
    // The tooltip holds both texts in full, since paintEvent elides them to the card's width.
    setToolTip(value + QStringLiteral(" · ") + label);
    update();
}

QSize KpiCard::sizeHint() const
{
    // Mirrors the vertical steps of paintEvent: padding, bar, a gap of 6, value line, label line,
    // padding. A change to either must be made in both or the label is cut off.
    const int height = kpiPad + kpiBarHeight + 6 + QFontMetrics(themeFont(kpiValuePixels, QFont::Bold)).height()
        + QFontMetrics(themeFont(kpiLabelPixels)).height() + kpiPad;
    return {120, height};
}

void KpiCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::border(), 1));
    p.setBrush(AppColors::surfaceSunken());
    // The half-pixel inset centres the 1 px border on whole pixels and keeps it inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kpiRadius, kpiRadius);
    p.setPen(Qt::NoPen);
    p.setBrush(m_colour);
    p.drawRoundedRect(QRectF(kpiPad, kpiPad, kpiBarWidth, kpiBarHeight), 1.5, 1.5);

    const QFont valueFont = themeFont(kpiValuePixels, QFont::Bold);
    const QFontMetrics valueMetrics(valueFont);
    const int inner = width() - 2 * kpiPad;
    int y = kpiPad + kpiBarHeight + 6;
    p.setFont(valueFont);
    p.setPen(m_colour);
    p.drawText(QRect(kpiPad, y, inner, valueMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        valueMetrics.elidedText(m_value, Qt::ElideRight, inner));
    y += valueMetrics.height();
    const QFont labelFont = themeFont(kpiLabelPixels);
    const QFontMetrics labelMetrics(labelFont);
    p.setFont(labelFont);
    p.setPen(AppColors::textMuted());
    p.drawText(QRect(kpiPad, y, inner, labelMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        labelMetrics.elidedText(m_label, Qt::ElideRight, inner));
}

void setSupervisorLabelColour(QLabel *label, const QColor &colour)
{
    // Replaces whatever style sheet the label had before.
    label->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4);")
                             .arg(colour.red())
                             .arg(colour.green())
                             .arg(colour.blue())
                             .arg(colour.alpha()));
}

// Works line by line from the top left. With width 100 and gap 8, widths 40, 50 and 30 give x = 0,
// then 48 (48 + 50 = 98 fits), then 106, which wraps to x = 0 on the next line.
QList<QRect> supervisorFlow(const QList<QSize> &sizes, int width, int gap)
{
    QList<QRect> rects;
    rects.reserve(sizes.size());
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    for (const QSize &size : sizes) {
        // The test for x > 0 keeps an item wider than the whole width on its current line instead
        // of leaving an empty line above it.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += lineHeight + gap;
            lineHeight = 0;
        }
        rects.append(QRect(QPoint(x, y), size));
        x += size.width() + gap;
        // Lines are as high as their tallest item; items are aligned to the top of their line.
        lineHeight = std::max(lineHeight, size.height());
    }
    return rects;
}

QLabel *supervisorSectionTitle(QWidget *parent, double pixelSize, double spacing)
{
    auto *label = plainLabel({}, parent);
    QFont font = themeFont(pixelSize, QFont::Bold);
    // The capitals come from the font, so the label's text keeps its own case.
    font.setCapitalization(QFont::AllUppercase);
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    label->setFont(font);
    label->setProperty("tvRole", QStringLiteral("muted"));
    return label;
}

QLabel *supervisorSectionEmpty(QWidget *parent)
{
    auto *label = plainLabel({}, parent);
    label->setFont(themeFont(11.5));
    label->setProperty("tvRole", QStringLiteral("faint"));
    return label;
}

} // namespace tervanis
