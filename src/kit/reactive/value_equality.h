#pragma once

#include <QHash>
#include <QList>
#include <QMap>

#include <concepts>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kit::detail {

// Whether a type really has value equality. Standard and Qt containers declare operator== even when their
// elements have none, so they are looked through; everything else is asked with a concept.
template<typename T>
struct HasValueEquality : std::bool_constant<std::equality_comparable<T>>
{
};
template<typename T>
struct HasValueEquality<std::optional<T>> : HasValueEquality<T>
{
};
template<typename T>
struct HasValueEquality<QList<T>> : HasValueEquality<T>
{
};
template<typename T>
struct HasValueEquality<std::vector<T>> : HasValueEquality<T>
{
};
template<typename K, typename V>
struct HasValueEquality<QMap<K, V>> : HasValueEquality<V>
{
};
template<typename K, typename V>
struct HasValueEquality<QHash<K, V>> : HasValueEquality<V>
{
};
template<typename K, typename V>
struct HasValueEquality<std::map<K, V>> : HasValueEquality<V>
{
};
template<typename A, typename B>
struct HasValueEquality<std::pair<A, B>> : std::bool_constant<HasValueEquality<A>::value && HasValueEquality<B>::value>
{
};
// Shared pointers compare by identity, which is what a pointer to a service or a record object means.
template<typename T>
struct HasValueEquality<std::shared_ptr<T>> : std::true_type
{
};

// Equal values do not notify watchers. A type without value equality never counts as equal: every new value
// is a change.
template<typename T>
bool valuesEqual(const T &a, const T &b)
{
    if constexpr (HasValueEquality<T>::value) {
        return a == b;
    } else {
        return false;
    }
}

} // namespace kit::detail
