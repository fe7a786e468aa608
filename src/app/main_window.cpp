#include "main_window.h"

#include "app/tervanis_app.h"

#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace tervanis {

MainWindow::MainWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Tervanis"));
    resize(1280, 800);
    setMinimumSize(360, 560);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void MainWindow::setRootView(TervanisApp *root)
{
    delete m_root;
    m_root = root;
    layout()->addWidget(root);
}

bool MainWindow::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Paint && !m_painted) {
        m_painted = true;
        // Emitted after the paint has finished, not from inside it.
        QTimer::singleShot(0, this, &MainWindow::firstFramePainted);
    }
    return handled;
}

} // namespace tervanis
