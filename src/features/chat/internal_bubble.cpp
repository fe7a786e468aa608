/*
 * Builds one chat message as a column: an optional sender name, then a picture, a file chip or a
 * text box, then the time. A picture comes straight from the shared cache or is loaded in the
 * background, and a failed load turns it into a file chip. The picture widget only emits signals;
 * the bubble around it forwards an opening with the media, or runs the download function from its
 * parts. The sender name arrives through a watched provider, so it can appear or change after
 * construction.
 */
#include "features/chat/internal_bubble.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/providers/internal_chat_providers.h"
#include "features/chat/attach_chip.h"
#include "features/chat/chat_icons.h"
#include "features/chat/media_fetch.h"
#include "kit/async/fire_and_forget.h"
#include "shared/plain_label.h"
#include "shared/progress_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int imageRadius = 8;
constexpr int maxImageHeight = 320;
constexpr int minImageHeight = 60;
constexpr int downloadInset = 6;
constexpr int downloadSize = 28;
constexpr int downloadIconSize = 16;
constexpr int textMaxWidth = 360;
constexpr int textRadius = 12;
constexpr int internalBubbleRingSize = 18;

void setInk(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

// The rounded box behind a text message.
class TextBox : public QFrame
{
public:
    TextBox(bool mine, QWidget *parent) : QFrame(parent), m_mine(mine) { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // For the user's own messages the outline has the fill's colour and so does not show.
        p.setPen(QPen(m_mine ? AppColors::brand() : AppColors::border(), 1));
        p.setBrush(m_mine ? AppColors::brand() : AppColors::surface());
        // The half-pixel inset centres the one-pixel pen on the pixels, so the outline stays sharp
        // and is not cut off at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), textRadius, textRadius);
    }

private:
    bool m_mine;
};

} // namespace

BubbleImage::BubbleImage(bool mine, const QString &fallbackName, ResolvedMedia media,
    std::shared_ptr<MediaImageCache> cache, bool downloadable, QWidget *parent)
    : QWidget(parent)
    , m_mine(mine)
    , m_fallbackName(fallbackName)
    , m_media(std::move(media))
    , m_cache(std::move(cache))
    , m_ring(new ProgressRing(internalBubbleRingSize, this))
{
    setFixedSize(width, loadingHeight);
    setCursor(Qt::PointingHandCursor);
    if (downloadable) {
        m_download = new QToolButton(this);
        m_download->setFixedSize(downloadSize, downloadSize);
        m_download->setIcon(AppIcons::icon(AppIcons::fileDownload, Qt::white, downloadIconSize));
        m_download->setCursor(Qt::PointingHandCursor);
        m_download->setAccessibleName(AppLocalizations::current().ichatDownload());
        m_download->setToolTip(AppLocalizations::current().ichatDownload());
        // A translucent black disc: readable over any picture in either mode.
        m_download->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0, 0, 0, 140); border: none;"
                                                 " border-radius: %1px; }")
                                      .arg(downloadSize / 2));
        connect(m_download, &QToolButton::clicked, this, &BubbleImage::downloadRequested);
    }
    m_ring->move((width - internalBubbleRingSize) / 2, (loadingHeight - internalBubbleRingSize) / 2);
    // A cached picture is shown at once, so the bubble has its final height from the start instead
    // of growing once a load ends.
    if (m_cache->contains(m_media)) {
        showImage(m_cache->cached(m_media));
    } else {
        kit::fireAndForget(load());
    }
    // Covers the loading path, where showImage() may not have run yet.
    placeDownload();
}

// Keeps its own references to cache and media, because the bubble can be deleted while the load
// waits. Both outcomes check `self` before touching the widget, and a failure ends in fail()
// rather than leaving the coroutine.
QCoro::Task<> BubbleImage::load()
{
    QPointer<BubbleImage> self(this);
    const std::shared_ptr<MediaImageCache> cache = m_cache;
    const ResolvedMedia media = m_media;
    try {
        auto pending = cache->load(media);
        const QImage image = co_await std::move(pending);
        if (self) {
            showImage(image);
        }
    } catch (...) {
        if (self) {
            fail();
        }
    }
}

void BubbleImage::showImage(const QImage &image)
{
    m_state = State::loaded;
    m_image = image;
    m_ring->hide();
    // Keeps the picture's proportions at the fixed width, within the height limits. With a width
    // of 240, a 1600 by 900 picture gets a height of 135, and a 1000 by 2000 one would need 480
    // and is held at 320. An image without width keeps the loading height, which also avoids a
    // division by zero.
    const int height = image.width() > 0 ? qBound(minImageHeight, width * image.height() / image.width(), maxImageHeight)
                                         : loadingHeight;
    setFixedSize(width, height);
    placeDownload();
    update();
}

void BubbleImage::fail()
{
    m_state = State::failed;
    m_ring->hide();
    m_chip = new AttachChip(m_mine, m_fallbackName, false, this);
    connect(m_chip, &AttachChip::tapped, this, &BubbleImage::opened);
    const QSize chipSize = m_chip->sizeHint().boundedTo(QSize(AttachChip::maxWidth, 200));
    // Leaves 28 / 2 + 6 = 20 pixels above and beside the chip, so the button's centre falls on the
    // chip's top right corner. A chip of 180 by 44 gives a widget of 200 by 64, if the width limit
    // allows it, with the button centred at 180, 20.
    const int extra = m_download ? downloadSize / 2 + downloadInset : 0;
    setFixedSize(qMin(width, chipSize.width() + extra), chipSize.height() + extra);
    m_chip->setGeometry(0, extra, chipSize.width(), chipSize.height());
    // A child added to a parent that is already visible stays hidden until shown explicitly.
    m_chip->show();
    placeDownload();
    update();
}

void BubbleImage::placeDownload()
{
    if (m_download) {
        // QWidget::width() is the current width; plain `width` names the class's own constant
        // here, and after a failure the widget can be narrower than that.
        m_download->move(QWidget::width() - downloadSize - downloadInset, downloadInset);
        // The chip is created after the button and would otherwise lie on top of it.
        m_download->raise();
    }
}

void BubbleImage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeDownload();
}

void BubbleImage::paintEvent(QPaintEvent *)
{
    // After a failure the chip paints itself, and nothing belongs behind it.
    if (m_state == State::failed) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), imageRadius, imageRadius);
    // Set before either fill, so the placeholder and the picture get the same rounded corners.
    p.setClipPath(clip);
    if (m_state == State::loading) {
        p.fillRect(rect(), AppColors::surfaceSunken());
        return;
    }
    // Cover: scaled to fill the box, the overflow cut off evenly.
    const QSize target = size();
    const QImage scaled = m_image.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Half of the overflow is skipped on each side: a 1000 by 2000 picture in a 240 by 320 box is
    // scaled to 240 by 480, so the drawing starts 80 pixels down.
    const QPoint offset((scaled.width() - target.width()) / 2, (scaled.height() - target.height()) / 2);
    p.drawImage(QPoint(0, 0), scaled, QRect(offset, target));
}

void BubbleImage::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the widget does not count as a click. After a failure the chip's tapped
    // signal already leads to opened().
    if (event->button() == Qt::LeftButton && m_state != State::failed && rect().contains(event->position().toPoint())) {
        Q_EMIT opened();
    }
    QWidget::mouseReleaseEvent(event);
}

InternalBubble::InternalBubble(Parts parts, kit::ProviderContainer *container, QWidget *parent)
    : QWidget(parent), kit::Consumer(this, container), m_parts(std::move(parts))
{
    const ConvMessage &message = m_parts.message;
    const bool mine = message.mine();
    const AppLocalizations &l10n = AppLocalizations::current();
    const Qt::Alignment side = mine ? Qt::AlignRight : Qt::AlignLeft;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    if (m_parts.showSender) {
        m_sender = plainLabel({}, this);
        m_sender->setFont(themeFont(10.5, QFont::DemiBold));
        setInk(m_sender, ChatIcons::roomGreen());
        // Hidden until refresh() has a name, so the column keeps no empty line for it.
        m_sender->hide();
        column->addWidget(m_sender, 0, side);
    }

    if (message.isImage()) {
        const QString name = message.content.isEmpty() ? l10n.ichatImage() : message.content;
        m_image = new BubbleImage(mine, name, m_parts.media, m_parts.images, bool(m_parts.download), this);
        // Passes on the message's own content, which may be empty, not the substitute name shown
        // on a failed picture.
        connect(m_image, &BubbleImage::opened, this,
            [this] { Q_EMIT imageOpened(m_parts.media, m_parts.message.content); });
        if (m_parts.download) {
            connect(m_image, &BubbleImage::downloadRequested, this, [this] { m_parts.download(); });
        }
        column->addWidget(m_image, 0, side);
    } else if (message.hasMedia()) {
        const QString name = message.content.isEmpty() ? l10n.ichatFile() : message.content;
        m_chip = new AttachChip(mine, name, bool(m_parts.download), this);
        connect(m_chip, &AttachChip::tapped, this, [this] {
            // Without a download function a tap on the chip does nothing.
            if (m_parts.download) {
                m_parts.download();
            }
        });
        column->addWidget(m_chip, 0, side);
    } else {
        auto *box = new TextBox(mine, this);
        box->setMaximumWidth(textMaxWidth);
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(12, 8, 12, 8);
        m_text = plainLabel(message.display(), box);
        m_text->setWordWrap(true);
        m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_text->setFont(themeFont(12.5, QFont::Normal));
        setInk(m_text, mine ? QColor(Qt::white) : AppColors::text());
        boxLayout->addWidget(m_text);
        column->addWidget(box, 0, side);
    }

    auto *time = plainLabel(message.time, this);
    time->setFont(themeFont(10, QFont::Normal));
    setInk(time, AppColors::textMuted());
    column->addWidget(time, 0, side);
    // Comes last because refresh() uses m_parts and m_sender, which have to be set up before
    // watching begins.
    startWatching();
}

QString InternalBubble::senderName() const
{
    // isHidden() reflects the label's own flag, so the name is also reported while the bubble
    // itself is not on screen yet.
    return m_sender && !m_sender->isHidden() ? m_sender->text() : QString();
}

void InternalBubble::refresh(kit::WidgetRef &ref)
{
    if (!m_sender) {
        return;
    }
    // Watching the provider brings refresh() back when the name changes. As long as there is no
    // value the name is empty and the label stays hidden.
    const QString name = ref.watch(userNameProvider(m_parts.message.senderId)).valueOr(QString());
    m_sender->setText(name);
    m_sender->setVisible(!name.isEmpty());
}

} // namespace tervanis
