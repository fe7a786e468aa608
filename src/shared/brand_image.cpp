#include "shared/brand_image.h"

#include "core/theme/app_colors.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <memory>

namespace tervanis {

namespace {

// A PNG is read by Qt's own reader, named as such: a reader left to guess first asks every image plugin (SVG,
// JPEG, GIF, icons), and loads them all, before the first screen's logo is drawn.
std::unique_ptr<QImageReader> brandImageReader(const QString &file)
{
    if (!file.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
        return std::make_unique<QImageReader>(file);
    }
    auto reader = std::make_unique<QImageReader>(file, "png");
    reader->setAutoDetectImageFormat(false);
    return reader;
}

} // namespace

BrandImage::BrandImage(const QString &assetPath, std::optional<int> width, std::optional<int> height,
    std::optional<qreal> radius, QWidget *parent)
    : QWidget(parent), m_file(QStringLiteral(":/") + assetPath), m_radius(radius)
{
    // The header alone gives the size; the pixels wait for the first paint.
    m_natural = brandImageReader(m_file)->size();
    QSize size(width.value_or(0), height.value_or(0));
    if (m_natural.isValid()) {
        // A missing side follows the image's aspect ratio.
        if (!width && !height) {
            size = m_natural;
        } else if (!width) {
            size.setWidth(qRound(qreal(m_natural.width()) * *height / qMax(1, m_natural.height())));
        } else if (!height) {
            size.setHeight(qRound(qreal(m_natural.height()) * *width / qMax(1, m_natural.width())));
        }
    }
    setFixedSize(size);
}

bool BrandImage::isPlaceholder() const
{
    return !m_natural.isValid() || (m_pixmap && m_pixmap->isNull());
}

QSize BrandImage::fittedSize() const
{
    return m_natural.scaled(size(), Qt::KeepAspectRatio);
}

const QPixmap &BrandImage::pixmap() const
{
    // Decoded at the size it is drawn (in device pixels), never larger than the file: a 256-pixel icon drawn at
    // 44 keeps 8 kB rather than 256 kB, and is shrunk once, smoothly, rather than at every paint.
    QSize wanted = (QSizeF(fittedSize()) * devicePixelRatioF()).toSize();
    if (wanted.isEmpty() || wanted.width() > m_natural.width() || wanted.height() > m_natural.height()) {
        wanted = m_natural;
    }
    if (!m_pixmap || m_decodedSize != wanted) {
        QPixmap decoded;
        if (m_natural.isValid()) {
            const auto reader = brandImageReader(m_file);
            if (wanted != m_natural) {
                reader->setScaledSize(wanted);
            }
            decoded = QPixmap::fromImage(reader->read());
        }
        m_pixmap = decoded;
        m_decodedSize = wanted;
    }
    return *m_pixmap;
}

void BrandImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QPixmap &image = pixmap();
    if (image.isNull()) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::brandSoft());
        p.drawRoundedRect(rect(), placeholderRadius(), placeholderRadius());
        return;
    }
    const QSize fitted = fittedSize();
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    if (m_radius) {
        QPainterPath clip;
        clip.addRoundedRect(target, *m_radius, *m_radius);
        p.setClipPath(clip);
    }
    p.drawPixmap(target, image);
}

} // namespace tervanis
