#pragma once

#include "features/call/call_bar.h"

#include <QPoint>
#include <QString>
#include <QStringList>

class QWidget;

namespace tervanis {
class TransferSheet;
} // namespace tervanis

namespace tervanis::testsupport {

class DemoAgentLine;
class DemoAgentWindow;

// What a person does at the agent's window on the demo desktop, through the X server: clicks, keys, the call bar's
// controls and the transfer sheet; and what a transfer test reads back (the demo PBX's ports, a tone heard).
class DemoAgentDesk
{
public:
    DemoAgentDesk(DemoAgentLine &line, DemoAgentWindow &agent) : m_line(line), m_agent(agent) { }

    // With another program's window on the desktop, each click first brings the agent's window in front.
    void setRaiseBeforeClicks(bool raise) { m_raise = raise; }
    // Puts the agent's window in front with the keyboard on it; false when the window manager did not.
    bool bringToFront() const;

    // From the click of "Pasar" to the party's tone at the phone consulted: the takeover needs one request through the
    // PBX and its answer (about a second here); a phone that rang again would never get there unanswered.
    static constexpr int kPassHeardWithinMs = 5000;
    // What the phone consulted says into its call; the tone party says 440 Hz.
    static constexpr int kConsultedToneHz = 700;

    // The middle of the widget on the screen.
    static QPoint centreOf(const QWidget *widget);
    static bool clickAt(const QPoint &point);
    // Clicks the middle of the widget, whatever lies over it there.
    static bool clickCentreOf(const QWidget *widget);
    // Clicks the widget once nothing else of the window lies over it where it is clicked (a message may cover it for
    // a while); false for no widget.
    bool clickOn(QWidget *widget) const;
    static bool type(const QString &text);
    static bool keys(const QStringList &names);

    // The call bar on screen that shows a call, and one of its controls while shown and enabled; null otherwise.
    CallBar *callBar() const;
    QWidget *shownControl(CallBar::Control which) const;

    // The party rings the agent and the agent clicks "Aceptar"; an error text, empty once the call is up with its
    // transfer control shown.
    QString takeCallOf(const QString &party) const;
    // Opens the transfer sheet from the call bar, picks the mode and types the number; the sheet, or none.
    TransferSheet *openTransferSheet(const QString &number, bool attended) const;

    // Saves what the X server shows as name.png in the folder of that name under the tests' screens, for a person to
    // look at.
    static void saveScreen(const QString &folder, const QString &name);

    // A port of the demo's PBX ("udp", "tls") as its configuration under the folder of its files says; 0 when none.
    static quint16 pbxPort(const QString &folder, const QString &transport);
    // Whether the last second of what was written to the raw file (8 kHz, 16-bit) from the offset on holds the tone.
    static bool lastSecondHolds(const QString &path, qint64 offset, int hz);

private:
    DemoAgentLine &m_line;
    DemoAgentWindow &m_agent;
    bool m_raise = false;
};

} // namespace tervanis::testsupport
