#pragma once

#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace tervanis {

// The user's e-mail signature in the secure store, one per operating-system account (not tied to the signed-in
// user). Holds nothing in memory; emailSignatureProvider caches the loaded text.
class EmailSignatureStore
{
public:
    static const QString kKey;

    // The stored signature; "" when none is stored or the secure store cannot be read.
    QCoro::Task<QString> load() const;
    // Replaces the stored signature; a failure of the secure store reaches the caller. Writers invalidate
    // emailSignatureProvider afterwards.
    QCoro::Task<> save(QString text) const;
};

extern const kit::Provider<std::shared_ptr<EmailSignatureStore>> emailSignatureStoreProvider;
extern const kit::FutureProvider<QString> emailSignatureProvider;

} // namespace tervanis
