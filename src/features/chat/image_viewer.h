/*
 * Declares the picture dialog, whose state starts at loading and is moved on by the load that the
 * constructor starts.
 */
#pragma once

#include "shared/media/media_download.h"

#include <QDialog>

#include <functional>
#include <memory>

class QGraphicsPixmapItem;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tervanis {

class ElidedLabel;
class MediaImageCache;

// A picture on a black full-screen page: zoom with the wheel, move by dragging; the bar's "Download" closes the
// viewer and then downloads.
class ImageViewer : public QDialog
{
    Q_OBJECT
public:
    // An empty caption is replaced by a general image title, and an empty download function leaves
    // the button out of the bar.
    ImageViewer(ResolvedMedia media, const QString &caption, std::function<void()> download,
        std::shared_ptr<MediaImageCache> images, QWidget *parent = nullptr);

    enum class State { loading, loaded, failed };
    State state() const { return m_state; }
    QString title() const;
    QPushButton *downloadButton() const { return m_download; }
    QLabel *failureLabel() const { return m_failure; }
    QGraphicsView *imageView() const { return m_view; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> load();

    ResolvedMedia m_media;
    std::function<void()> m_downloadAction;
    // Shared, because a running load keeps its own reference and may outlast the dialog.
    std::shared_ptr<MediaImageCache> m_images;
    State m_state = State::loading;
    ElidedLabel *m_title;
    QToolButton *m_back;
    // Null when no download function was given.
    QPushButton *m_download = nullptr;
    QStackedWidget *m_body;
    QWidget *m_loading;
    QLabel *m_failure;
    QGraphicsView *m_view;
    QGraphicsScene *m_scene;
    // Owned by the scene; null until the picture is loaded, which also keeps the wheel zoom off.
    QGraphicsPixmapItem *m_item = nullptr;
};

} // namespace tervanis
