#include "main_window.h"

#include "app/tervanis_app.h"

#include <QApplication>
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
    layout()->addWidget(root);
    if (!m_painted) {
        // Until the first page has been painted: the page and its children are painted in their own events,
        // which the window does not see otherwise.
        qApp->installEventFilter(this);
    }
    if (isVisible()) {
        update();
    }
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && !m_painted && m_root && m_root->showsPage(watched)) {
        notePainted();
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::notePainted()
{
    m_painted = true;
    qApp->removeEventFilter(this);
    // Emitted after the paint has finished, not from inside it.
    QTimer::singleShot(0, this, &MainWindow::firstFramePainted);
}

} // namespace tervanis
