/*
 * Paints a round button itself instead of leaving it to the style, and builds it with a progress
 * ring as its child. The factory returns the button and hands the ring out through a pointer the
 * caller must supply.
 */
#include "features/chat/send_button.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "features/chat/chat_icons.h"
#include "shared/progress_ring.h"

#include <QPainter>
#include <QToolButton>

namespace tervanis {

namespace {

constexpr int iconSize = 20;
constexpr int sendButtonRingSize = 16;

// The accent disc behind the send icon.
class SendButton : public QToolButton
{
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::brand());
        p.drawEllipse(rect());
        // A true "busy" property leaves the bare disc, so a ring shown in the middle does not
        // overlap the icon.
        if (!icon().isNull() && !property("busy").toBool()) {
            const QSize size = iconSize();
            icon().paint(&p, QRect(rect().center() - QPoint(size.width() / 2, size.height() / 2), size));
        }
    }
};

} // namespace

QToolButton *makeSendButton(int diameter, QWidget **ring, QWidget *parent)
{
    auto *button = new SendButton(parent);
    button->setFixedSize(diameter, diameter);
    button->setIcon(AppIcons::icon(AppIcons::send, Qt::white, iconSize));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setCursor(Qt::PointingHandCursor);
    auto *progress = new ProgressRing(sendButtonRingSize, button);
    progress->setColour(Qt::white);
    // Centres the ring: with a diameter of 40 it sits at (40 - 16) / 2 = 12 from the left and top.
    progress->move((diameter - sendButtonRingSize) / 2, (diameter - sendButtonRingSize) / 2);
    progress->hide();
    *ring = progress;
    return button;
}

} // namespace tervanis
