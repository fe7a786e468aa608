#include "main_window.h"

#include "app/tervanis_app.h"
#include "kit/router/router.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

namespace tervanis {

namespace {
// How long the window manager's handling of a window it has just shown takes to settle, and how long it then has
// to minimise the window before it is painted anyway.
constexpr int minimizeSettleMs = 100;
constexpr int minimizeGraceMs = 500;
} // namespace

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
        connect(root, &TervanisApp::pageShown, this, &MainWindow::settleWhileUnseen);
        settleWhileUnseen();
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
    if (event->type() == QEvent::Expose && watched == windowHandle()) {
        const bool exposed = windowHandle()->isExposed();
        if (exposed && !m_mapped) {
            m_mapped = true;
            if (m_minimizeWanted) {
                minimizeAgain();
            }
        }
        if (m_minimizing) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && !m_askingAgain) {
        // Minimised right after being shown (start minimised): a window manager that has not taken the window yet
        // drops the request and shows it; it is asked again once the window is there, unless the program has asked
        // to show it meanwhile (a call link that started it).
        if (isMinimized() && !m_mapped && windowHandle()) {
            m_minimizeWanted = true;
            windowHandle()->installEventFilter(this);
        } else if (!isMinimized() && !m_mapped) {
            m_minimizeWanted = false;
        }
    }
    if (event->type() == QEvent::WindowStateChange) {
        settleWhileUnseen();
    }
}

void MainWindow::minimizeAgain()
{
    // Nothing is painted for a window that is going away at once.
    m_minimizing = true;
    setUpdatesEnabled(false);
    // The window manager's answer to the first request may still be on its way: the window is looked at once that
    // has settled.
    QTimer::singleShot(minimizeSettleMs, this, [this] {
        if (std::exchange(m_minimizeWanted, false) && windowHandle() && windowHandle()->isExposed()) {
            // Shown, whatever the toolkit last heard: asked from the shown state, so the request is sent.
            m_askingAgain = true;
            setWindowState(windowState() & ~Qt::WindowMinimized);
            setWindowState(windowState() | Qt::WindowMinimized);
            m_askingAgain = false;
        }
        // Without a window manager to minimise it, the window stays shown: then it is painted after all.
        QTimer::singleShot(minimizeGraceMs, this, &MainWindow::endMinimizing);
    });
}

void MainWindow::endMinimizing()
{
    if (std::exchange(m_minimizing, false)) {
        setUpdatesEnabled(true);
    }
}

void MainWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    settleWhileUnseen();
}

void MainWindow::notePainted()
{
    m_painted = true;
    qApp->removeEventFilter(this);
    // Emitted after the paint has finished, not from inside it.
    QTimer::singleShot(0, this, [this] {
        Q_EMIT firstFramePainted();
        settle();
    });
}

bool MainWindow::unseen() const
{
    return isMinimized() || !isVisible();
}

void MainWindow::settleWhileUnseen()
{
    if (m_up || m_settling || m_painted || !m_root || !unseen()) {
        return;
    }
    m_settling = true;
    // After what is already queued: the page's own start-up (its reads from the secure store among them) comes first.
    QTimer::singleShot(0, this, [this] {
        m_settling = false;
        QWidget *page = m_root && m_root->router() ? m_root->router()->currentView() : nullptr;
        if (!m_painted && unseen() && page && m_root->showsPage(page)) {
            settle();
        }
    });
}

void MainWindow::settle()
{
    if (m_up) {
        return;
    }
    m_up = true;
    Q_EMIT firstPageUp();
}

} // namespace tervanis
