/*
 * Counts and filters the recents list by call direction and picks the colour, icon and clock text
 * of its rows. filterRecents tests each call with recentFilterAccepts and keeps the order of the
 * input. Apart from the provider that holds the section's mode, nothing here keeps state, so
 * counts and filtered lists hold only for the list passed in.
 */
#include "features/recents/recents_state.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/call_state_colors.h"
#include "domain/entities/recent_call.h"

namespace tervanis {

namespace {

} // namespace

const kit::StateProvider<bool> recentsHistoryModeProvider {"recentsHistoryModeProvider", false};

RecentCounts countRecents(const QList<std::shared_ptr<const RecentCall>> &calls)
{
    // The total is the list size and the rest come from the directions: two missed calls and one
    // inbound give all 3, missed 2, inbound 1, outbound 0. Entries must not be null, since the
    // direction is read unchecked.
    RecentCounts counts;
    counts.all = int(calls.size());
    for (const auto &call : calls) {
        switch (call->direction) {
        case CallDirection::missed:
            ++counts.missed;
            break;
        case CallDirection::inbound:
            ++counts.inbound;
            break;
        case CallDirection::outbound:
            ++counts.outbound;
            break;
        }
    }
    return counts;
}

bool recentFilterAccepts(const QString &key, CallDirection direction)
{
    if (key == u"perdidas") {
        return direction == CallDirection::missed;
    }
    if (key == u"entrantes") {
        return direction == CallDirection::inbound;
    }
    if (key == u"salientes") {
        return direction == CallDirection::outbound;
    }
    return true;
}

QList<std::shared_ptr<const RecentCall>> filterRecents(
    const QList<std::shared_ptr<const RecentCall>> &calls, const QString &key)
{
    QList<std::shared_ptr<const RecentCall>> shown;
    shown.reserve(calls.size());
    for (const auto &call : calls) {
        if (recentFilterAccepts(key, call->direction)) {
            shown.append(call);
        }
    }
    return shown;
}

QColor recentDirectionColor(CallDirection direction)
{
    switch (direction) {
    case CallDirection::inbound:
        return callColors().available;
    case CallDirection::outbound:
        return AppColors::brand();
    case CallDirection::missed:
        return callColors().busy;
    }
    return AppColors::textMuted();
}

char16_t recentDirectionGlyph(CallDirection direction)
{
    switch (direction) {
    case CallDirection::inbound:
        return AppIcons::callReceived;
    case CallDirection::outbound:
        return AppIcons::callMade;
    case CallDirection::missed:
        return AppIcons::callMissed;
    }
    return AppIcons::callReceived;
}

QString recentClockOf(const QString &timeLabel)
{
    // In "Ayer 14:05" the last blank is at 4, so the text from 5 on, "14:05", is returned.
    const qsizetype blank = timeLabel.lastIndexOf(QLatin1Char(' '));
    return blank < 0 ? timeLabel : timeLabel.mid(blank + 1);
}

} // namespace tervanis
