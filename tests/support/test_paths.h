#pragma once

#include <QString>

namespace tervanis::testsupport {

// Where this build's sources and test binaries are, for scripts, fixtures and pictures. They come from one
// generated file instead of the compile line, so every other test compile reads the same in every clone and
// the compiler cache serves it to the next clone.
QString sourcePath(const QString &relative = {});
QString testBinaryPath(const QString &relative = {});

} // namespace tervanis::testsupport
