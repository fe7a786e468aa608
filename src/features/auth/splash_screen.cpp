/*
 * Stacks the logo over a busy ring in one column and sets nothing after construction; equal
 * stretches above and below keep the pair vertically centred at whatever height the page gets.
 */
#include "features/auth/splash_screen.h"

#include "shared/brand_image.h"
#include "shared/progress_ring.h"

#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int kLogoHeight = 64;
constexpr int kRingSize = 22;
constexpr int kGap = 28;

} // namespace

SplashScreen::SplashScreen(QWidget *parent) : AuthPage(parent)
{
    setObjectName(QStringLiteral("SplashScreen"));
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addWidget(
        new BrandImage(QStringLiteral("assets/images/logo.png"), std::nullopt, kLogoHeight), 0, Qt::AlignHCenter);
    // The gap stays fixed while the stretches share out spare height.
    column->addSpacing(kGap);
    column->addWidget(new ProgressRing(kRingSize), 0, Qt::AlignHCenter);
    column->addStretch(1);
}

} // namespace tervanis
