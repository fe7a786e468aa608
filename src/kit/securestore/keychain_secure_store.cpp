/*
 * Turns QtKeychain's signal-based jobs into coroutines. Each single-key operation creates a job
 * with makeJob(), awaits it in run(), then reads its error: a missing entry is a normal outcome
 * for read and remove, and other errors are thrown through failureOf(). readMany() tries the
 * Secret Service batch first and falls back to the base class.
 */
#include "kit/securestore/keychain_secure_store.h"

#include "kit/securestore/secret_service_batch.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace kit {

namespace {

struct JobDeleter
{
    // Deletion waits for the event loop, so a job whose finished signal is still being delivered
    // is not destroyed under it.
    void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};

template<typename JobT>
std::unique_ptr<JobT, JobDeleter> makeJob(const QString &service, const QString &key)
{
    std::unique_ptr<JobT, JobDeleter> job(new JobT(service));
    // The error and text are read after the job has finished, so the unique_ptr must own it rather
    // than the job deleting itself.
    job->setAutoDelete(false);
    // A plaintext fallback would put tokens and SIP passwords in a file; refuse it explicitly.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

SecureStoreFailure failureOf(const QKeychain::Job &job)
{
    switch (job.error()) {
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return SecureStoreFailure(SecureStoreFailure::Kind::accessDenied, job.errorString());
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError:
        // QtKeychain reports a missing bus or Secret Service as OtherError.
        return SecureStoreFailure(SecureStoreFailure::Kind::unavailable, job.errorString());
    // Callers handle success, and a missing entry where it is acceptable, before coming here; what
    // remains, such as a failed deletion, becomes unknown.
    case QKeychain::NoError:
    case QKeychain::EntryNotFound:
    case QKeychain::CouldNotDeleteEntry:
        break;
    }
    return SecureStoreFailure(SecureStoreFailure::Kind::unknown, job.errorString());
}

template<typename JobT>
QCoro::Task<> run(JobT *job)
{
    // Some failures finish the job inside start(), before anyone could await the signal.
    bool finished = false;
    // The lambda refers to a local of this coroutine, so the connection is cut before run() ends.
    // The caller keeps the job alive throughout.
    const auto connection = QObject::connect(job, &QKeychain::Job::finished, job, [&finished] { finished = true; });
    job->start();
    if (!finished) {
        co_await qCoro(static_cast<QKeychain::Job *>(job), &QKeychain::Job::finished);
    }
    QObject::disconnect(connection);
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : m_service(std::move(service)) { }

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound) {
        co_return std::nullopt;
    }
    if (job->error() != QKeychain::NoError) {
        throw failureOf(*job);
    }
    co_return job->textData();
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError) {
        throw failureOf(*job);
    }
}

QCoro::Task<> KeychainSecureStore::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_await run(job.get());
    // Removing an absent key succeeds, so a removal can be repeated.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        throw failureOf(*job);
    }
}

QCoro::Task<QHash<QString, std::optional<QString>>> KeychainSecureStore::readMany(QStringList keys)
{
    // No value means the batch could not answer; a hash of absent entries is an answer and ends
    // here. The keys are not moved, as the fallback still needs them.
    if (auto values = co_await readSecretServiceBatch(m_service, keys)) {
        co_return std::move(*values);
    }
    co_return co_await SecureStore::readMany(std::move(keys));
}

} // namespace kit
