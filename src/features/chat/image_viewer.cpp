/*
 * Shows one picture in a black dialog that starts on a loading page and ends on either the picture
 * or a failure text. The constructor builds the bar and the three stacked pages, then starts
 * load(), which gets the image from the shared cache and picks the page. Wheel events are caught
 * at the view's viewport and turned into zoom, but only once m_item is set. The load may outlive
 * the dialog, so it works from its own copies and checks that the dialog still exists after
 * waiting.
 */
#include "features/chat/image_viewer.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_icons.h"
#include "features/chat/chat_icons.h"
#include "features/chat/media_fetch.h"
#include "kit/async/fire_and_forget.h"
#include "shared/elided_label.h"
#include "shared/plain_label.h"
#include "shared/progress_ring.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace tervanis {

namespace {

constexpr int barHeight = 52;
constexpr int ringSize = 28;
// A wheel event multiplies or divides the scale by this factor, so five events inwards enlarge the
// picture about 2.01 times.
constexpr double zoomStep = 1.15;
// Limits the view's absolute scale, not the zoom relative to the fitted size: a picture fitted at
// 0.25 can still grow up to 32 times.
constexpr double maxZoom = 8.0;

// The viewer is black in both modes, so its ink is fixed too.
const QColor kInk = Qt::white;
const QColor kPage = Qt::black;

// Starts from the widget's own palette, so roles not set here keep their colours.
void paintInk(QWidget *widget, const QColor &ink)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::ButtonText, ink);
    palette.setColor(QPalette::Window, kPage);
    palette.setColor(QPalette::Base, kPage);
    palette.setColor(QPalette::Button, kPage);
    widget->setPalette(palette);
}

} // namespace

ImageViewer::ImageViewer(ResolvedMedia media, const QString &caption, std::function<void()> download,
    std::shared_ptr<MediaImageCache> images, QWidget *parent)
    : QDialog(parent)
    , m_media(std::move(media))
    , m_downloadAction(std::move(download))
    , m_images(std::move(images))
    , m_title(new ElidedLabel(caption.isEmpty() ? AppLocalizations::current().ichatImage() : caption, this))
    , m_back(new QToolButton(this))
    , m_body(new QStackedWidget(this))
    , m_loading(new QWidget(m_body))
    , m_failure(plainLabel(AppLocalizations::current().ichatImageFailed(), m_body))
    , m_view(new QGraphicsView(m_body))
    , m_scene(new QGraphicsScene(this))
{
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    paintInk(this, kInk);

    auto *bar = new QWidget(this);
    bar->setFixedHeight(barHeight);
    bar->setAutoFillBackground(true);
    paintInk(bar, kInk);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 12, 0);
    m_back->setIcon(AppIcons::icon(AppIcons::close, kInk, 22));
    m_back->setAutoRaise(true);
    m_back->setAccessibleName(AppLocalizations::current().ichatClose());
    paintInk(m_back, kInk);
    barRow->addWidget(m_back);
    paintInk(m_title, kInk);
    barRow->addWidget(m_title, 1);
    // Without a download action there is no button, and m_download stays null for
    // downloadButton().
    if (m_downloadAction) {
        m_download = new QPushButton(AppLocalizations::current().ichatDownload(), bar);
        m_download->setFlat(true);
        m_download->setIcon(AppIcons::icon(AppIcons::fileDownload, kInk, 18));
        paintInk(m_download, kInk);
        barRow->addWidget(m_download);
        connect(m_download, &QPushButton::clicked, this, [this] {
            // The local copy keeps the callback independent of the dialog, which is closed before
            // the callback runs.
            const auto action = m_downloadAction;
            close();
            action();
        });
    }
    connect(m_back, &QToolButton::clicked, this, &ImageViewer::close);

    auto *loading = new QVBoxLayout(m_loading);
    auto *ring = new ProgressRing(ringSize, m_loading);
    ring->setColour(kInk);
    loading->addWidget(ring, 0, Qt::AlignCenter);
    m_failure->setAlignment(Qt::AlignCenter);
    QColor faded = kInk;
    faded.setAlphaF(0.7);
    paintInk(m_failure, faded);
    m_view->setScene(m_scene);
    m_view->setBackgroundBrush(kPage);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setDragMode(QGraphicsView::ScrollHandDrag);
    m_view->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport receives the wheel events, so the filter sits there and sees them before the
    // view would scroll.
    m_view->viewport()->installEventFilter(this);
    m_body->addWidget(m_loading);
    m_body->addWidget(m_failure);
    m_body->addWidget(m_view);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    column->addWidget(m_body, 1);
    // Must come last: a QCoro task runs at once up to its first suspension, so load() may touch
    // the pages and the scene before the constructor returns.
    kit::fireAndForget(load());
}

QString ImageViewer::title() const
{
    return m_title->fullText();
}

QCoro::Task<> ImageViewer::load()
{
    QPointer<ImageViewer> self(this);
    const std::shared_ptr<MediaImageCache> images = m_images;
    const ResolvedMedia media = m_media;
    try {
        auto pending = images->load(media);
        const QImage image = co_await std::move(pending);
        // The dialog may have been destroyed during the wait; past this point members are used
        // directly.
        if (!self) {
            co_return;
        }
        m_item = m_scene->addPixmap(QPixmap::fromImage(image));
        m_item->setTransformationMode(Qt::SmoothTransformation);
        // Ties the scrollable area to the picture, so dragging moves within its bounds.
        m_scene->setSceneRect(m_item->boundingRect());
        m_state = State::loaded;
        m_body->setCurrentWidget(m_view);
        // The fit depends on the viewport size, so the page is switched first. A picture 4000 wide
        // in a viewport 1000 wide ends up at a scale of about 0.25.
        m_view->fitInView(m_item, Qt::KeepAspectRatio);
    } catch (...) {
        if (self) {
            m_state = State::failed;
            m_body->setCurrentWidget(m_failure);
        }
    }
}

bool ImageViewer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Wheel && m_item) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const double factor = wheel->angleDelta().y() > 0 ? zoomStep : 1.0 / zoomStep;
        // Both axes are scaled alike and nothing rotates the view, so the horizontal factor stands
        // for the whole zoom.
        const double current = m_view->transform().m11();
        // Shrinking is not limited. Enlarging is refused when the result would pass the limit: at
        // 7.2 the next step would give 8.28, so the scale stays at 7.2.
        if (factor < 1.0 || current * factor <= maxZoom) {
            m_view->scale(factor, factor);
        }
        // Consumed even when the zoom was refused, otherwise the view would scroll instead.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tervanis
