#pragma once

#include <QStringList>

namespace tervanis {

struct StartupOptions
{
    // Print "first-frame rss-kb=<resident memory>" once the window has been painted, then quit (tests and
    // the start-up benchmark).
    bool quitAfterFirstFrame = false;
};

StartupOptions parseStartupOptions(const QStringList &arguments);

// The start-up body, inside the guarded zone: creates the application object, the crash log's hooks, the
// media player, the window, loads the preferences, and runs the root view until the application quits.
// Returns the exit code; 1 when start-up failed (the failure is in the crash log under "zone").
int bootstrap(int &argc, char **argv);

} // namespace tervanis
