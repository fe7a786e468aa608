#pragma once

#include "domain/entities/conversation.h"
#include "kit/reactive/reactive.h"
#include "shared/media/media_download.h"

#include <QCoroTask>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QToolButton;

namespace tervanis {

class AttachChip;
class MediaImageCache;
class ProgressRing;

// A picture in a message: 220 px wide with rounded corners, a ring while it loads, the file chip when it
// cannot be loaded, and a round download button over its top-right corner.
class BubbleImage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int width = 220;
    static constexpr int loadingHeight = 120;

    BubbleImage(bool mine, const QString &fallbackName, ResolvedMedia media, std::shared_ptr<MediaImageCache> cache,
        bool downloadable, QWidget *parent = nullptr);

    enum class State { loading, loaded, failed };
    State state() const { return m_state; }
    QToolButton *downloadButton() const { return m_download; }
    AttachChip *fallbackChip() const { return m_chip; }

Q_SIGNALS:
    void opened();
    void downloadRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> load();
    void showImage(const QImage &image);
    void fail();
    void placeDownload();

    bool m_mine;
    QString m_fallbackName;
    ResolvedMedia m_media;
    std::shared_ptr<MediaImageCache> m_cache;
    State m_state = State::loading;
    QImage m_image;
    ProgressRing *m_ring;
    AttachChip *m_chip = nullptr;
    QToolButton *m_download = nullptr;
};

// One message of the internal chat: the sender's name over colleagues' messages, then the text, picture or
// file, then the time. Own messages stand on the right.
class InternalBubble : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    struct Parts
    {
        ConvMessage message;
        bool showSender = false;
        // Runs the download of the message's file; empty for a message without one.
        std::function<void()> download;
        ResolvedMedia media;
        std::shared_ptr<MediaImageCache> images;
    };

    InternalBubble(Parts parts, kit::ProviderContainer *container, QWidget *parent = nullptr);

    const ConvMessage &message() const { return m_parts.message; }
    QString senderName() const;
    QLabel *textLabel() const { return m_text; }
    BubbleImage *image() const { return m_image; }
    AttachChip *chip() const { return m_chip; }

Q_SIGNALS:
    // The picture was tapped: the viewer opens with this URL, headers and caption.
    void imageOpened(const ResolvedMedia &media, const QString &caption);

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    Parts m_parts;
    QLabel *m_sender = nullptr;
    QLabel *m_text = nullptr;
    BubbleImage *m_image = nullptr;
    AttachChip *m_chip = nullptr;
};

} // namespace tervanis
