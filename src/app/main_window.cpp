#include "main_window.h"

#include "app/tervanis_app.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace tervanis {

MainWindow::MainWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Tervanis"));
    QSize size = defaultSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        size = size.boundedTo(screen->availableGeometry().size());
    }
    resize(size);
    setMinimumSize(360, 560);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

QSize MainWindow::defaultSize()
{
    return {1600, 900};
}

void MainWindow::setRootView(TervanisApp *root)
{
    delete m_root;
    m_root = root;
    root->installEventFilter(this);
    layout()->addWidget(root);
    if (isVisible()) {
        update();
    }
}

bool MainWindow::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Paint && m_root) {
        notePainted();
    }
    return handled;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The root view may cover the whole window, so its own paint is what shows the first frame.
    if (watched == m_root && event->type() == QEvent::Paint) {
        notePainted();
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::notePainted()
{
    // The window may be shown before the root view is in it (the platform service shows it first); the frame
    // that counts is the first one with the application in it.
    if (m_painted) {
        return;
    }
    m_painted = true;
    // Emitted after the paint has finished, not from inside it.
    QTimer::singleShot(0, this, &MainWindow::firstFramePainted);
}

} // namespace tervanis
