#pragma once

#include <QByteArray>
#include <QList>

namespace tervanis::test {

class PjwLibrary;
class SipTestbed;
struct PjwEvent;

// Event kinds the native library reports, as the call tests read them.
constexpr int kCallState = 2;
constexpr int kIncoming = 3;
constexpr int kEarly = 3; // call-state code
constexpr int kReplacing = 7; // a new call took over one of ours
constexpr int kMedia = 4;
constexpr int kConfirmed = 5;
constexpr int kDisconnected = 6;
// Transfer events (type 6) and their codes.
constexpr int kTransfer = 6;
constexpr int kTransferUnderWay = 1;
constexpr int kTransferred = 2;
constexpr int kTransferFailed = 3;
constexpr int kTransferUnreported = 4;

// Starts the testbed's registrar, restarts the library against it with the given audio source and sink ("tone:440",
// "file:/path", "null") and registers alice over TLS. A failing step is recorded by QTest and ends the set-up early;
// the caller checks QTest::currentTestFailed().
// The outcome the library reported for a transfer of the call (0 while none), and how many it reported.
int transferOutcome(const PjwLibrary *library, int id);
int transferOutcome(const QList<PjwEvent> &events, int id);
int transferOutcomeCount(const PjwLibrary *library, int id);

void registerAliceOverTls(
    PjwLibrary *library, SipTestbed *bed, const QByteArray &audioSource, const QByteArray &audioSink);

} // namespace tervanis::test
