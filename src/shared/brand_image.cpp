#include "shared/brand_image.h"

#include "core/theme/app_colors.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace tervanis {

namespace {

// A PNG is read by Qt's own reader, named as such: a reader left to guess first asks every image plugin (SVG,
// JPEG, GIF, icons), and loads them all, before the first screen's logo is drawn.
QPixmap brandImagePixmap(const QString &file)
{
    if (!file.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
        return QPixmap(file);
    }
    QImageReader reader(file, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

} // namespace

BrandImage::BrandImage(const QString &assetPath, std::optional<int> width, std::optional<int> height,
    std::optional<qreal> radius, QWidget *parent)
    : QWidget(parent), m_pixmap(brandImagePixmap(QStringLiteral(":/") + assetPath)), m_radius(radius)
{
    QSize size(width.value_or(0), height.value_or(0));
    if (!m_pixmap.isNull()) {
        // A missing side follows the image's aspect ratio.
        const QSize natural = m_pixmap.deviceIndependentSize().toSize();
        if (!width && !height) {
            size = natural;
        } else if (!width) {
            size.setWidth(qRound(qreal(natural.width()) * *height / qMax(1, natural.height())));
        } else if (!height) {
            size.setHeight(qRound(qreal(natural.height()) * *width / qMax(1, natural.width())));
        }
    }
    setFixedSize(size);
}

void BrandImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    if (m_pixmap.isNull()) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::brandSoft());
        p.drawRoundedRect(rect(), placeholderRadius(), placeholderRadius());
        return;
    }
    const QSize fitted = m_pixmap.deviceIndependentSize().toSize().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    if (m_radius) {
        QPainterPath clip;
        clip.addRoundedRect(target, *m_radius, *m_radius);
        p.setClipPath(clip);
    }
    p.drawPixmap(target, m_pixmap);
}

} // namespace tervanis
