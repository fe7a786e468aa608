/*
 * Turns code points of the icon font into text, a font or a painted QIcon, registering the
 * application's fonts on first use.
 */
#include "core/theme/app_icons.h"

#include "core/theme/app_fonts.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

namespace tervanis::AppIcons {

QString glyph(char16_t icon)
{
    return QString(QChar(icon));
}

QFont font(int pixelSize)
{
    QFont f(registerAppFonts().icons);
    f.setPixelSize(pixelSize);
    // Keeps Qt from taking a glyph the icon font lacks from another font.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

QIcon icon(char16_t glyph, const QColor &colour, int pixelSize)
{
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // At a ratio of 2 a 20-pixel icon gets 40 by 40 device pixels, while the drawing below still
    // uses coordinates from 0 to 20.
    QPixmap pixmap(QSize(pixelSize, pixelSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font(pixelSize));
    p.setPen(colour);
    // Qualified because the parameter glyph hides the function.
    p.drawText(QRect(0, 0, pixelSize, pixelSize), Qt::AlignCenter, AppIcons::glyph(glyph));
    return QIcon(pixmap);
}

} // namespace tervanis::AppIcons
