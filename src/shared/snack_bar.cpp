#include "shared/snack_bar.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

namespace tervanis {

namespace {

constexpr int kMargin = 24;
constexpr int kPaddingX = 16;
constexpr int kPaddingY = 12;
constexpr int kMaxWidth = 560;
constexpr qreal kRadius = 8;

} // namespace

SnackBar *SnackBar::show(QWidget *host, const QString &text)
{
    for (SnackBar *old : host->findChildren<SnackBar *>(Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    auto *bar = new SnackBar(host, text);
    bar->place();
    bar->QWidget::show();
    bar->raise();
    QTimer::singleShot(durationMs, bar, [bar] {
        bar->hide();
        bar->deleteLater();
    });
    return bar;
}

SnackBar::SnackBar(QWidget *host, const QString &text) : QWidget(host), m_text(text)
{
    setObjectName(QStringLiteral("SnackBar"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(AppTheme::bodyMedium().font());
    setAccessibleName(text);
    host->installEventFilter(this);
}

void SnackBar::place()
{
    const QWidget *host = parentWidget();
    const int width = qMin(kMaxWidth, host->width() - 2 * kMargin);
    const QRect textRect
        = fontMetrics().boundingRect(QRect(0, 0, qMax(1, width - 2 * kPaddingX), 10000), Qt::TextWordWrap, m_text);
    const int height = textRect.height() + 2 * kPaddingY;
    setGeometry((host->width() - width) / 2, host->height() - height - kMargin, width, height);
}

bool SnackBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void SnackBar::paintEvent(QPaintEvent *)
{
    // Inverse colours, so the notice stands out from the page in both modes.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::text());
    p.drawRoundedRect(rect(), kRadius, kRadius);
    p.setPen(AppColors::bg());
    p.drawText(
        rect().adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY), Qt::TextWordWrap | Qt::AlignVCenter, m_text);
}

} // namespace tervanis
