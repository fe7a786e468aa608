#pragma once

#include "shared/media/media_download.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace tervanis {

class MediaImageCache;
class ProgressRing;

// Everything one drawn message shows. Conversation and channel messages are both turned into this.
struct BubbleSpec
{
    enum class Style { agent, customer, note };
    enum class Content { text, image, file, location };

    QString id;
    bool outbound = false; // drawn on the right
    Style style = Style::customer;
    QString sender; // the name line above; empty for none
    QString badge; // upper-cased label above the content; empty for none
    Content content = Content::text;
    QString text; // the text, or the chip's label
    QString imageFallback; // shown when a picture cannot be loaded
    ResolvedMedia media; // the picture
    int imageWidth = 240;
    int placeholderHeight = 140;
    bool imageFallbackAsChip = false; // channel threads show a chip; conversation threads a text box
    bool downloadable = false;
    QString timeLine; // under the content
    bool failed = false;
    QString ticks; // "", "sent", "delivered" or "read"
    std::function<void()> onDownload;

    // What makes a drawn bubble stale.
    QString signature() const;
};

// A picture of a message: fixed width, rounded corners, a ring while it loads; when it cannot be loaded it
// shows its fallback instead.
class ThreadImage : public QWidget
{
    Q_OBJECT
public:
    ThreadImage(const BubbleSpec &spec, std::shared_ptr<MediaImageCache> cache, QWidget *parent);

    enum class State { loading, loaded, failed };
    State state() const { return m_state; }
    QToolButton *downloadButton() const { return m_download; }

Q_SIGNALS:
    void failed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> load();
    void showImage(const QImage &image);

    int m_width;
    ResolvedMedia m_media;
    std::shared_ptr<MediaImageCache> m_cache;
    State m_state = State::loading;
    QImage m_image;
    ProgressRing *m_ring;
    QToolButton *m_download = nullptr;
};

// One message: aligned by side, with the sender line, badge, content and the time line with its marks.
class MessageBubble : public QWidget
{
    Q_OBJECT
public:
    MessageBubble(BubbleSpec spec, std::shared_ptr<MediaImageCache> cache, QWidget *parent);

    const BubbleSpec &spec() const { return m_spec; }
    const QString &signature() const { return m_signature; }
    QLabel *textLabel() const { return m_text; }
    QLabel *timeLabel() const { return m_time; }
    QLabel *ticksLabel() const { return m_ticks; }
    QLabel *senderLabel() const { return m_sender; }
    QLabel *badgeLabel() const { return m_badge; }
    ThreadImage *image() const { return m_image; }
    QWidget *chip() const { return m_chip; }

private:
    void showFallback();

    BubbleSpec m_spec;
    QString m_signature;
    QVBoxLayout *m_column;
    QWidget *m_content = nullptr;
    QLabel *m_sender = nullptr;
    QLabel *m_badge = nullptr;
    QLabel *m_text = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_ticks = nullptr;
    ThreadImage *m_image = nullptr;
    QWidget *m_chip = nullptr;
};

// A thread drawn oldest at the top and newest at the bottom; it opens at its end and follows new messages while
// the reader is near the end. Bubbles whose message is unchanged are kept, so pictures are not fetched again.
class MessageThread : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int nearEndPixels = 150;

    explicit MessageThread(QWidget *parent = nullptr);
    ~MessageThread() override;

    // The messages, oldest first. A new thread key (another conversation) jumps to the end.
    void setMessages(const QString &threadKey, const QList<BubbleSpec> &oldestFirst);
    QList<MessageBubble *> bubbles() const { return m_bubbles; }
    void setMargins(int horizontal, int vertical);

private:
    void scrollToEnd();

    std::shared_ptr<MediaImageCache> m_images;
    QWidget *m_column;
    QVBoxLayout *m_layout;
    QList<MessageBubble *> m_bubbles;
    QString m_threadKey;
    bool m_followEnd = true;
};

} // namespace tervanis
