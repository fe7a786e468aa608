// One poll cycle of the supervisor's live lists at contact-centre scale: 500 agents and 200 live interactions
// fetched from the platform stand-in, read into records, put into the list models and painted.
// Usage: bench_supervision [cycles=20]. QT_QPA_PLATFORM=offscreen works.
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "features/supervisor/agents_view.h"
#include "features/supervisor/calls_view.h"
#include "features/supervisor/supervision_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QTest>

#include <algorithm>
#include <cstdio>

using namespace tervanis;

namespace {

constexpr int agentCount = 500;
constexpr int callCount = 200;

struct Cycle
{
    double fetchedMs = 0; // from the start of the poll to the list in the model
    double paintMs = 0; // one full repaint of the visible cards
};

// Restarts a list's poller and waits until the model holds the new answer; then paints the list once.
template<typename View, typename Provider, typename CountFn>
Cycle runCycle(View &view, kit::ProviderContainer &container, const Provider &provider,
    test::SupervisionFixture &fixture, const QString &path, CountFn rows, int expected)
{
    Cycle cycle;
    const int before = fixture.count(path);
    QElapsedTimer timer;
    timer.start();
    container.invalidate(provider);
    // Done when the stand-in has answered, the stream holds the new list and the view has taken it.
    while (fixture.count(path) == before || container.read(provider).isLoading() || rows() != expected) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCoreApplication::processEvents();
    cycle.fetchedMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    view.pane()->listView()->viewport()->repaint();
    cycle.paintMs = double(timer.nsecsElapsed()) / 1e6;
    return cycle;
}

void report(const char *name, QList<Cycle> cycles)
{
    std::sort(cycles.begin(), cycles.end(), [](const Cycle &a, const Cycle &b) { return a.fetchedMs < b.fetchedMs; });
    const Cycle median = cycles.at(cycles.size() / 2);
    double worstPaint = 0;
    for (const Cycle &cycle : cycles) {
        worstPaint = std::max(worstPaint, cycle.paintMs);
    }
    std::printf("%-6s cycles=%lld  poll-to-model median=%.1f ms  min=%.1f ms  max=%.1f ms  paint median=%.2f ms "
                "max=%.2f ms\n",
        name, static_cast<long long>(cycles.size()), median.fetchedMs, cycles.first().fetchedMs,
        cycles.last().fetchedMs, median.paintMs, worstPaint);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int cycles = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 20;
    registerAppFonts();
    AppTheme::apply(AppBrightness::light);

    test::SupervisionFixture fixture;
    if (!fixture.start(agentCount, callCount)) {
        return 1;
    }
    // A long period: each cycle is started by the benchmark, not by the poller's clock.
    kit::ProviderContainer &container
        = fixture.makeContainer(test::SupervisionFixture::supervisor(), std::chrono::milliseconds(3600 * 1000));
    kit::ProviderScope scope(container);

    QList<Cycle> agentCycles;
    {
        AgentsView view;
        view.resize(760, 900);
        view.show();
        for (int i = 0; i < cycles; ++i) {
            agentCycles.append(runCycle(view, container, supervisorAgentsProvider, fixture,
                QStringLiteral("/contact-center/supervisor/agents"), [&] { return view.model()->rowCount(); },
                agentCount));
        }
    }
    QList<Cycle> callCycles;
    {
        CallsView view;
        view.resize(760, 900);
        view.show();
        for (int i = 0; i < cycles; ++i) {
            callCycles.append(runCycle(view, container, supervisorCallsProvider, fixture,
                QStringLiteral("/contact-center/supervisor/active-calls"), [&] { return view.model()->rowCount(); },
                callCount));
        }
    }
    std::printf("supervisor poll cycle, %d agents and %d live interactions over HTTPS to the local stand-in\n",
        agentCount, callCount);
    report("agents", agentCycles);
    report("calls", callCycles);
    fixture.stop();
    return 0;
}
