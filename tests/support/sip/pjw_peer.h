#pragma once

#include "support/sip/pjw_library.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace tervanis::test {

// A second instance of the native SIP library for a test: the library keeps process-wide state, so it runs in a
// process of its own, the test binary started again in peer mode. The test drives it with the library's functions
// by name ("call", "answer", "hold", "attended"...) and reads the event texts it posts.
class PjwPeer : public QObject
{
    Q_OBJECT
public:
    ~PjwPeer() override;

    // Runs the peer loop instead of the tests when this process was started as a peer: call first in main(). Returns
    // the process's exit code then, -1 otherwise.
    static int runIfPeer(int argc, char **argv);

    // Starts the peer with the library's settings (PJW_CA_FILE, PJW_AUDIO_SOURCE, PJW_AUDIO_SINK...) and starts the
    // library in it.
    bool start(const QMap<QString, QString> &settings, QString *error);
    void stop();

    // One library function and its arguments; its result (INT_MIN when the peer did not answer in time).
    int call(const QString &function, const QStringList &arguments = {}, int timeoutMs = 70000);

    QList<PjwEvent> events() const { return m_events; }
    bool hasEvent(int type, int id, int code) const { return test::eventIndex(m_events, type, id, code) >= 0; }
    int eventIndex(int type, int id, int code) const { return test::eventIndex(m_events, type, id, code); }
    QList<int> incomingCallIds() const { return test::incomingCallIds(m_events); }
    QString log() const { return QString::fromUtf8(m_errors.right(6000)); }

private:
    void onOutput();

    QProcess m_process;
    QByteArray m_buffer;
    QByteArray m_errors;
    QList<PjwEvent> m_events;
    QList<int> m_results;
};

} // namespace tervanis::test
