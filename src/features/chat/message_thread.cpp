/*
 * Draws a scrolling message thread and updates it with as little rebuilding as possible.
 * MessageThread::setMessages() compares the signature of each incoming spec with those of the
 * existing bubbles, reuses the matches and builds the rest. A MessageBubble lays out sender,
 * badge, content and status line from its spec, and for pictures hosts a ThreadImage that loads
 * through the thread's shared cache and signals a failure, upon which the bubble puts a fallback
 * in its place. Bubbles are not edited when a message changes: a changed spec means a new bubble.
 */
#include "features/chat/message_thread.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "features/chat/chat_icons.h"
#include "features/chat/media_fetch.h"
#include "kit/async/fire_and_forget.h"
#include "shared/plain_label.h"
#include "shared/progress_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

// Outer width of text boxes and chips, margins included; the label inside a text box gets 26 less.
constexpr int messageThreadTextMaxWidth = 360;
constexpr int radius = 12;
constexpr int messageThreadDownloadSize = 28;
constexpr int messageThreadDownloadInset = 6;
constexpr int messageThreadRingSize = 18;
constexpr int messageThreadMaxImageHeight = 360;
constexpr int messageThreadMinImageHeight = 40;
const QColor noteBack = QColor::fromRgba(0xFFFCEBD2);
const QColor noteBorder = QColor::fromRgba(0xFFF0D3A0);
const QColor noteInk = QColor::fromRgba(0xFF8A5A00);

// A style sheet, not the palette: the application's style sheet sets label colours and would win over it.
void messageThreadSetInk(QWidget *widget, const QColor &colour)
{
    widget->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name(QColor::HexArgb)));
}

// The three colours a box is painted and written with, resolved when the bubble is built.
struct Look
{
    QColor back;
    QColor border;
    QColor ink;
};

Look lookOf(const BubbleSpec &spec)
{
    switch (spec.style) {
    case BubbleSpec::Style::note:
        return {noteBack, noteBorder, noteInk};
    case BubbleSpec::Style::agent:
        return {AppColors::brand(), AppColors::brand(), Qt::white};
    case BubbleSpec::Style::customer:
        return {AppColors::surface(), AppColors::border(), AppColors::text()};
    }
    // Reached if the style holds a value outside the enumerators; it then looks like a customer
    // message.
    return {AppColors::surface(), AppColors::border(), AppColors::text()};
}

// The rounded box behind a text or a chip.
class Box : public QFrame
{
public:
    Box(Look look, QWidget *parent) : QFrame(parent), m_look(look) { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_look.border, 1));
        p.setBrush(m_look.back);
        // A one-pixel pen is centred on its path, so the half-pixel inset puts the border fully on
        // the edge pixels instead of letting the widget's edge cut half of it off.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }

private:
    Look m_look;
};

// A text box: selectable plain text, at most 360 px wide.
QWidget *textBox(const QString &text, Look look, QLabel **labelOut, QWidget *parent)
{
    auto *box = new Box(look, parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(13, 9, 13, 9);
    QLabel *label = plainLabel(text, box);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setFont(themeFont(12.5));
    messageThreadSetInk(label, look.ink);
    // 26 is the sum of the left and right margins of 13 set above, which leaves 334 px for the
    // text.
    label->setMaximumWidth(messageThreadTextMaxWidth - 26);
    // Short texts keep a tight box, long ones wrap at the bubble's width.
    const int natural = label->fontMetrics().boundingRect(QRect(0, 0, messageThreadTextMaxWidth - 26, 10000),
        Qt::TextWordWrap, text).width();
    // A word measuring 30 px gets a minimum of 32, and a paragraph that fills the line gets 334.
    // Without a minimum, a word-wrapped label may be laid out narrower than its text needs and
    // break short messages over several lines.
    label->setMinimumWidth(qMin(messageThreadTextMaxWidth - 26, natural + 2));
    row->addWidget(label);
    box->setMaximumWidth(messageThreadTextMaxWidth);
    *labelOut = label;
    return box;
}

// A chip: icon, label and, when downloadable, a download mark that runs the download.
QWidget *chipBox(char16_t icon, const QString &text, Look look, bool downloadable, std::function<void()> onDownload,
    QWidget *parent)
{
    auto *box = new Box(look, parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    QLabel *glyph = plainLabel(AppIcons::glyph(icon), box);
    glyph->setFont(AppIcons::font(18));
    messageThreadSetInk(glyph, look.ink);
    row->addWidget(glyph);
    QLabel *label = plainLabel(text, box);
    label->setWordWrap(true);
    label->setFont(themeFont(12.5));
    messageThreadSetInk(label, look.ink);
    row->addWidget(label, 1);
    // Without this flag the chip has no button at all, and onDownload is ignored.
    if (downloadable) {
        auto *download = new QToolButton(box);
        download->setObjectName(QStringLiteral("chipDownload"));
        download->setAutoRaise(true);
        download->setIcon(AppIcons::icon(AppIcons::fileDownload, look.ink, 18));
        download->setCursor(Qt::PointingHandCursor);
        download->setAccessibleName(AppLocalizations::current().ichatDownload());
        // The callback is copied into the connection, which ends with the box. It is tested
        // because calling an empty std::function throws.
        QObject::connect(download, &QToolButton::clicked, box, [onDownload] {
            if (onDownload) {
                onDownload();
            }
        });
        row->addWidget(download);
    }
    box->setMaximumWidth(messageThreadTextMaxWidth);
    return box;
}

} // namespace

// Joins what determines a bubble's look into one string, which setMessages() uses to decide on
// reuse. A new spec field that changes the drawing must be added here, or a bubble with the old
// look would be kept. The theme is included because colours are fixed when a bubble is built, so
// switching between light and dark gives new signatures and new bubbles. onDownload cannot be
// compared and is left out, so a reused bubble keeps the callback it was built with.
QString BubbleSpec::signature() const
{
    QStringList parts {id, outbound ? QStringLiteral("o") : QStringLiteral("i"), QString::number(int(style)), sender, badge,
        QString::number(int(content)), text, imageFallback, media.url, QString::number(imageWidth),
        imageFallbackAsChip ? QStringLiteral("c") : QString(), downloadable ? QStringLiteral("d") : QString(), timeLine,
        failed ? QStringLiteral("f") : QString(), ticks, AppColors::isDark() ? QStringLiteral("dark") : QStringLiteral("light")};
    // Headers belong to the signature as they do to the cache key: a new token means the picture
    // may have to be fetched again.
    for (auto it = media.headers.cbegin(); it != media.headers.cend(); ++it) {
        parts << it.key() << it.value();
    }
    // The unit separator keeps neighbouring fields apart, so "ab" and "c" do not join to the same
    // string as "a" and "bc". Flags that are off add an empty part and so keep their position.
    return parts.join(QChar(0x1f));
}

// Starts in one of three ways: without a URL it is failed at once, with a cached picture it is
// shown at once, otherwise the load begins. The size is fixed to the placeholder first, so the
// thread has a height to lay out while the picture is on its way.
ThreadImage::ThreadImage(const BubbleSpec &spec, std::shared_ptr<MediaImageCache> cache, QWidget *parent)
    : QWidget(parent)
    , m_width(spec.imageWidth)
    , m_media(spec.media)
    , m_cache(std::move(cache))
    , m_ring(new ProgressRing(messageThreadRingSize, this))
{
    setFixedSize(m_width, spec.placeholderHeight);
    if (spec.downloadable) {
        m_download = new QToolButton(this);
        m_download->setFixedSize(messageThreadDownloadSize, messageThreadDownloadSize);
        m_download->setIcon(AppIcons::icon(AppIcons::fileDownload, Qt::white, 16));
        m_download->setCursor(Qt::PointingHandCursor);
        m_download->setAccessibleName(AppLocalizations::current().ichatDownload());
        // A white icon on black at 45 % opacity: readable over any picture.
        m_download->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0, 0, 0, 115); border: none;"
                                                 " border-radius: %1px; }")
                                      .arg(messageThreadDownloadSize / 2));
        connect(m_download, &QToolButton::clicked, this, [onDownload = spec.onDownload] {
            if (onDownload) {
                onDownload();
            }
        });
    }
    // Centres the ring in the placeholder: at a width of 240 it starts at (240 - 18) / 2 = 111.
    m_ring->move((width() - messageThreadRingSize) / 2, (height() - messageThreadRingSize) / 2);
    if (m_media.url.isEmpty()) {
        // No signal is emitted here, since nobody can be connected during construction; the bubble
        // reads state() instead.
        m_state = State::failed;
        m_ring->hide();
    } else if (m_cache->contains(m_media)) {
        showImage(m_cache->cached(m_media));
    } else {
        kit::fireAndForget(load());
    }
}

// Waits for the cache and then shows the picture or reports the failure. The widget may be deleted
// during the wait, so cache and media are copied into locals, and members are touched after it
// only once self has been checked.
QCoro::Task<> ThreadImage::load()
{
    QPointer<ThreadImage> self(this);
    const std::shared_ptr<MediaImageCache> cache = m_cache;
    const ResolvedMedia media = m_media;
    try {
        auto pending = cache->load(media);
        const QImage image = co_await std::move(pending);
        if (self) {
            showImage(image);
        }
    } catch (...) {
        // Any exception counts as a failure, be it a time-out, the size limit or unreadable data.
        // The state is set before the signal, so a receiver already sees it as failed.
        if (self) {
            m_state = State::failed;
            m_ring->hide();
            Q_EMIT failed();
        }
    }
}

void ThreadImage::showImage(const QImage &image)
{
    m_state = State::loaded;
    m_image = image;
    m_ring->hide();
    // The height follows the picture's proportions within 40 to 360. At a width of 240, an 800x600
    // picture gives 180, a 1000x3000 one would give 720 and is held to 360, and a 2000x100 one
    // would give 12 and is raised to 40. The width test avoids a division by zero and keeps the
    // current height.
    const int h = image.width() > 0 ? qBound(messageThreadMinImageHeight, m_width * image.height() / image.width(), messageThreadMaxImageHeight)
                                    : height();
    setFixedSize(m_width, h);
    update();
}

void ThreadImage::resizeEvent(QResizeEvent *)
{
    if (m_download) {
        // Sits 6 px from the top right corner: at a width of 240, x is 240 - 28 - 6 = 206. Raising
        // it keeps the ring from covering it.
        m_download->move(width() - messageThreadDownloadSize - messageThreadDownloadInset, messageThreadDownloadInset);
        m_download->raise();
    }
}

void ThreadImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), radius, radius);
    // Everything painted below is cut to the rounded corners, the picture as well as the
    // placeholder.
    p.setClipPath(clip);
    if (m_state == State::loaded) {
        // Covers its box: scaled to the width, cropped to the height.
        const QImage scaled = m_image.scaledToWidth(width(), Qt::SmoothTransformation);
        // Crops equally above and below: a picture scaled to 720 px in a box of 360 starts at row
        // 180, so its middle shows.
        const int top = qMax(0, (scaled.height() - height()) / 2);
        p.drawImage(QPoint(0, 0), scaled, QRect(0, top, width(), height()));
    } else if (m_state == State::loading) {
        p.fillRect(rect(), AppColors::surfaceSunken());
    }
}

// Builds the whole bubble from its spec in order from top to bottom, with the status row last. The
// signature is computed once from m_spec, not from the moved-from parameter, and so records the
// theme in which the colours were picked.
MessageBubble::MessageBubble(BubbleSpec spec, std::shared_ptr<MediaImageCache> cache, QWidget *parent)
    : QWidget(parent), m_spec(std::move(spec)), m_signature(m_spec.signature()), m_column(new QVBoxLayout)
{
    const Qt::Alignment side = m_spec.outbound ? Qt::AlignRight : Qt::AlignLeft;
    const Look look = lookOf(m_spec);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // A stretch on the left pushes an outbound bubble to the right edge; for an inbound one the
    // stretch comes after the column.
    if (m_spec.outbound) {
        outer->addStretch(1);
    }
    outer->addLayout(m_column);
    if (!m_spec.outbound) {
        outer->addStretch(1);
    }
    m_column->setSpacing(3);
    m_column->setContentsMargins(0, 0, 0, 0);

    if (!m_spec.sender.isEmpty()) {
        m_sender = plainLabel(m_spec.sender, this);
        m_sender->setFont(themeFont(10.5));
        messageThreadSetInk(m_sender, AppColors::textMuted());
        m_column->addWidget(m_sender, 0, side);
    }
    if (!m_spec.badge.isEmpty()) {
        m_badge = plainLabel(m_spec.badge.toUpper(), this);
        m_badge->setFont(themeFont(9.5, QFont::Bold));
        m_badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 4px;"
                                              " padding: 1px 6px; }")
                                   .arg(AppColors::brandDeep().name(), AppColors::brandSoft().name()));
        m_column->addWidget(m_badge, 0, side);
    }
    switch (m_spec.content) {
    case BubbleSpec::Content::image:
        // The cache is moved from here, so it must not be used further down.
        m_image = new ThreadImage(m_spec, std::move(cache), this);
        m_content = m_image;
        connect(m_image, &ThreadImage::failed, this, &MessageBubble::showFallback);
        // The image may have failed inside its constructor, before the connection above existed.
        // It is then placed first so that showFallback() can find its position, and m_content is
        // cleared so the code after the switch does not add it a second time.
        if (m_image->state() == ThreadImage::State::failed) {
            m_column->addWidget(m_image, 0, side);
            showFallback();
            m_content = nullptr;
        }
        break;
    case BubbleSpec::Content::file:
        m_chip = chipBox(AppIcons::insertDriveFile, m_spec.text, look, m_spec.downloadable, m_spec.onDownload, this);
        m_content = m_chip;
        break;
    case BubbleSpec::Content::location:
        // A place has nothing to download, so it gets neither the button nor a callback.
        m_chip = chipBox(AppIcons::place, m_spec.text, look, false, {}, this);
        m_content = m_chip;
        break;
    case BubbleSpec::Content::text:
        m_content = textBox(m_spec.text, look, &m_text, this);
        break;
    }
    if (m_content) {
        m_column->addWidget(m_content, 0, side);
    }

    auto *status = new QHBoxLayout;
    status->setSpacing(4);
    if (m_spec.failed) {
        QLabel *mark = plainLabel(AppIcons::glyph(AppIcons::error), this);
        mark->setObjectName(QStringLiteral("failedMark"));
        mark->setFont(AppIcons::font(13));
        messageThreadSetInk(mark, AppColors::danger());
        status->addWidget(mark);
    }
    m_time = plainLabel(m_spec.timeLine, this);
    m_time->setFont(themeFont(10));
    messageThreadSetInk(m_time, AppColors::textMuted());
    status->addWidget(m_time);
    if (!m_spec.ticks.isEmpty()) {
        const AppLocalizations &l10n = AppLocalizations::current();
        // "sent" shows one tick and everything else two. "read" alone has the brand colour, and a
        // value other than these two is presented as delivered.
        const bool read = m_spec.ticks == u"read";
        const bool single = m_spec.ticks == u"sent";
        m_ticks = plainLabel(AppIcons::glyph(single ? AppIcons::done : AppIcons::doneAll), this);
        m_ticks->setFont(AppIcons::font(13));
        messageThreadSetInk(m_ticks, read ? AppColors::brand() : AppColors::textMuted());
        m_ticks->setToolTip(read ? l10n.convTickRead() : single ? l10n.convTickSent() : l10n.convTickDelivered());
        m_ticks->setProperty("status", m_spec.ticks);
        status->addSpacing(0);
        status->addWidget(m_ticks);
    }
    // Wrapping the row in a widget lets the column align it to the bubble's side as one piece. It
    // must stay the last item, because showFallback() counts back from the end.
    auto *statusBox = new QWidget(this);
    statusBox->setLayout(status);
    status->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(statusBox, 0, side);
}

void MessageBubble::showFallback()
{
    // The picture's place goes to its fallback: a chip in channel threads, a text box in conversation threads.
    const Qt::Alignment side = m_spec.outbound ? Qt::AlignRight : Qt::AlignLeft;
    // With sender, image and status at 0, 1 and 2, the fallback goes in at 1 and the hidden image
    // moves to 2. If the image is not in the column, the fallback lands just above the status row.
    const int at = m_column->indexOf(m_image);
    QWidget *fallback = nullptr;
    if (m_spec.imageFallbackAsChip) {
        fallback = chipBox(
            AppIcons::image, m_spec.imageFallback, lookOf(m_spec), m_spec.downloadable, m_spec.onDownload, this);
        m_chip = fallback;
    } else {
        // The text fallback uses these neutral colours whatever the style of the message, while
        // the chip follows the style.
        const Look customer {AppColors::surface(), AppColors::border(), AppColors::text()};
        fallback = textBox(m_spec.imageFallback, customer, &m_text, this);
    }
    // Hidden, not deleted: this can run inside the image's own failed signal, while its load() is
    // still executing.
    m_image->hide();
    m_column->insertWidget(at < 0 ? m_column->count() - 1 : at, fallback, 0, side);
}

MessageThread::MessageThread(QWidget *parent)
    : QScrollArea(parent), m_images(std::make_shared<MediaImageCache>()), m_column(new QWidget), m_layout(nullptr)
{
    m_layout = new QVBoxLayout(m_column);
    m_layout->setContentsMargins(20, 16, 20, 16);
    m_layout->setSpacing(8);
    // Bubbles are inserted ahead of this stretch, so it stays last and keeps a short thread at the
    // top instead of spreading it over the height.
    m_layout->addStretch(1);
    setWidget(m_column);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar *bar = verticalScrollBar();
    // While the thread follows its end, growth keeps it there; a reader scrolling up lets go.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        if (m_followEnd) {
            bar->setValue(max);
        }
    });
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { m_followEnd = value >= bar->maximum(); });
}

MessageThread::~MessageThread() = default;

void MessageThread::setMargins(int horizontal, int vertical)
{
    m_layout->setContentsMargins(horizontal, vertical, horizontal, vertical);
}

// Makes the column match the given list while keeping the widgets of unchanged messages, so their
// text selection and loaded pictures survive. It scrolls to the end for a different thread, or
// when the number of messages has grown and the reader was close to the end.
void MessageThread::setMessages(const QString &threadKey, const QList<BubbleSpec> &oldestFirst)
{
    const bool newThread = threadKey != m_threadKey;
    const QScrollBar *bar = verticalScrollBar();
    // Must be read before bubbles are added or removed, while the bar still describes what the
    // reader sees. A hidden thread counts as being at its end.
    const bool nearEnd = !isVisible() || bar->value() >= bar->maximum() - nearEndPixels;
    const qsizetype before = m_bubbles.size();

    // A multi-hash, because two messages may have equal signatures. take() removes one bubble per
    // match, so no widget is placed twice, and it returns null when none is left.
    QMultiHash<QString, MessageBubble *> reusable;
    for (MessageBubble *bubble : std::as_const(m_bubbles)) {
        reusable.insert(bubble->signature(), bubble);
    }
    QList<MessageBubble *> next;
    next.reserve(oldestFirst.size());
    // Stays true as long as each new position holds the bubble it held before; a different thread
    // is placed anew in any case.
    bool sameOrder = !newThread;
    for (qsizetype i = 0; i < oldestFirst.size(); ++i) {
        const BubbleSpec &spec = oldestFirst.at(i);
        MessageBubble *bubble = reusable.take(spec.signature());
        if (!bubble) {
            bubble = new MessageBubble(spec, m_images, m_column);
        }
        sameOrder = sameOrder && i < m_bubbles.size() && m_bubbles.at(i) == bubble;
        next.append(bubble);
    }
    for (MessageBubble *stale : std::as_const(reusable)) {
        m_layout->removeWidget(stale);
        // Deletion must wait for the event loop: m_bubbles still lists the stale bubbles, and the
        // loop below passes them to removeWidget() again, which does nothing for a widget already
        // taken out.
        stale->deleteLater();
    }
    if (!sameOrder) {
        // Only what moved is placed again: appended messages leave the earlier bubbles where they are.
        qsizetype keep = 0;
        // Counts the unchanged beginning. From A B C to A C D it stops at 1: A stays, C is taken
        // out and put back at 1, and D follows at 2. The bubbles before each insertion are already
        // in place, so the list index is also the layout index.
        while (keep < next.size() && keep < m_bubbles.size() && next.at(keep) == m_bubbles.at(keep)) {
            ++keep;
        }
        for (qsizetype i = keep; i < m_bubbles.size(); ++i) {
            m_layout->removeWidget(m_bubbles.at(i));
        }
        for (qsizetype i = keep; i < next.size(); ++i) {
            m_layout->insertWidget(int(i), next.at(i));
            next.at(i)->show();
        }
    }
    m_bubbles = next;
    // When messages are replaced or removed without raising the count, the reader's position is
    // left alone.
    if (newThread || (next.size() > before && nearEnd)) {
        m_threadKey = threadKey;
        scrollToEnd();
    }
}

void MessageThread::scrollToEnd()
{
    // Set explicitly because setValue() emits nothing if the bar is already at its maximum. That
    // maximum may also be out of date, as new bubbles are not laid out yet; with the flag on, the
    // rangeChanged handler moves to the real end once it is known.
    m_followEnd = true;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

} // namespace tervanis
