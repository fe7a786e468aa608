#pragma once

#include <QString>

namespace tervanis {

// Where a text export goes: the path the save dialog answered, with ".txt" added when it has no such ending; a
// file under the longer name, which the dialog never asked about, is kept and the next free name is used.
QString textExportPath(const QString &chosen);

// Writes the text as UTF-8, replacing the file at path; throws std::runtime_error when it cannot.
void writeUtf8Replacing(const QString &path, const QString &text);

} // namespace tervanis
