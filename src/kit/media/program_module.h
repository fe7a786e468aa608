#pragma once

// Modules of the program (media, sound) that are loaded on first use rather than linked.

#include <QString>
#include <QStringList>

namespace kit {

// Where a program in programFolder looks for a module of its own: beside itself, then in ../lib/tervanis and
// ../lib. Never the current directory, a path from the environment or the folder it was built in: whatever is
// loaded here runs inside the program. (The build writes the modules to <build>/lib/tervanis, which the program
// in <build>/src, the tests and the benchmarks all reach as ../lib/tervanis.)
QStringList programModuleFiles(const QString &programFolder, const char *fileName);
// The same for the running program's own (real) folder; empty before the application object exists.
QStringList programModuleFiles(const char *fileName);

// Loads the first of files that exists, kept for the life of the process, and returns what its entry point
// returns; null, with the reason in error, when none exists, it does not load or lacks the entry point. name
// says which module in the reason ("media").
const void *openProgramModule(const QStringList &files, const char *entryPoint, const QString &name, QString *error);

} // namespace kit
