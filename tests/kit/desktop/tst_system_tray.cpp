/*
 * Checks that menu entries run their callback and report their key, in the real tray and in the
 * fake one, and that the real tray can be shown and clicked once a tray host runs. The menu tests
 * trigger the entries directly and need no host. The last test starts the host itself, after
 * checking that the tray is unavailable, so a test placed before it must not start one.
 */
#include "kit/desktop/fake_tray.h"
#include "kit/desktop/system_tray.h"
#include "support/desktop_env.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

using desktoptest::DesktopEnv;

namespace {

QIcon testIcon()
{
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::darkGreen);
    return QIcon(pixmap);
}

// The callbacks keep a reference to log, so the caller declares log before the tray. The entry
// with a null callback stands for one that just reports its key.
QList<kit::TrayMenuEntry> menuWithCallbacks(QStringList &log)
{
    return {
        {QStringLiteral("show"), QStringLiteral("Show"), [&log] { log << QStringLiteral("show"); }},
        kit::TrayMenuEntry::separator(),
        {QStringLiteral("mute"), QStringLiteral("Mute & unmute"), nullptr},
        {QStringLiteral("quit"), QStringLiteral("Quit"), [&log] { log << QStringLiteral("quit"); }},
    };
}

} // namespace

// The tray on an Xvfb of the test's own, with trayer as the tray host once it is started.
class TestSystemTray : public QObject
{
    Q_OBJECT

private:
    DesktopEnv m_env;

private slots:
    void menuEntriesRunTheirCallbackAndReportTheirKey()
    {
        QStringList log;
        kit::SystemTray tray;
        tray.setMenu(menuWithCallbacks(log));
        QSignalSpy triggered(&tray, &kit::Tray::menuTriggered);

        const QList<QAction *> actions = tray.icon()->contextMenu()->actions();
        QCOMPARE(actions.size(), 4);
        QVERIFY(actions.at(1)->isSeparator());
        QCOMPARE(actions.at(2)->text(), QStringLiteral("Mute && unmute")); // shown with its "&", no mnemonic
        actions.at(0)->trigger();
        // This entry has no callback, so three triggers give three signals but two log lines.
        actions.at(2)->trigger();
        actions.at(3)->trigger();
        QCOMPARE(log, (QStringList {QStringLiteral("show"), QStringLiteral("quit")}));
        QCOMPARE(triggered.size(), 3);
        QCOMPARE(triggered.at(1).constFirst().toString(), QStringLiteral("mute"));

        // A rebuilt menu replaces the old entries.
        tray.setMenu({{QStringLiteral("only"), QStringLiteral("Only"), nullptr}});
        QCOMPARE(tray.icon()->contextMenu()->actions().size(), 1);
    }

    void fakeTrayTriggersLikeTheRealOne()
    {
        QStringList log;
        kit::FakeTray tray;
        tray.setMenu(menuWithCallbacks(log));
        QSignalSpy triggered(&tray, &kit::Tray::menuTriggered);
        QVERIFY(tray.trigger(QStringLiteral("quit")));
        QVERIFY(!tray.trigger(QStringLiteral("missing")));
        QVERIFY(!tray.trigger(QString())); // a separator is not clickable
        QCOMPARE(log, QStringList {QStringLiteral("quit")});
        QCOMPARE(triggered.size(), 1);
    }

    void availableOnceATrayHostRunsAndClickable()
    {
        kit::SystemTray tray;
        QVERIFY(!tray.isAvailable());

        QVERIFY(m_env.startTrayer());
        QTRY_VERIFY_WITH_TIMEOUT(tray.isAvailable(), 10000);

        // Set before show, since QSystemTrayIcon has nothing to display without an icon.
        tray.setIcon(testIcon());
        tray.setToolTip(QStringLiteral("App · Available"));
        tray.show();
        QCOMPARE(tray.toolTip(), QStringLiteral("App · Available"));
        // Embedded in the tray host once it sits at the right edge of the screen.
        QTRY_VERIFY_WITH_TIMEOUT(tray.icon()->geometry().x() > 0, 10000);

        QSignalSpy activated(&tray, &kit::Tray::activated);
        const QPoint centre = tray.icon()->geometry().center();
        // xdotool moves the pointer to the icon's centre and clicks there, so the event travels
        // through the X server instead of being a direct call. Button 1 is the left one, expected
        // below as leftClick.
        QCOMPARE(DesktopEnv::run(QStringLiteral("xdotool"),
                     {QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                         QStringLiteral("click"), QStringLiteral("1")}),
            0);
        QVERIFY(activated.wait(5000));
        QCOMPARE(activated.constFirst().constFirst().value<kit::TrayActivation>(), kit::TrayActivation::leftClick);
    }
};

int main(int argc, char **argv)
{
    if (const int rc = desktoptest::runInPrivateSession(argc, argv, {.xvfb = true, .bareBus = true}); rc >= 0) {
        return rc;
    }
    // QMenu and QSystemTrayIcon are widget classes, which need a QApplication; a QGuiApplication
    // would not do.
    QApplication app(argc, argv);
    TestSystemTray test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_system_tray.moc"
