// Provider container costs: invalidating a provider that 1,000 others watch, and 10,000 reads.
#include "kit/reactive/reactive.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <deque>

namespace {

const kit::StateProvider<int> rootProvider {"rootProvider", 0};

// 1,000 value providers, each watching the root.
std::deque<kit::Provider<int>> &dependents()
{
    // Filled on the first call and kept for the whole run, so both timed blocks work on the same
    // provider objects; a deque appends without moving the ones already there.
    static std::deque<kit::Provider<int>> providers;
    if (providers.empty()) {
        for (int i = 0; i < 1000; ++i) {
            // Capturing i by value gives each provider its own offset: with the root at 3, the one
            // made for i = 5 yields 8.
            providers.emplace_back("dependentProvider", [i](kit::Ref &ref) { return ref.watch(rootProvider) + i; });
        }
    }
    return providers;
}

// Members are keyed by their argument: squareProvider(7) yields 49.
const kit::ValueProviderFamily<int, int> squareProvider {
    "squareProvider", [](kit::Ref &, const int &n) { return n * n; }};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int rounds = 20;

    {
        kit::ProviderContainer container;
        // Declared after the container, so the subscriptions are destroyed before it.
        std::vector<kit::Subscription> subscriptions;
        long long sum = 0;
        for (const auto &provider : dependents()) {
            subscriptions.push_back(container.listen(provider, [&sum](const int &, const int &n) { sum += n; }));
        }
        QElapsedTimer timer;
        timer.start();
        // Starts at 1 because the root already holds 0, so even the first set is a real change.
        // Each round adds 1,000 * round + 499,500 to the checksum.
        for (int round = 1; round <= rounds; ++round) {
            container.set(rootProvider, round); // every dependent recomputes and its listener runs
        }
        const double perRound = double(timer.nsecsElapsed()) / rounds / 1e6;
        out << "set a cell with 1,000 watched dependents: " << perRound << " ms per change (checksum " << sum << ")\n";

        timer.restart();
        for (int round = 0; round < rounds; ++round) {
            container.invalidate(rootProvider); // back to the initial value, then away from it
            // round + 1 is never 0, so it differs from the value the invalidation restores.
            container.set(rootProvider, round + 1);
        }
        out << "invalidate + set with 1,000 watched dependents: " << double(timer.nsecsElapsed()) / rounds / 1e6
            << " ms per round\n";
    }

    {
        kit::ProviderContainer container;
        // Reads arguments 0 to 99 before the clock starts, the same ones the last loop requests.
        for (int i = 0; i < 100; ++i) {
            container.read(squareProvider(i));
        }
        long long sum = 0;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 10000; ++i) {
            sum += container.read(dependents()[i % 1000]);
        }
        out << "10,000 reads of built value providers: " << double(timer.nsecsElapsed()) / 1e6 << " ms (checksum "
            << sum << ")\n";
        timer.restart();
        for (int i = 0; i < 10000; ++i) {
            // The member is looked up inside the timed loop, so that cost is part of the figure.
            sum += container.read(squareProvider(i % 100));
        }
        out << "10,000 reads of family members (lookup by argument): " << double(timer.nsecsElapsed()) / 1e6 << " ms\n";
    }
    return 0;
}
