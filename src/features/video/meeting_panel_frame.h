#pragma once

#include <QColor>
#include <QString>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace tervanis {

// The conference page is always dark, whatever the application's theme: its side panels use these fixed colours.
namespace MeetingPalette {
inline const QColor panel = QColor::fromRgba(0xFF151D2B);
inline const QColor edge = QColor::fromRgba(0xFF243247);
inline const QColor text = QColor::fromRgba(0xFFE6EAF0);
inline const QColor muted = QColor::fromRgba(0xFF94A3B8);
inline const QColor field = QColor::fromRgba(0xFF0E1420);
inline const QColor bubbleMine = QColor::fromRgba(0xFF1E63D6);
inline const QColor bubbleOther = QColor::fromRgba(0xFF243247);
inline const QColor avatar = QColor::fromRgba(0xFF2E3D57);
inline const QColor red = QColor::fromRgba(0xFFEF4444);
inline const QColor amber = QColor::fromRgba(0xFFF59E0B);
inline const QColor green = QColor::fromRgba(0xFF22C55E);
} // namespace MeetingPalette

// The frame every side panel shares: a fixed width, the dark background, and a header row with the title, room
// for extra header widgets before the close button, and the close button itself.
struct MeetingPanelFrame
{
    QVBoxLayout *column;
    QHBoxLayout *headerExtras;
    QLabel *title;
    QToolButton *close;
};
MeetingPanelFrame buildMeetingPanelFrame(QWidget *panel, int width, const QString &title);
void paintMeetingPanel(QWidget *panel);

} // namespace tervanis
