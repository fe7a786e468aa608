#include "features/chat/chat_file_picker.h"

#include "kit/async/signal_wait.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

#include <stdexcept>

namespace tervanis {

namespace {

OpenFileDialog s_dialog;

QCoro::Task<std::optional<PickedFile>> showNativeOpenDialog()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        throw std::runtime_error("no hay interfaz gráfica para el selector");
    }
    // Deleted here once answered: a dialog that deletes itself on close never wakes the awaiting signal.
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow());
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->open();
    // A dialog that goes with its window never says finished: that wait ends too, with nothing picked.
    co_await kit::waitForSignal(dialog.data(), &QFileDialog::finished);
    if (!dialog) {
        co_return std::nullopt;
    }
    const int result = dialog->result();
    const QStringList files = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || files.isEmpty()) {
        co_return std::nullopt;
    }
    const QString path = files.constFirst();
    co_return PickedFile {QFileInfo(path).fileName(), path};
}

} // namespace

void setOpenFileDialog(OpenFileDialog dialog)
{
    s_dialog = std::move(dialog);
}

QCoro::Task<std::optional<PickedFile>> pickOneFile()
{
    const OpenFileDialog show = s_dialog ? s_dialog : OpenFileDialog(&showNativeOpenDialog);
    QCoro::Task<std::optional<PickedFile>> pending = show();
    co_return co_await std::move(pending);
}

} // namespace tervanis
