#pragma once
// The end of a test's provider container. Disposing it drops computations that end later, not inside the disposal:
// requests end when their answer comes or their client goes, dropped streams and sleeps resume on the loop's next
// turn. A test that ends right after the disposal (the last one of its process above all) would leave those frames
// suspended for good. These dispose the container and let that work end first, while the stand-in still answers.

#include <memory>

namespace kit {
class HttpClient;
class ProviderContainer;
}

namespace tervanis::testsupport {

// Disposes the container, destroys it and waits (up to 15 s) for the requests it left to end, then gives the loop
// the turns their ends take.
void disposeAndSettle(std::unique_ptr<kit::ProviderContainer> &container);
// The same for a container the test keeps (on its stack): disposed, not destroyed.
void disposeAndSettle(kit::ProviderContainer &container);
// For a container whose client the test keeps (given to it as an override): waits until the test's reference to
// that client is the last one, so no request is left to outlive the stand-in.
void disposeAndSettle(std::unique_ptr<kit::ProviderContainer> &container, const std::shared_ptr<kit::HttpClient> &kept);

// A few turns of the loop, for work that ends without a container of its own (views destroyed, tasks dropped).
void settleLoop();

} // namespace tervanis::testsupport
