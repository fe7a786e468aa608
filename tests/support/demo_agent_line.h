#pragma once

#include "domain/entities/active_call.h"
#include "kit/reactive/reactive.h"

#include <QProcess>
#include <QString>

#include <memory>
#include <optional>

namespace tervanis::testsupport {

class DemoClient;

// The demo agent's line for a test of the whole application: scripts/demo-stack.sh on free ports (stand-in and
// PBX), the application's wiring pointed at it with the agent signed in and the extension registered, and demo calls
// that ring it. The call's own audio is a tone and a file, so that nothing but the ringtone reaches the sound server,
// unless the calls are to be heard there too.
class DemoAgentLine
{
public:
    enum class CallSound { toneAndFile, soundServer };

    // home: the folder for the program's data, the PBX's files and the audio heard on calls.
    explicit DemoAgentLine(QString home, CallSound sound = CallSound::toneAndFile);
    ~DemoAgentLine();

    // Starts the stack and the wiring, whose container is then the current one for the views a test builds; an error
    // text, empty once both are up.
    QString start();
    kit::ProviderContainer &container();
    std::optional<ActiveCall> currentCall();
    // Signs the agent in and waits until the extension is registered; an error text, empty on success.
    QString signIn();
    // demo-call.sh makes the party call the agent (2001: the tone); an error text with the stack's last output, empty
    // once the agent's phone rings.
    QString ring(const QString &party = QStringLiteral("2001"));
    // Hangs up whatever call is still up, so that a case that failed half-way leaves none for the next.
    bool endCalls();
    // Signs out; the wiring and the stack stay until stop(), after the views on them are gone.
    void signOut();
    // False when the stack did not end.
    bool stop();
    // What the stack printed so far.
    QString output();

private:
    QString m_home;
    CallSound m_sound;
    QProcess m_stack;
    QString m_output;
    QProcessEnvironment m_environment;
    std::unique_ptr<DemoClient> m_client;
    std::unique_ptr<kit::ProviderScope> m_scope;
};

} // namespace tervanis::testsupport
