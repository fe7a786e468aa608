/*
 * Raises desktop toasts through a notification backend and turns the backend's signals into
 * actions on the main window and the ringing call. One slot, m_pending, tracks the call toast: it
 * is filled before the toast is raised and given the toast id once the server answers. A button
 * press, a closed toast or the line going quiet empties it, and whichever comes first wins. Other
 * calls can run during each co_await, so incomingCall() compares serials once its toast is up.
 * init() has to run first: without a backend show() returns 0 and nothing appears.
 */
#include "services/notifications/desktop_notifier.h"

#include "kit/desktop/freedesktop_notifications.h"
#include "kit/desktop/notifications.h"
#include "services/platform/private_temp_dir.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QWidget>

namespace tervanis {

namespace {

const QString acceptKey = QStringLiteral("call:accept");
const QString rejectKey = QStringLiteral("call:reject");
// In the freedesktop protocol this key stands for a click on the toast itself rather than on one
// of its buttons.
const QString defaultKey = QStringLiteral("default");

} // namespace

DesktopNotifier &DesktopNotifier::instance()
{
    static auto *notifier = new DesktopNotifier(); // lives until the process ends
    return *notifier;
}

QCoro::Task<> DesktopNotifier::init(QWidget *window, kit::Notifications *backend)
{
    // Drops the connections of an earlier backend, so that a second init() does not handle its
    // signals as well.
    reset();
    m_window = window;
    if (!backend) {
        backend = new kit::FreedesktopNotifications(QStringLiteral("Tervanis"), nullptr, this);
    }
    m_backend = backend;
    connect(backend, &kit::Notifications::actionInvoked, this, &DesktopNotifier::onActionInvoked);
    connect(backend, &kit::Notifications::closed, this, [this](uint id, uint) { onClosed(id); });
    ensureLogo();
    co_return;
}

// m_serial is kept on purpose: an incomingCall() still waiting holds an older serial and cannot
// mistake a later call for its own.
void DesktopNotifier::reset()
{
    if (m_backend) {
        disconnect(m_backend, nullptr, this, nullptr);
        // Parentage marks ownership: the backend made by init() has this object as parent and is
        // deleted, while one passed in with another parent is only disconnected.
        if (m_backend->parent() == this) {
            m_backend->deleteLater();
        }
    }
    m_backend.clear();
    m_window.clear();
    m_pending.reset();
}

QString DesktopNotifier::ensureLogo()
{
    // The file is looked for again each time, because a temporary folder can be emptied while the
    // program runs.
    if (!m_logoPath.isEmpty() && QFile::exists(m_logoPath)) {
        return m_logoPath;
    }
    const auto folder = privateTempDir();
    if (folder.isEmpty()) {
        return {};
    }
    QFile asset(QStringLiteral(":/assets/icons/app_icon.png"));
    if (!asset.open(QIODevice::ReadOnly)) {
        return {};
    }
    const auto path = QDir(folder).filePath(QStringLiteral("tervanis_toast_logo.png"));
    const QByteArray bytes = asset.readAll();
    // A logo left by an earlier run with the same bytes is kept: rewriting it would only wait on the disk.
    QFile existing(path);
    if (!existing.open(QIODevice::ReadOnly) || existing.readAll() != bytes) {
        // QSaveFile replaces the target only on commit(), so a failed write never leaves half an
        // image under this path.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) < 0 || !file.commit()) {
            return {};
        }
    }
    m_logoPath = path;
    return m_logoPath;
}

bool DesktopNotifier::windowHasFocus() const
{
    // A window that is unset or already destroyed counts as not focused, so toasts are still
    // raised then.
    return m_window && m_window->isVisible() && m_window->isActiveWindow() && !m_window->isMinimized();
}

void DesktopNotifier::bringToFront()
{
    if (!m_window) {
        return;
    }
    if (m_window->isMinimized()) {
        m_window->showNormal();
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

// Takes references although it is a coroutine: the callers here await it in the same expression,
// which keeps their temporary strings alive until it ends. The result is the toast id, with 0
// meaning that none was raised.
QCoro::Task<uint> DesktopNotifier::show(
    const QString &title, const QString &body, const QString &category, bool withCallButtons)
{
    if (!m_backend) {
        co_return 0u;
    }
    kit::Notification toast;
    toast.title = title;
    toast.body = body; // plain text: the backend escapes it for servers that read markup
    toast.imagePath = ensureLogo();
    toast.appIcon = toast.imagePath;
    toast.desktopEntry = QStringLiteral("tervanis");
    toast.category = category;
    toast.actions = {{defaultKey, title}};
    if (withCallButtons) {
        toast.actions.append({acceptKey, QStringLiteral("Aceptar")});
        toast.actions.append({rejectKey, QStringLiteral("Rechazar")});
        toast.urgency = kit::NotificationUrgency::critical;
        toast.timeoutMs = 0;
    }
    QPointer<kit::Notifications> backend = m_backend;
    const auto id = co_await backend->show(toast);
    co_return id;
}

QCoro::Task<> DesktopNotifier::incomingCall(
    QString lineId, QString callerText, std::function<void()> onAccept, std::function<void()> onReject)
{
    if (windowHasFocus()) {
        co_return;
    }
    // A newer call replaces the older toast; its buttons must not act on the new line.
    if (m_pending) {
        const auto old = m_pending->toastId;
        m_pending.reset();
        if (old != 0 && m_backend) {
            co_await m_backend->close(old);
        }
    }
    // Pending before the server answers, so that the line stopping to ring meanwhile is not missed.
    const quint64 serial = ++m_serial;
    // Example: call A gets serial 1 and waits in show(); call B arrives, finds toast id 0, so has
    // nothing to close, and stores serial 2. When A resumes, 2 is not 1, and A closes its own
    // toast without touching B's entry.
    m_pending = PendingCall {0, serial, lineId, std::move(onAccept), std::move(onReject)};
    const auto id
        = co_await show(QStringLiteral("Llamada entrante"), callerText, QStringLiteral("call.incoming"), true);
    const bool stillWanted = m_pending && m_pending->serial == serial;
    if (!stillWanted) {
        // The line stopped ringing (or a newer call came) while the toast was being raised: take it down again.
        if (id != 0 && m_backend) {
            co_await m_backend->close(id);
        }
        co_return;
    }
    // No toast exists, so no button or close signal could ever empty the slot; ringingLine() must
    // not go on reporting this line.
    if (id == 0) {
        m_pending.reset();
        co_return;
    }
    m_pending->toastId = id;
}

QCoro::Task<> DesktopNotifier::callStoppedRinging(QString lineId)
{
    if (!m_pending || m_pending->lineId != lineId) {
        co_return;
    }
    const auto id = m_pending->toastId;
    // Emptied before the wait, so the closed signal that may follow finds nothing to match and a
    // newer call can use the slot.
    m_pending.reset();
    if (id != 0 && m_backend) {
        co_await m_backend->close(id);
    }
}

std::optional<QString> DesktopNotifier::ringingLine() const
{
    return m_pending ? std::optional<QString>(m_pending->lineId) : std::nullopt;
}

QCoro::Task<> DesktopNotifier::messageArrived(QString title, QString body)
{
    if (windowHasFocus()) {
        co_return;
    }
    co_await show(title, body, QStringLiteral("im.received"), false);
}

QCoro::Task<> DesktopNotifier::showInfo()
{
    co_await show(QStringLiteral("Tervanis sigue activo"),
        QStringLiteral("La app quedó en la bandeja del sistema y sigue recibiendo llamadas. Para salir del todo: clic "
                       "derecho en el icono de la bandeja → Salir."),
        QString(), false);
}

void DesktopNotifier::onActionInvoked(uint id, const QString &actionKey)
{
    // The test against 0 keeps a toast whose id is not known yet from matching.
    const bool isPendingCall = m_pending && m_pending->toastId != 0 && m_pending->toastId == id;
    if (actionKey == acceptKey || actionKey == rejectKey) {
        if (!isPendingCall) {
            return; // a toast of a line that no longer rings
        }
        // Copied out first, because the callbacks live inside m_pending and may themselves lead to
        // callStoppedRinging(), which would destroy them while they run.
        const auto pending = *m_pending;
        m_pending.reset();
        if (actionKey == acceptKey) {
            bringToFront();
            if (pending.onAccept) {
                pending.onAccept();
            }
        } else if (pending.onReject) {
            pending.onReject();
        }
        return;
    }
    // Reached by a click on a toast of any kind. A pending call stays pending, since opening the
    // window neither accepts nor rejects it.
    bringToFront();
}

// Dismissing the call toast drops its callbacks without calling onReject, so the line itself goes
// on ringing.
void DesktopNotifier::onClosed(uint id)
{
    if (m_pending && m_pending->toastId != 0 && m_pending->toastId == id) {
        m_pending.reset();
    }
}

const kit::Provider<DesktopNotifier *> desktopNotifierProvider {
    "desktopNotifierProvider", [](kit::Ref &) { return &DesktopNotifier::instance(); }};

} // namespace tervanis
