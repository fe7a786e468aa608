#pragma once

// Modules of the program (media, sound) that are loaded on first use rather than linked.

#include <QString>
#include <QStringList>

namespace kit {

// Beside the executable (where it is installed), then where this build wrote it. Never the current directory
// or a path from the environment: whatever is loaded here runs inside the program.
QStringList programModuleFiles(const char *fileName, const char *buildFile);

// Loads the first of files that exists, kept for the life of the process, and returns what its entry point
// returns; null, with the reason in error, when none exists, it does not load or lacks the entry point. name
// says which module in the reason ("media").
const void *openProgramModule(const QStringList &files, const char *entryPoint, const QString &name, QString *error);

} // namespace kit
