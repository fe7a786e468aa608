/*
 * Finds a module of the program on disk, loads it and calls its entry point. programModuleFiles()
 * builds the ordered list of candidates, and openProgramModule() takes the first one that is a
 * file.
 */
#include "kit/media/program_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace kit {

QStringList programModuleFiles(const QString &programFolder, const char *fileName)
{
    QStringList files;
    if (programFolder.isEmpty()) {
        return files;
    }
    const QDir program(programFolder);
    for (const QString &folder : {QStringLiteral("."), QStringLiteral("../lib/tervanis"), QStringLiteral("../lib")}) {
        // With the program in /opt/app/bin and a file m.so this gives /opt/app/bin/m.so,
        // /opt/app/lib/tervanis/m.so and /opt/app/lib/m.so.
        files.append(QDir::cleanPath(program.filePath(folder + QLatin1Char('/') + QLatin1String(fileName))));
    }
    // A program that itself sits in /opt/app/lib gets the same path from "." and "../lib".
    files.removeDuplicates();
    return files;
}

QStringList programModuleFiles(const char *fileName)
{
    // The program's own folder: the real one, behind any link to the executable.
    return programModuleFiles(
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString(), fileName);
}

const void *openProgramModule(const QStringList &files, const char *entryPoint, const QString &name, QString *error)
{
    QStringList tried;
    for (const QString &file : files) {
        if (!QFileInfo(file).isFile()) {
            tried.append(file);
            continue;
        }
        QLibrary library(file);
        // Its frameworks keep threads and type registrations for the life of the process.
        library.setLoadHints(QLibrary::PreventUnloadHint);
        // A file that exists but does not load ends the search with its own error; later
        // candidates are not tried.
        if (!library.load()) {
            *error = QStringLiteral("The %1 module %2 could not be loaded: %3").arg(name, file, library.errorString());
            return nullptr;
        }
        using Entry = const void *(*)();
        const auto entry = reinterpret_cast<Entry>(library.resolve(entryPoint));
        // A missing entry point and one that returns null both end as a null api and share one
        // message.
        const void *api = entry ? entry() : nullptr;
        if (!api) {
            *error = QStringLiteral("The %1 module %2 does not match this program").arg(name, file);
        }
        return api;
    }
    *error = QStringLiteral("The %1 module was not found (looked for %2)").arg(name, tried.join(QLatin1String(", ")));
    return nullptr;
}

} // namespace kit
