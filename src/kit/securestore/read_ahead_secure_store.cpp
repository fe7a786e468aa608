#include "kit/securestore/read_ahead_secure_store.h"

#include <QCoroSignal>

namespace kit {

struct ReadAheadSecureStore::Batch
{
    QSet<QString> unread; // fetched (or being fetched) and not handed out yet
    QHash<QString, std::optional<QString>> values;
    bool done = false;
    bool failed = false;
    detail::ReadAheadSignal signal;
};

QCoro::Task<> ReadAheadSecureStore::fetch(std::shared_ptr<SecureStore> store, std::shared_ptr<Batch> batch,
    QStringList keys)
{
    try {
        batch->values = co_await store->readMany(std::move(keys));
    } catch (...) {
        batch->failed = true;
    }
    batch->done = true;
    Q_EMIT batch->signal.finished();
}

ReadAheadSecureStore::ReadAheadSecureStore(std::shared_ptr<SecureStore> store) : m_store(std::move(store)) { }

ReadAheadSecureStore::~ReadAheadSecureStore() = default;

void ReadAheadSecureStore::readAhead(QStringList keys)
{
    auto batch = std::make_shared<Batch>();
    batch->unread = QSet<QString>(keys.cbegin(), keys.cend());
    m_batch = batch;
    // The task runs on by itself and holds the batch until it ends, whatever happens to this store.
    fetch(m_store, batch, std::move(keys));
}

void ReadAheadSecureStore::dropReadAhead()
{
    if (m_batch) {
        m_batch->unread.clear();
        m_batch->values.clear();
        m_batch.reset();
    }
}

QCoro::Task<std::optional<QString>> ReadAheadSecureStore::read(QString key)
{
    const std::shared_ptr<Batch> batch = m_batch;
    if (batch && batch->unread.contains(key)) {
        if (!batch->done) {
            co_await qCoro(&batch->signal, &detail::ReadAheadSignal::finished);
        }
        // Written, removed or dropped meanwhile: the store has the say.
        if (!batch->failed && batch->unread.remove(key)) {
            co_return batch->values.take(key); // not kept once handed out: the stored session is among them
        }
    }
    co_return co_await m_store->read(std::move(key));
}

QCoro::Task<> ReadAheadSecureStore::write(QString key, QString value)
{
    if (m_batch) {
        m_batch->unread.remove(key);
    }
    co_await m_store->write(std::move(key), std::move(value));
}

QCoro::Task<> ReadAheadSecureStore::remove(QString key)
{
    if (m_batch) {
        m_batch->unread.remove(key);
    }
    co_await m_store->remove(std::move(key));
}

QCoro::Task<QHash<QString, std::optional<QString>>> ReadAheadSecureStore::readMany(QStringList keys)
{
    return m_store->readMany(std::move(keys));
}

} // namespace kit
