#pragma once

#include "domain/entities/active_call.h"
#include "kit/reactive/reactive.h"

#include <QColor>
#include <QList>
#include <QString>

#include <memory>

namespace tervanis {

struct RecentCall;

// Whether the recents section shows past conversations (true) or calls (false); kept for the whole run.
extern const kit::StateProvider<bool> recentsHistoryModeProvider;

// How many calls of a loaded list each filter chip stands for.
struct RecentCounts
{
    int all = 0;
    int missed = 0;
    int inbound = 0;
    int outbound = 0;
};

RecentCounts countRecents(const QList<std::shared_ptr<const RecentCall>> &calls);
// Whether a filter key ("todas", "perdidas", "entrantes", "salientes") lets a call of that direction through;
// an unknown key lets every call through.
bool recentFilterAccepts(const QString &key, CallDirection direction);
QList<std::shared_ptr<const RecentCall>> filterRecents(
    const QList<std::shared_ptr<const RecentCall>> &calls, const QString &key);

// The colour and icon of a call direction, in the colour mode in force.
QColor recentDirectionColor(CallDirection direction);
char16_t recentDirectionGlyph(CallDirection direction);
// The clock part shown at the right of a row: the last blank-separated word of the time label.
QString recentClockOf(const QString &timeLabel);

} // namespace tervanis
