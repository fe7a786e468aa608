#pragma once

#include "kit/reactive/async_value.h"
#include "shared/async_view.h"

#include <optional>

namespace tervanis {

// What AsyncView shows of a provider's value: a reload still carries the previous data or failure.
template<typename T>
AsyncStatus asyncStatusOf(const kit::AsyncValue<T> &value)
{
    AsyncStatus status;
    status.loading = value.isLoading();
    status.hasData = value.hasValue();
    if (value.hasError()) {
        status.failure = failureKindOf(value.error());
    }
    return status;
}

// The data of a value that has finished loading without failure; nothing while it loads or after it failed.
template<typename T>
std::optional<T> loadedValue(const kit::AsyncValue<T> &value)
{
    if (value.isLoading() || value.hasError()) {
        return std::nullopt;
    }
    return value.valueOrNull();
}

// What a strip or a dialog offers for choice: the data, kept while it reloads; empty while it first loads or
// after a failure.
template<typename T>
T loadedOrEmpty(const kit::AsyncValue<T> &value)
{
    return value.hasError() ? T {} : value.valueOr(T {});
}

} // namespace tervanis
