#pragma once

#include "kit/reactive/value_equality.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace kit {

// The state of an asynchronous computation: loading, data or error. A recomputation reports loading while it
// still carries the previous data or error, so a view can keep showing them (isRefreshing()).
template<typename T>
class AsyncValue
{
public:
    using DataType = T;

    static AsyncValue loading() { return AsyncValue(true, std::nullopt, nullptr); }
    static AsyncValue data(T value) { return AsyncValue(false, std::move(value), nullptr); }
    static AsyncValue error(std::exception_ptr error) { return AsyncValue(false, std::nullopt, std::move(error)); }

    // Loading again, carrying whatever this value holds.
    AsyncValue toLoading() const { return AsyncValue(true, m_value, m_error); }
    // An error that keeps the previous data, so hasValue() stays true after a failed refresh.
    AsyncValue withError(std::exception_ptr error) const { return AsyncValue(false, m_value, std::move(error)); }

    bool isLoading() const { return m_loading; }
    bool isRefreshing() const { return m_loading && (m_value.has_value() || m_error != nullptr); }
    bool hasValue() const { return m_value.has_value(); }
    bool hasError() const { return m_error != nullptr; }

    // The data; throws the error (or std::logic_error while loading without data) when there is none.
    const T &value() const
    {
        if (m_value) {
            return *m_value;
        }
        if (m_error) {
            std::rethrow_exception(m_error);
        }
        throw std::logic_error("AsyncValue::value() while loading");
    }
    T valueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }
    const std::optional<T> &valueOrNull() const { return m_value; }
    std::exception_ptr error() const { return m_error; }

    // The error as E, or nullptr when there is none or it is of another type.
    template<typename E>
    const E *errorAs() const
    {
        if (!m_error) {
            return nullptr;
        }
        try {
            std::rethrow_exception(m_error);
        } catch (const E &e) {
            return &e; // the exception object lives as long as m_error
        } catch (...) {
            return nullptr;
        }
    }

    // Picks one branch. A refresh keeps showing the previous data or error unless keepPrevious is false.
    template<typename OnData, typename OnError, typename OnLoading>
    auto when(OnData &&onData, OnError &&onError, OnLoading &&onLoading, bool keepPrevious = true) const
    {
        if (m_loading && (!keepPrevious || !isRefreshing())) {
            return onLoading();
        }
        if (m_error) {
            return onError(m_error);
        }
        return onData(*m_value);
    }

    friend bool operator==(const AsyncValue &a, const AsyncValue &b)
    {
        if (a.m_loading != b.m_loading || a.m_error != b.m_error || a.m_value.has_value() != b.m_value.has_value()) {
            return false;
        }
        return !a.m_value || detail::valuesEqual(*a.m_value, *b.m_value);
    }

private:
    AsyncValue(bool loading, std::optional<T> value, std::exception_ptr error)
        : m_loading(loading), m_value(std::move(value)), m_error(std::move(error))
    { }

    bool m_loading = true;
    std::optional<T> m_value;
    std::exception_ptr m_error;
};

namespace detail {
template<typename T>
struct HasValueEquality<AsyncValue<T>> : std::true_type
{
};
} // namespace detail

} // namespace kit
