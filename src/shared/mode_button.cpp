/*
 * Makes small checkable icon buttons and repaints them to match their checked state. A new button
 * has no icon yet, so styleModeButton has to run once before it shows one, and again after a
 * toggle.
 */
#include "shared/mode_button.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"

#include <QPushButton>

namespace tervanis {

namespace {
constexpr int modeButtonIcon = 16;
} // namespace

QPushButton *makeModeButton(char16_t glyph, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setCheckable(true);
    button->setProperty("tvRole", QStringLiteral("mini"));
    button->setProperty("tvKind", QStringLiteral("normal"));
    // Kept as an int property so that styleModeButton can draw the same glyph again in another
    // colour.
    button->setProperty("glyph", int(glyph));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void styleModeButton(QPushButton *button)
{
    const bool on = button->isChecked();
    const auto glyph = char16_t(button->property("glyph").toInt());
    button->setIcon(AppIcons::icon(glyph, on ? AppColors::onPrimary() : AppColors::text(), modeButtonIcon));
    button->setProperty("tvKind", on ? QStringLiteral("primary") : QStringLiteral("normal"));
    restyle(button);
}

} // namespace tervanis
