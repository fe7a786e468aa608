#pragma once

#include "kit/reactive/async_value.h"
#include "shared/async_view.h"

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

} // namespace tervanis
