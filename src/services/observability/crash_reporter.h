#pragma once

#include <QString>

#include <exception>
#include <functional>

namespace tervanis {

// The program's one log: informational lines and a block per recorded error, in "crash.log" under the
// per-user support folder. Logging never fails: file errors are swallowed.
class CrashReporter
{
public:
    // Runs body; anything it throws is recorded with the source "zone" instead of escaping.
    static void runGuarded(const std::function<void()> &body);

    // Installs the hooks for Qt's fatal messages and std::terminate.
    static void install();

    static void logInfo(const QString &tag, const QString &message);
    static void logError(const QString &source, const QString &error, const QString &stack = {});
    // Records the current exception (inside a catch block) under source.
    static void logException(const QString &source, std::exception_ptr error);

    static QString pathToLog();
    // The per-user support folder that holds the log (and the local database); created when missing, empty
    // when no candidate folder can be created.
    static QString supportDir();
    static QString readRecent(qint64 maxChars = 6000);
    // Empties the log and removes its rotated copy; true when neither holds anything afterwards.
    static bool clear();

    // Where recorded errors are forwarded (the error reporter installs itself here).
    using Forwarder = std::function<void(const QString &error, const QString &stack, const QString &source)>;
    static void setForwarder(Forwarder forwarder);

    // Test support: forget the cached file and the append counter.
    static void resetForTests();

    static constexpr qint64 kRotateAboveBytes = 5 * 1024 * 1024;
    static constexpr int kRotateCheckEvery = 200;

private:
    static void record(const QString &error, const QString &stack, const QString &source);
    static void append(const QString &text);
    static void rotateIfNeeded();
    static QString logFile();
};

// Text of an exception for the log ("unknown error" when it is not a std::exception).
QString describeException(std::exception_ptr error);

} // namespace tervanis
