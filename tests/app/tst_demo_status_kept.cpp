#include <QTest>

#include "core/i18n/app_localizations.h"
#include "data/providers/agent_providers.h"
#include "features/contactcenter/agent_status_center.h"
#include "features/contactcenter/cc_widgets.h"
#include "features/shell/app_shell.h"
#include "features/shell/widgets/nav_rail.h"
#include "features/shell/widgets/presence_chip.h"
#include "support/demo_agent_desk.h"
#include "support/demo_agent_desktop_test.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>

#include <functional>

using namespace tervanis;
using desktoptest::DesktopEnv;
using tervanis::testsupport::DemoAgentDesk;

namespace {

// How long a status or a queue log-in must stay as the agent left it once the section is shown again: the pane reads
// the platform's word as it opens, well within this.
constexpr int kKeptMs = 2000;

} // namespace

// The demo agent's window on the X server against the demo stack: what the agent sets in "Mi estado" (a status, a
// break, the queue log-in) through the window is taken and kept by the demo, so the Contact Center section shows it
// again after the agent went to another section and came back.
class TestDemoStatusKept : public testsupport::DemoAgentDesktopTest
{
    Q_OBJECT

    static void picture(const QString &name) { DemoAgentDesk::saveScreen(QStringLiteral("demo-status"), name); }

    RailItem *railItem(NavSection section) const
    {
        for (RailItem *item : m_agent.shell()->findChildren<RailItem *>()) {
            if (item->isVisible() && item->entry().kind == RailEntry::Kind::section
                && item->entry().section == section) {
                return item;
            }
        }
        return nullptr;
    }

    // The "Mi estado" pane on screen; null when none is.
    AgentStatusCenter *statusPane() const
    {
        for (AgentStatusCenter *pane : m_agent.shell()->findChildren<AgentStatusCenter *>()) {
            if (pane->isVisible()) {
                return pane;
            }
        }
        return nullptr;
    }

    template<typename Widget = QWidget>
    Widget *inPane(const QString &name) const
    {
        AgentStatusCenter *pane = statusPane();
        Widget *found = pane ? pane->findChild<Widget *>(name) : nullptr;
        return found && found->isVisible() ? found : nullptr;
    }

    // Clicks what find() gives, scrolled into sight with the wheel where its list is longer than the window, as the
    // agent does. It is looked for anew until it stays put on screen: the rail and the pane lay their items out anew
    // as the session's lists arrive.
    static bool clickInSight(const std::function<QWidget *()> &find)
    {
        QPoint centre;
        QPointer<QWidget> last;
        const bool shown = QTest::qWaitFor(
            [&] {
                QWidget *widget = find();
                const QPoint before = centre;
                centre = widget ? DemoAgentDesk::centreOf(widget) : QPoint();
                QWidget *there = QApplication::widgetAt(centre);
                if (widget && (there == widget || widget->isAncestorOf(there))) {
                    const bool settled = widget == last && centre == before;
                    last = widget;
                    return settled;
                }
                QScrollArea *list = nullptr;
                for (QWidget *up = widget; up && !list; up = up->parentWidget()) {
                    list = qobject_cast<QScrollArea *>(up);
                }
                if (list) {
                    const QRect seen(list->viewport()->mapToGlobal(QPoint()), list->viewport()->size());
                    if (!seen.contains(centre)) {
                        DesktopEnv::xdotool({QStringLiteral("mousemove"), QString::number(seen.center().x()),
                            QString::number(seen.center().y()), QStringLiteral("click"),
                            centre.y() > seen.center().y() ? QStringLiteral("5") : QStringLiteral("4")});
                    }
                }
                return false;
            },
            10000);
        return shown && DemoAgentDesk::clickAt(centre);
    }

    // Clicks the section's item of the rail; false when there is none to click or the section did not come up.
    bool openSection(NavSection section)
    {
        return clickInSight([this, section] { return railItem(section); })
            && QTest::qWaitFor([this, section] { return railItem(section) && railItem(section)->isSelected(); }, 10000);
    }

    // Contact Center, another section, and Contact Center again, by the rail; false when a step did not happen.
    bool leaveAndComeBack()
    {
        QPointer<AgentStatusCenter> before = statusPane();
        return openSection(NavSection::recents) && QTest::qWaitFor([&] { return !statusPane(); }, 10000)
            && openSection(NavSection::contactCenter)
            && QTest::qWaitFor([&] { return statusPane() && statusPane() != before; }, 10000);
    }

    // What the pane's header and the title bar's chip say of the status, and which card is selected.
    QString shownStatus() const
    {
        auto *word = inPane<QLabel>(QStringLiteral("identityStatus"));
        auto *chip = m_agent.window()->findChild<PresenceChip *>();
        QStringList selected;
        if (AgentStatusCenter *pane = statusPane()) {
            for (QAbstractButton *card : pane->findChildren<QAbstractButton *>()) {
                if (card->objectName().startsWith(QLatin1String("statusOption-"))
                    && card->property("selected").toBool()) {
                    selected.append(card->objectName());
                }
            }
        }
        return QStringLiteral("%1 | %2 | %3")
            .arg(word ? word->text() : QStringLiteral("-"), chip ? chip->accessibleName() : QStringLiteral("-"),
                selected.join(u','));
    }

    // The queues the pane's switches show connected, and its count.
    QString shownQueues() const
    {
        QStringList on;
        if (AgentStatusCenter *pane = statusPane()) {
            for (ToggleSwitch *toggle : pane->findChildren<ToggleSwitch *>(QStringLiteral("queueSwitch"))) {
                if (toggle->isChecked()) {
                    on.append(toggle->parentWidget()->objectName().mid(QStringLiteral("queueToggle-").size()));
                }
            }
        }
        auto *count = inPane<QLabel>(QStringLiteral("connectedCount"));
        on.sort();
        return on.join(u',') + QStringLiteral(" | ") + (count ? count->text() : QStringLiteral("-"));
    }

    // Whether what read() gives stays the expected for the whole time; says what it became when it did not.
    static bool stays(const std::function<QString()> &read, const QString &expected, QString *became)
    {
        const bool changed = QTest::qWaitFor([&] { return read() != expected; }, kKeptMs);
        *became = read();
        return !changed;
    }

private slots:
    void initTestCase()
    {
        if (!openDesktopOrSkip()) {
            return;
        }
        QVERIFY(openSection(NavSection::contactCenter));
        // Settled: the break reasons and the queues are in.
        QTRY_VERIFY_WITH_TIMEOUT(
            inPane(QStringLiteral("reasonChip-lunch")) && inPane(QStringLiteral("queueToggle-q-ventas")), 10000);
        picture(QStringLiteral("0-contact-center"));
    }

    void cleanup()
    {
        if (QTest::currentTestFailed()) {
            picture(QStringLiteral("failed-") + QString::fromLatin1(QTest::currentTestFunction()));
        }
    }

    // The status chosen on a card or a break reason is taken at once and shown again after the section was left.
    void statusKeptAfterSwitchingSections_data()
    {
        QTest::addColumn<QString>("clicked"); // object name of the card or chip in the pane
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("card"); // the card selected for it
        QTest::newRow("no molestar card") << "statusOption-dnd"
                                          << "dnd"
                                          << "statusOption-dnd";
        QTest::newRow("break reason Comida") << "reasonChip-lunch"
                                             << "paused"
                                             << "statusOption-paused";
        QTest::newRow("disponible card after the break") << "statusOption-available"
                                                         << "available"
                                                         << "statusOption-available";
    }
    void statusKeptAfterSwitchingSections()
    {
        QFETCH(QString, clicked);
        QFETCH(QString, status);
        QFETCH(QString, card);
        QTRY_VERIFY_WITH_TIMEOUT(inPane(clicked), 10000);
        QVERIFY2(inPane(clicked)->isEnabled(), qPrintable(clicked + QStringLiteral(" cannot be clicked")));
        QVERIFY(container().read(agentStatusProvider) != status);
        QVERIFY(clickInSight([&] { return inPane(clicked); }));
        const QString expected
            = QStringLiteral("%1 | %2 | %3").arg(AgentStatusCenter::statusWord(status), statusLabel(status), card);
        QTRY_COMPARE_WITH_TIMEOUT(shownStatus(), expected, 10000);
        picture(QStringLiteral("1-") + status);

        QVERIFY(leaveAndComeBack());
        QString became;
        QVERIFY2(stays([this] { return shownStatus(); }, expected, &became),
            qPrintable(QStringLiteral("shown after coming back: ") + became));
        QCOMPARE(container().read(agentStatusProvider), status);
        picture(QStringLiteral("2-") + status + QStringLiteral("-kept"));
    }

    // The queue log-in, one queue by its switch or all at once, is kept the same way.
    void queueLogInKeptAfterSwitchingSections_data()
    {
        QTest::addColumn<QString>("clicked"); // a queue's card or a button of the pane
        QTest::addColumn<QStringList>("connected"); // afterwards
        const QStringList both {QStringLiteral("q-soporte"), QStringLiteral("q-ventas")};
        QTest::newRow("Soporte técnico switched on") << "queueToggle-q-soporte" << both;
        QTest::newRow("Salir de todas") << "leaveAllQueues" << QStringList();
        // Every queue listed, the one the platform lists without an id under its name.
        QTest::newRow("Entrar a todas") << "joinAllQueues" << both + QStringList {QStringLiteral("Cobranza")};
    }
    void queueLogInKeptAfterSwitchingSections()
    {
        QFETCH(QString, clicked);
        QFETCH(QStringList, connected);
        connected.sort();
        const QString queues = connected.join(u',') + QStringLiteral(" | ")
            + AppLocalizations::current().ccConnectedCount(connected.size());
        QTRY_VERIFY_WITH_TIMEOUT(inPane(clicked), 10000);
        QVERIFY(shownQueues() != queues);
        // A queue's card is switched by its switch.
        QVERIFY(clickInSight([&]() -> QWidget * {
            QWidget *target = inPane(clicked);
            auto *toggle = target ? target->findChild<ToggleSwitch *>(QStringLiteral("queueSwitch")) : nullptr;
            return toggle ? toggle : target;
        }));
        QTRY_COMPARE_WITH_TIMEOUT(shownQueues(), queues, 10000);

        QVERIFY(leaveAndComeBack());
        QTRY_COMPARE_WITH_TIMEOUT(shownQueues(), queues, 10000);
        QString became;
        QVERIFY2(stays([this] { return shownQueues(); }, queues, &became),
            qPrintable(QStringLiteral("shown after coming back: ") + became));
    }

    void cleanupTestCase() { QVERIFY(closeDesktop()); }
};

int main(int argc, char **argv)
{
    return testsupport::runOnDemoDesktop<TestDemoStatusKept>(argc, argv);
}

#include "tst_demo_status_kept.moc"
