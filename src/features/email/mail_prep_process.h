#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>

class QProcess;
class QTimer;

namespace tervanis {

// One run of the mail preparation helper for one mail: started at once, fed its request (mail_prep_protocol.h)
// on standard input a piece at a time as the helper reads it, never waited for on this thread. It runs under limits the
// system enforces (address space, CPU time, no core file), ends with the window's process, and is killed at its
// deadline, on abort() or when this object goes.
class MailPrepProcess : public QObject
{
    Q_OBJECT
public:
    struct Limits
    {
        // Bytes of address space (0: none); seconds of CPU time (0: none); time the run is given from its start.
        qint64 addressSpace = 0;
        int cpuSeconds = 0;
        std::chrono::milliseconds deadline {0};
    };
    // What a mail is given: room for a 16 MB mail parsed, and the reader's 8 s.
    static Limits defaultLimits();
    // The helper beside the program (or in ../lib/tervanis, ../lib); empty when there is none.
    static QString defaultProgram();

    MailPrepProcess(const QString &program, const QStringList &arguments, const QStringList &request,
        const Limits &limits, QObject *parent = nullptr);
    ~MailPrepProcess() override;

    // Kills the helper now and reports the run as failed.
    void abort();
    // The helper's process id while it runs, else 0.
    qint64 processId() const;

signals:
    // Once per run: ok with the helper's answer when it ended well, else not ok (it could not start, failed,
    // crashed, passed a limit or the deadline, answered too much, or was aborted).
    void finished(bool ok, const QByteArray &answer);

private:
    void end(bool ok);
    void stopProcess();
    void feed();

    QProcess *m_process = nullptr;
    // What is left to write: pieces that view the request's texts, which are kept here meanwhile.
    QStringList m_texts;
    QList<QByteArray> m_pieces;
    qsizetype m_written = 0;
    QTimer *m_deadline = nullptr;
    QByteArray m_answer;
    bool m_done = false;
};

} // namespace tervanis
