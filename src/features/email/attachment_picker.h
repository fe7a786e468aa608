#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tervanis {

// A file the user picked to attach: its name and, when it could be read, its bytes.
struct PickedFile
{
    QString name;
    std::optional<QByteArray> bytes;
};

// Lets the user pick several files and reads them whole; nothing when the picker is dismissed.
QCoro::Task<std::optional<QList<PickedFile>>> pickAttachmentFiles(QWidget *parent);

// The picker behind pickAttachmentFiles. Tests replace it; an empty function restores the system's dialog.
using AttachmentPicker = std::function<QCoro::Task<std::optional<QList<PickedFile>>>(QWidget *parent)>;
void setAttachmentPicker(AttachmentPicker picker);

} // namespace tervanis
