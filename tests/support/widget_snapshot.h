#pragma once

#include <QSize>
#include <QString>

class QWidget;

namespace tervanis::test {

// Renders a widget to the tests' build folder/screens/<name>.png and returns the file's path (empty on
// failure). The name may hold sub-folders ("login/dark-es") but never leaves the screens folder. With a valid
// size the widget is resized first; a top-level widget is shown (offscreen) so that it is polished and laid
// out like on screen. Pending layout and paint events are processed before the picture is taken.
QString snapshot(QWidget *widget, const QString &name, QSize size = {});

// The folder all pictures go to.
QString snapshotDir();

} // namespace tervanis::test
