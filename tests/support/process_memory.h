#pragma once

// The process's resident memory as the kernel counts it, and its peak since a reset: for tests and benchmarks that
// bound what a piece of work keeps or passes through.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's runtime: hands its cache of freed blocks back to the system.
extern "C" void __sanitizer_purge_allocator();
#endif

namespace tervanis::test {

// A figure of /proc/self/status (VmHWM, VmRSS), in MiB.
inline qint64 processMemoryMiB(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong() / 1024;
        }
    }
    return -1;
}

// Peak resident memory of this process since the last reset, in MiB.
inline qint64 peakResidentMiB()
{
    return processMemoryMiB("VmHWM");
}

// Starts a new peak, with the memory earlier work freed handed back first; returns the memory resident now,
// which the new peak includes.
inline qint64 resetPeakResident()
{
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_purge_allocator();
#else
    malloc_trim(0);
#endif
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
    return processMemoryMiB("VmRSS");
}

} // namespace tervanis::test
