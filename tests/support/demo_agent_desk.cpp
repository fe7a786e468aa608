/*
 * Works the agent's window with real pointer and keyboard input sent by xdotool, so a click lands
 * on whatever the screen has at that point. The waits between steps keep this process's event loop
 * running, which lets the window react to that input. Clicks all end in clickAt; clickOn puts the
 * checks before it, and the call and transfer steps build on clickOn. A call has to be up, as
 * takeCallOf leaves it, before openTransferSheet finds its control. Failures come back as return
 * values for the test to judge.
 */
#include "support/demo_agent_desk.h"

#include "features/call/call_control_button.h"
#include "features/call/incoming_call_overlay.h"
#include "features/call/transfer_sheet.h"
#include "shared/search_field.h"
#include "support/demo_agent_line.h"
#include "support/demo_agent_window.h"
#include "support/desktop_env.h"
#include "support/desktop_program.h"
#include "support/sip/tone_analysis.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

using desktoptest::DesktopEnv;

namespace tervanis::testsupport {

// xdotool's success is not enough: Qt learns of the activation from an event, so the window itself
// is polled for up to 5 s.
bool DemoAgentDesk::bringToFront() const
{
    QWidget *window = m_agent.window();
    return window
        && xdotoolOutput({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window->winId())})
               .has_value()
        && QTest::qWaitFor([window] { return window->isActiveWindow(); }, 5000);
}

// These are Qt's logical pixels and clickAt hands them to xdotool unchanged, so the two agree at a
// display scale of 1.
QPoint DemoAgentDesk::centreOf(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

bool DemoAgentDesk::clickAt(const QPoint &point)
{
    // Waiting for the pointer to move (--sync) would wait for good when it is there already.
    if (QCursor::pos() != point
        && !DesktopEnv::xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(point.x()),
            QString::number(point.y())})) {
        return false;
    }
    // Button 1 is the left one. The click goes wherever the pointer is, which is why a failed move
    // returns before it.
    return DesktopEnv::xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

bool DemoAgentDesk::clickCentreOf(const QWidget *widget)
{
    return clickAt(centreOf(widget));
}

bool DemoAgentDesk::clickOn(QWidget *widget) const
{
    if (!widget || (m_raise && !bringToFront())) {
        return false;
    }
    // Taken after the window is in front. The wait below tests this same point, so a widget that
    // has moved away from it does not pass.
    const QPoint point = centreOf(widget);
    // A child of the widget counts as the widget, since widgetAt returns the innermost one, such
    // as a label inside a button.
    const bool uncovered = QTest::qWaitFor(
        [&] {
            QWidget *there = QApplication::widgetAt(point);
            return there && (there == widget || widget->isAncestorOf(there));
        },
        10000);
    if (!uncovered) {
        QWidget *there = QApplication::widgetAt(point);
        qWarning() << "covered by" << (there ? there->metaObject()->className() : "nothing");
    }
    return uncovered && clickAt(point);
}

// The text goes to whatever has the keyboard focus, so the field must be clicked first. The delay
// is 40 ms between keystrokes.
bool DemoAgentDesk::type(const QString &text)
{
    return DesktopEnv::xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
}

// The names are xdotool's and follow the options: {"ctrl+a", "BackSpace"} runs "key --delay 80
// ctrl+a BackSpace".
bool DemoAgentDesk::keys(const QStringList &names)
{
    return DesktopEnv::xdotool(
        QStringList {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")} + names);
}

// The agent's window must be open. A bar that is visible but has no call is passed over.
CallBar *DemoAgentDesk::callBar() const
{
    for (CallBar *bar : m_agent.window()->findChildren<CallBar *>()) {
        if (bar->isVisible() && bar->hasCall()) {
            return bar;
        }
    }
    return nullptr;
}

// Looks the bar up anew on each call, so it can be polled while the window is still building or
// replacing its controls.
QWidget *DemoAgentDesk::shownControl(CallBar::Control which) const
{
    CallBar *bar = callBar();
    CallControlButton *control = bar ? bar->control(which) : nullptr;
    return control && control->isVisible() && control->isEnabled() ? control : nullptr;
}

QString DemoAgentDesk::takeCallOf(const QString &party) const
{
    if (const QString failed = m_line.ring(party); !failed.isEmpty()) {
        return failed;
    }
    // ring() returns without an error only once the call is incoming, so what is left to wait for
    // is the window showing it.
    IncomingCallOverlay *box = m_agent.overlay();
    if (!QTest::qWaitFor([box] { return box && box->isVisible(); }, 10000)) {
        return QStringLiteral("the phone rings but the window shows no box");
    }
    if (!clickOn(box->acceptButton())) {
        return QStringLiteral("xdotool could not click \"Aceptar\"");
    }
    // Two separate waits: first the call's own state, then the window catching up with it. A
    // confirmed call alone would not yet give a control to click.
    if (!QTest::qWaitFor(
            [this] { return m_line.currentCall() && m_line.currentCall()->state == CallState::confirmed; }, 15000)
        || !QTest::qWaitFor([this] { return shownControl(CallBar::Control::transfer) != nullptr; }, 10000)) {
        return QStringLiteral("the call did not come up in the window");
    }
    return {};
}

TransferSheet *DemoAgentDesk::openTransferSheet(const QString &number, bool attended) const
{
    QWidget *transfer = shownControl(CallBar::Control::transfer);
    if (!transfer || !clickOn(transfer)) {
        qWarning("no transfer control to click");
        return nullptr;
    }
    // Set anew by each poll below, so it ends as the visible sheet or null.
    TransferSheet *sheet = nullptr;
    if (!QTest::qWaitFor(
            [&] {
                // A sheet of an earlier transfer may linger hidden until it is deleted.
                const QList<TransferSheet *> sheets = m_agent.window()->findChildren<TransferSheet *>();
                const auto shown
                    = std::find_if(sheets.cbegin(), sheets.cend(), [](TransferSheet *one) { return one->isVisible(); });
                sheet = shown == sheets.cend() ? nullptr : *shown;
                return sheet != nullptr;
            },
            10000)) {
        qWarning("no transfer sheet shown");
        return nullptr;
    }
    // A hidden mode button is not clicked; the isAttended() check below then decides whether the
    // sheet is already in the mode asked for.
    QToolButton *mode = attended ? sheet->attendedButton() : sheet->blindButton();
    if (mode->isVisible() && !clickOn(mode)) {
        qWarning("the mode could not be picked");
        return nullptr;
    }
    // The order matters: the mode is settled first, then the click gives the search field the
    // focus that type() depends on.
    if (!QTest::qWaitFor([&] { return sheet->isAttended() == attended; }, 5000) || !clickOn(sheet->searchField())
        || !type(number)) {
        return nullptr;
    }
    return sheet;
}

void DemoAgentDesk::saveScreen(const QString &folder, const QString &name)
{
    // The folder is made first because saving an image does not create it. Window id 0 in the grab
    // means the entire screen, other programs included.
    const QString path = testBinaryPath(QStringLiteral("screens/") + folder);
    QDir().mkpath(path);
    QGuiApplication::primaryScreen()->grabWindow(0).save(path + QLatin1Char('/') + name + QStringLiteral(".png"));
}

quint16 DemoAgentDesk::pbxPort(const QString &folder, const QString &transport)
{
    QFile config(QDir(folder).filePath(QStringLiteral("kamailio.cfg")));
    if (!config.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QRegularExpressionMatch found = QRegularExpression(
        QStringLiteral("^listen=%1:127\\.0\\.0\\.1:(\\d+)$").arg(transport), QRegularExpression::MultilineOption)
                                              .match(QString::fromUtf8(config.readAll()));
    return found.hasMatch() ? found.captured(1).toUShort() : 0;
}

bool DemoAgentDesk::lastSecondHolds(const QString &path, qint64 offset, int hz)
{
    // At 8 kHz, 8000 samples are one second, and less than that counts as not heard. Of 20000
    // samples only the last 8000 are examined, so a tone that stopped earlier does not pass.
    const QVector<qint16> heard = test::readRawSamples(path, offset);
    return heard.size() >= 8000 && test::windowsWithTone(heard.mid(heard.size() - 8000), hz) > 0.6;
}

} // namespace tervanis::testsupport
