/*
 * Helpers for call tests: one brings up a registrar with alice registered over TLS, the others
 * read transfer results out of the library's event list.
 */
#include "support/sip/native_call_fixture.h"

#include "support/sip/pjw_library.h"
#include "support/sip/sip_testbed.h"

#include <QTest>

namespace tervanis::test {

int transferOutcome(const PjwLibrary *library, int id)
{
    return transferOutcome(library->events(), id);
}

int transferOutcome(const QList<PjwEvent> &events, int id)
{
    for (const PjwEvent &event : events) {
        // Type and code are separate number ranges: 6 is a transfer as a type but a disconnected
        // call as a code.
        if (event.type == kTransfer && event.id == id && event.code != kTransferUnderWay) {
            return event.code;
        }
    }
    return 0;
}

// transferOutcome() stops at the first result, so a second report for the same call shows only
// here.
int transferOutcomeCount(const PjwLibrary *library, int id)
{
    int count = 0;
    for (const PjwEvent &event : library->events()) {
        count += event.type == kTransfer && event.id == id && event.code != kTransferUnderWay ? 1 : 0;
    }
    return count;
}

void registerAliceOverTls(
    PjwLibrary *library, SipTestbed *bed, const QByteArray &audioSource, const QByteArray &audioSink)
{
    QString error;
    QVERIFY2(bed->startRegistrar(&error), qPrintable(error));
    qputenv("PJW_CA_FILE", bed->caFile().toUtf8());
    qputenv("PJW_AUDIO_SOURCE", audioSource);
    qputenv("PJW_AUDIO_SINK", audioSink);
    QCOMPARE(library->startWithEvents(), 0);
    // Events from the start-up are dropped, so the list then begins with the registration.
    library->clearEvents();
    library->registerAccount(QStringLiteral("alice"), QStringLiteral("alicepw"), bed->domain());
    QTRY_COMPARE_WITH_TIMEOUT(library->lastRegistrationCode(), 2, 15000);
}

} // namespace tervanis::test
