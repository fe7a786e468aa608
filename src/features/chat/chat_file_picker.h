#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace tervanis {

// One file chosen to be sent: its name and where it lies; the bytes are read only when it is uploaded.
struct PickedFile
{
    QString name;
    QString path;
};

// The file-open dialog: one file of any type, nothing when cancelled; throws when it cannot be shown.
// Tests replace it; an empty function restores the real dialog.
using OpenFileDialog = std::function<QCoro::Task<std::optional<PickedFile>>()>;
void setOpenFileDialog(OpenFileDialog dialog);
QCoro::Task<std::optional<PickedFile>> pickOneFile();

} // namespace tervanis
