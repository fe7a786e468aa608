#pragma once

// The real program on the test's X server, the way a user's desktop sees it: its top-level window and what the
// window manager made of it, a window manager of its own for the display, the program pointed at a demo stand-in,
// and the demo PBX's view of an extension.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

class QProcess;

namespace tervanis::testsupport {

// Runs xdotool on the display in DISPLAY; its output, or none when it failed.
std::optional<QString> xdotoolOutput(const QStringList &arguments, int timeoutMs = 15000);

// The top-level window of a process named "Tervanis", 0 while it has none; only a mapped (visible) one unless
// mappedOnly is false.
qulonglong programWindow(qint64 pid, bool mappedOnly = true);

// Whether the window manager keeps the window iconified (its WM_STATE is Iconic).
bool windowIconic(qulonglong window);

// Starts openbox on the display and waits until it manages the screen; false when it is not installed or never
// did. Start it before the program connects, so the program sees what it supports.
bool startWindowManager(QProcess &manager);

// Terminates the process, then kills it if it does not end.
void stopProcess(QProcess &process);

// The folder of the settings library that points the real program at a stand-in of the test's; empty where the
// program has its settings built in.
QString programSettingsFolder();

// Why the real program cannot be run here against a demo PBX of the test's own (its programs are not installed, or
// the program's settings are built in); empty when it can.
QString demoProgramUnavailable();

// The environment for the real program against the demo stand-in on 127.0.0.1:port with the CA of tlsDir.
QProcessEnvironment demoProgramEnvironment(quint16 port, const QString &tlsDir);

// The demo PBX's answer to an OPTIONS request for the extension, sent over UDP from outside its domain: 404 while
// the extension is registered nowhere, another code once a phone has registered it (the PBX relays it there); 0
// without an answer.
int sipOptionsAnswer(quint16 udpPort, const QString &extension);

} // namespace tervanis::testsupport
