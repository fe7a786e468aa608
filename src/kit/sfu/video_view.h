#pragma once

#include <QWidget>

#include <memory>

namespace kit::sfu {

class VideoTrack;

// Draws the newest frame of a video track: the whole picture inside the widget (contain) or the widget filled
// and the picture cropped (cover), optionally mirrored. Black where no picture is drawn.
class VideoView : public QWidget
{
    Q_OBJECT
public:
    enum class Fit { contain, cover };

    explicit VideoView(QWidget *parent = nullptr);
    ~VideoView() override;

    void setTrack(std::shared_ptr<VideoTrack> track);
    std::shared_ptr<VideoTrack> track() const { return m_track; }
    void setFit(Fit fit);
    void setMirrored(bool mirrored);

    // Where a frame of that size lands in a widget of that size.
    static QRectF targetRect(const QSizeF &frame, const QSizeF &area, Fit fit);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Tells the track how large this view draws it now (nothing while hidden).
    void reportSize();

    std::shared_ptr<VideoTrack> m_track;
    QMetaObject::Connection m_frames;
    Fit m_fit = Fit::contain;
    bool m_mirrored = false;
};

} // namespace kit::sfu
