#pragma once

#include <QPixmap>
#include <QWidget>

#include <optional>

namespace tervanis {

// An image of the application's assets ("assets/images/logo.png"), fitted into its box and optionally
// clipped to rounded corners; a soft brand box stands in when the image cannot be loaded.
class BrandImage : public QWidget
{
    Q_OBJECT
public:
    BrandImage(const QString &assetPath, std::optional<int> width = {}, std::optional<int> height = {},
        std::optional<qreal> radius = {}, QWidget *parent = nullptr);

    bool isPlaceholder() const;
    // The corner radius of the placeholder box: the given one, or 4.
    qreal placeholderRadius() const { return m_radius.value_or(4); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Decoded on the first paint: an image that is never shown (the narrow layout's logo in a wide window)
    // costs only its header.
    const QPixmap &pixmap() const;
    // The image's box inside the widget, in the image's aspect ratio.
    QSize fittedSize() const;

    QString m_file;
    QSize m_natural;
    mutable std::optional<QPixmap> m_pixmap;
    mutable QSize m_decodedSize;
    std::optional<qreal> m_radius;
};

} // namespace tervanis
