/*
 * Maps status codes to colours and blends two colour sets. Most codes return a field of the set,
 * while two ask AppColors at the time of the call, so those results should not be kept across a
 * mode change.
 */
#include "core/theme/call_state_colors.h"

#include "core/theme/app_colors.h"

namespace tervanis {

namespace {

// Mixes each channel, alpha included, on its own: 16 to 232 at t = 0.25 gives 70. The bounds keep
// channels valid when t lies outside 0 to 1.
QColor lerpColor(const QColor &a, const QColor &b, double t)
{
    const auto mix = [t](int x, int y) { return qBound(0, qRound(x + (y - x) * t), 255); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()), mix(a.alpha(), b.alpha()));
}

} // namespace

QColor CallStateColors::forPresence(const QString &status) const
{
    if (status == u"available") {
        return available;
    }
    if (status == u"busy") {
        return busy;
    }
    if (status == u"paused" || status == u"on_break") {
        return paused;
    }
    if (status == u"wrap_up") {
        return AppColors::brand();
    }
    if (status == u"dnd") {
        return AppColors::danger();
    }
    return offline;
}

CallStateColors CallStateColors::lerp(const CallStateColors &other, double t) const
{
    return {lerpColor(available, other.available, t), lerpColor(busy, other.busy, t),
        lerpColor(paused, other.paused, t), lerpColor(offline, other.offline, t),
        lerpColor(recording, other.recording, t)};
}

const CallStateColors &callColors()
{
    static const CallStateColors defaults;
    return defaults;
}

} // namespace tervanis
