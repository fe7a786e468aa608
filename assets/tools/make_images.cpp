// Draws the product's images (logo, white logo, application icon, tray icon) once; the PNG/ICO files it
// writes are committed under assets/. Build and run with assets/tools/make_images.sh.
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>

namespace {

// Paints a small set of images in memory with QPainter and saves them below one directory. A
// single routine draws the mark into whatever square it is given, sizing every part from the
// square's width, and both the square icons and the wide logos go through it, so a change of shape
// there reaches all outputs. Colours are passed in, which is how the white logo reverses fill and
// bubble. The results of all writes are combined into the exit code.
QColor brandColor()
{
    return QColor(QStringLiteral("#005FFF"));
}
QColor inkColor()
{
    return QColor(QStringLiteral("#06132E"));
}

// The mark: a brand-coloured rounded square holding a white speech bubble with a sound wave inside.
void drawMark(QPainter &p, const QRectF &r, const QColor &fill, const QColor &bubble, const QColor &wave)
{
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, r.width() * 0.22, r.width() * 0.22);

    // One unit is a hundredth of the side. In the logo's 112-pixel square it is 1.12 pixels, so
    // the 64 by 48 unit body comes out at about 71.7 by 53.8 pixels.
    const qreal u = r.width() / 100.0;
    QPainterPath bubblePath;
    const QRectF body(r.left() + 18 * u, r.top() + 20 * u, 64 * u, 48 * u);
    bubblePath.addRoundedRect(body, 14 * u, 14 * u);
    QPainterPath tail;
    // The tail begins 2 units above the body's lower edge so that the shapes overlap and merge
    // into one outline.
    tail.moveTo(r.left() + 30 * u, body.bottom() - 2 * u);
    tail.lineTo(r.left() + 26 * u, r.top() + 82 * u);
    tail.lineTo(r.left() + 46 * u, body.bottom() - 2 * u);
    tail.closeSubpath();
    bubblePath = bubblePath.united(tail);
    p.setBrush(bubble);
    p.drawPath(bubblePath);

    // Five bars of a voice level, tallest in the middle.
    const qreal heights[] = {10, 20, 28, 20, 10};
    const qreal barWidth = 6 * u;
    const qreal gap = 4 * u;
    // That is 5 * 6 + 4 * 4 = 46 units, which leaves 9 units free on either side within the
    // 64-unit body.
    const qreal total = 5 * barWidth + 4 * gap;
    qreal x = body.center().x() - total / 2;
    p.setBrush(wave);
    for (qreal h : heights) {
        const QRectF bar(x, body.center().y() - h * u / 2, barWidth, h * u);
        p.drawRoundedRect(bar, barWidth / 2, barWidth / 2);
        x += barWidth + gap;
    }
}

QImage mark(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the area outside the rounded corners is not
    // painted later.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawMark(p, QRectF(0, 0, size, size), brandColor(), Qt::white, brandColor());
    return image;
}

QImage logo(
    const QColor &wordColor, const QColor &markFill, const QColor &bubble, const QColor &wave, const QString &family)
{
    const QSize size(560, 128);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    drawMark(p, QRectF(8, 8, 112, 112), markFill, bubble, wave);
    QFont font(family);
    font.setPixelSize(72);
    font.setWeight(QFont::Bold);
    font.setLetterSpacing(QFont::PercentageSpacing, 98);
    p.setFont(font);
    p.setPen(wordColor);
    p.drawText(QRectF(140, 0, size.width() - 140, size.height()), Qt::AlignVCenter | Qt::AlignLeft,
        QStringLiteral("Tervanis"));
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QDir assets(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("assets"));
    const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/opentype/inter/Inter-Bold.otf"));
    // A font that cannot be loaded gives the id -1, and the generic family is used instead.
    const QString family = id >= 0 ? QFontDatabase::applicationFontFamilies(id).value(0) : QStringLiteral("Sans");

    // The &= operator does not short-circuit, so one failed write does not stop the later ones,
    // yet still makes the exit code 1.
    bool ok = true;
    ok &= logo(inkColor(), brandColor(), Qt::white, brandColor(), family).save(assets.filePath("images/logo.png"));
    ok &= logo(Qt::white, Qt::white, brandColor(), Qt::white, family).save(assets.filePath("images/logo-w.png"));
    ok &= mark(256).save(assets.filePath("icons/app_icon.png"));
    ok &= mark(64).save(assets.filePath("icons/tray.png"));
    QImageWriter ico(assets.filePath("icons/tray.ico"), "ico");
    ok &= ico.write(mark(32));
    return ok ? 0 : 1;
}
