#include "features/email/mail_prep_process.h"

#include "features/email/mail_prep_location.h"
#include "features/email/mail_prep_protocol.h"
#include "kit/media/program_module.h"

#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <utility>

namespace tervanis {

namespace {

// A 16 MB mail is read as 32 MB of text, copied a few times on the way and parsed into a tree of several
// times its size; the helper's own libraries map about 100 MB more. Measured with the preparation benchmark.
constexpr qint64 kMailPrepAddressSpace = qint64(1536) * 1024 * 1024;
// The deadline ends the helper first; this ends it when nobody is left to (a stopped window).
constexpr int kMailPrepCpuSeconds = 10;
constexpr std::chrono::milliseconds kMailPrepDeadline {8000};
#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's helper parses four to five times slower (its parse bounds are scaled for it): its
// builds give the run as many times the time, so a mail the program prepares is prepared there too.
constexpr int kMailPrepTimeScale = 4;
#else
constexpr int kMailPrepTimeScale = 1;
#endif
// An answer is a bounded document and its fitted images: far less than this.
constexpr qsizetype kMaxMailPrepAnswer = qsizetype(96) * 1024 * 1024;

} // namespace

MailPrepProcess::Limits MailPrepProcess::defaultLimits()
{
    Limits limits;
#if !defined(__SANITIZE_ADDRESS__)
    // The address sanitizer reserves terabytes of address space up front: its builds go without this limit.
    limits.addressSpace = kMailPrepAddressSpace;
#endif
    limits.cpuSeconds = kMailPrepTimeScale * kMailPrepCpuSeconds;
    limits.deadline = kMailPrepTimeScale * kMailPrepDeadline;
    return limits;
}

QString MailPrepProcess::defaultProgram()
{
    for (const QString &file : kit::programModuleFiles(kMailPrepProgramFileName)) {
        const QFileInfo info(file);
        if (info.isFile() && info.isExecutable()) {
            return file;
        }
    }
    return {};
}

MailPrepProcess::MailPrepProcess(const QString &program, const QStringList &arguments, const QStringList &request,
    const Limits &limits, QObject *parent)
    : QObject(parent)
    // Without a parent: a killed helper is reaped after this object is gone, never waited for here.
    , m_process(new QProcess)
    , m_texts(request)
    , m_deadline(new QTimer(this))
{
    m_pieces.append(mailPrepRequestHeader(m_texts));
    for (const QString &text : std::as_const(m_texts)) {
        m_pieces.append(mailPrepTextHeader(text));
        m_pieces.append(QByteArray::fromRawData(
            reinterpret_cast<const char *>(text.constData()), text.size() * qsizetype(sizeof(QChar))));
    }
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setChildProcessModifier([limits] {
        // In the child, between fork and exec: system calls only.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const rlimit core {0, 0};
        ::setrlimit(RLIMIT_CORE, &core);
        if (limits.addressSpace > 0) {
            const rlimit space {rlim_t(limits.addressSpace), rlim_t(limits.addressSpace)};
            ::setrlimit(RLIMIT_AS, &space);
        }
        if (limits.cpuSeconds > 0) {
            // SIGXCPU at the soft limit, SIGKILL a second later.
            const rlimit cpu {rlim_t(limits.cpuSeconds), rlim_t(limits.cpuSeconds + 1)};
            ::setrlimit(RLIMIT_CPU, &cpu);
        }
    });
    connect(m_process, &QProcess::readyReadStandardOutput, this, [this] {
        m_answer += m_process->readAllStandardOutput();
        if (m_answer.size() > kMaxMailPrepAnswer) {
            end(false);
        }
    });
    connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        m_answer += m_process->readAllStandardOutput();
        end(status == QProcess::NormalExit && code == 0 && m_answer.size() <= kMaxMailPrepAnswer);
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            end(false);
        }
    });
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] { end(false); });
    m_deadline->start(limits.deadline);
    if (program.isEmpty()) {
        end(false);
        return;
    }
    // Written as the helper reads it; a helper that ends early just leaves the rest unread.
    connect(m_process, &QProcess::bytesWritten, this, &MailPrepProcess::feed);
    m_process->start(program, arguments);
    feed();
}

MailPrepProcess::~MailPrepProcess()
{
    stopProcess();
}

void MailPrepProcess::abort()
{
    end(false);
}

void MailPrepProcess::feed()
{
    // A few pieces ahead of the helper, never the whole mail copied at once.
    constexpr qsizetype kAhead = 1024 * 1024;
    while (m_process && !m_pieces.isEmpty() && m_process->bytesToWrite() < kAhead) {
        const QByteArray &piece = m_pieces.constFirst();
        const qsizetype size = std::min(kAhead, piece.size() - m_written);
        m_process->write(piece.constData() + m_written, size);
        m_written += size;
        if (m_written == piece.size()) {
            m_pieces.removeFirst();
            m_written = 0;
        }
    }
    if (m_process && m_pieces.isEmpty() && !m_texts.isEmpty()) {
        m_process->closeWriteChannel();
        m_texts.clear();
    }
}

qint64 MailPrepProcess::processId() const
{
    return m_process ? m_process->processId() : 0;
}

void MailPrepProcess::end(bool ok)
{
    if (m_done) {
        return;
    }
    m_done = true;
    m_deadline->stop();
    const QByteArray answer = ok ? m_answer : QByteArray();
    m_answer.clear();
    stopProcess();
    // Told from the event loop, so that a run that fails as it starts is heard by whoever made it.
    QMetaObject::invokeMethod(
        this, [this, ok, answer] { emit finished(ok, answer); }, Qt::QueuedConnection);
}

void MailPrepProcess::stopProcess()
{
    if (!m_process) {
        return;
    }
    m_pieces.clear();
    m_texts.clear();
    QProcess *process = std::exchange(m_process, nullptr);
    process->disconnect(this);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // Gone once the system has ended it and the event loop has collected its status.
    connect(process, &QProcess::stateChanged, process, [process](QProcess::ProcessState state) {
        if (state == QProcess::NotRunning) {
            process->deleteLater();
        }
    });
    process->kill();
}

} // namespace tervanis
