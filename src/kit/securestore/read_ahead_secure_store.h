#pragma once

#include "kit/securestore/secure_store.h"

#include <QObject>
#include <QSet>

#include <memory>

namespace kit {

// A store in front of another that can fetch, in one batch, keys about to be read (those a program reads
// while it starts): each key so fetched is handed to the first read of it and then forgotten, so later reads
// go to the store again. Writing or removing a key drops what was fetched for it. When the batch fails, the
// reads of its keys go to the store one by one, with the store's own outcome.
class ReadAheadSecureStore : public SecureStore
{
public:
    explicit ReadAheadSecureStore(std::shared_ptr<SecureStore> store);
    ~ReadAheadSecureStore() override;

    // Starts fetching these keys now, replacing any earlier batch.
    void readAhead(QStringList keys);
    // Forgets every fetched value not yet read.
    void dropReadAhead();

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    QCoro::Task<QHash<QString, std::optional<QString>>> readMany(QStringList keys) override;

private:
    struct Batch;
    static QCoro::Task<> fetch(std::shared_ptr<SecureStore> store, std::shared_ptr<Batch> batch, QStringList keys);

    std::shared_ptr<SecureStore> m_store;
    std::shared_ptr<Batch> m_batch;
};

namespace detail {
// Tells the reads waiting on a batch that it has ended.
class ReadAheadSignal : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void finished();
};
} // namespace detail

} // namespace kit
