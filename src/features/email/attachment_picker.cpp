/*
 * Asks for files through a file dialog, or through a replacement function when one is set, and
 * hands back their names and contents. The dialog path waits for the outcome without blocking the
 * event loop, copies the chosen paths, then reads the files one after another into memory. The
 * replacement is shared by the whole process and stays until the next setAttachmentPicker().
 */
#include "features/email/attachment_picker.h"
#include "shared/dialog_result.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace tervanis {

namespace {

AttachmentPicker s_picker;

QCoro::Task<std::optional<QList<PickedFile>>> showOpenDialog(QWidget *parent)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->open();
    DialogResult finished(dialog);
    const int result = co_await finished;
    // The parent may have been destroyed during the wait, taking the dialog with it; that counts
    // as a dismissal.
    if (!dialog) {
        co_return std::nullopt;
    }
    const QStringList paths = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted) {
        co_return std::nullopt;
    }
    QList<PickedFile> files;
    for (const QString &path : paths) {
        PickedFile file {QFileInfo(path).fileName(), std::nullopt};
        QFile source(path);
        // A file that cannot be read comes without bytes and is left out by the caller.
        if (source.open(QIODevice::ReadOnly)) {
            file.bytes = source.readAll();
        }
        files.append(file);
    }
    co_return files;
}

} // namespace

QCoro::Task<std::optional<QList<PickedFile>>> pickAttachmentFiles(QWidget *parent)
{
    if (s_picker) {
        auto picked = s_picker(parent);
        co_return co_await picked;
    }
    auto picked = showOpenDialog(parent);
    co_return co_await picked;
}

void setAttachmentPicker(AttachmentPicker picker)
{
    s_picker = std::move(picker);
}

} // namespace tervanis
