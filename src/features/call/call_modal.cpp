/*
 * Stacks modal layers over a top-level window, each a child widget that covers the window and
 * holds a card. open() shows a layer, finish() closes it and schedules its deletion, and a
 * coroutine can await closed() for the end. The shared state sits on the window: its child list is
 * the stack, lowest layer first, and a dynamic property says whether the layers stand aside. While
 * it is set, open() only marks a new layer, and comeBackIn() shows it later.
 */
#include "features/call/call_modal.h"

#include "core/theme/app_colors.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVariant>

#include <coroutine>
#include <memory>

namespace tervanis {

namespace {
// The dim of the window behind a modal layer.
const QColor kBarrier = QColor(0, 0, 0, 138);
// Set on a window while its layers stand aside for a ringing call.
const char *const kAsideProperty = "tvCallModalsAside";
} // namespace

CallModal::CallModal(QWidget *host, Placement placement)
    : QWidget(host->window()), m_placement(placement), m_card(new QFrame(this))
{
    setObjectName(QStringLiteral("CallModal"));
    // Without this, a press the layer leaves unhandled would travel on to the window it covers.
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    m_card->setObjectName(QStringLiteral("callModalCard"));
    m_card->setProperty("tvRole", QStringLiteral("card"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    parentWidget()->installEventFilter(this);
    m_card->installEventFilter(this);
    // Remembers the last focused widget inside this layer, so takeKeyboard() can return to it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && isAncestorOf(now)) {
            m_focusBack = now;
        }
    });
    hide();
}

CallModal::~CallModal()
{
    // Covers a layer deleted without finish(), for example along with its window: listeners still
    // get finished(), and m_closed is already true when they run.
    if (!m_closed) {
        m_closed = true;
        Q_EMIT finished();
    }
}

void CallModal::open()
{
    place();
    raise();
    if (parentWidget()->property(kAsideProperty).toBool()) {
        m_aside = true;
        return;
    }
    show();
    setFocus();
    repaintLayersIn(parentWidget());
}

void CallModal::finish()
{
    if (m_closed) {
        return;
    }
    // Set before openIn() is called, which skips closed layers, so the list below holds only the
    // others. It also makes a second finish() from a listener return at once.
    m_closed = true;
    // A layer left open beneath takes the keyboard back where it had it, not where hiding this one moves it.
    const QList<CallModal *> beneath = openIn(parentWidget());
    const QPointer<CallModal> below = beneath.isEmpty() || beneath.constLast()->m_aside ? nullptr : beneath.constLast();
    // Copied before hide(), because the focus change that hiding causes can make the lower layer's
    // focusChanged handler overwrite m_focusBack.
    const QPointer<QWidget> keys = below ? below->m_focusBack : nullptr;
    hide();
    if (below) {
        below->m_focusBack = keys;
        below->takeKeyboard();
    }
    // Listeners run while the object still exists, since deleteLater() waits for the event loop.
    // They must not delete the layer directly, as the lines below still use it.
    Q_EMIT finished();
    deleteLater();
    repaintLayersIn(parentWidget());
}

// Only the lowest visible layer paints the barrier. One coat of alpha 138 lets about 46% of the
// window's light through; two would leave about 21%.
bool CallModal::dimsWindow() const
{
    for (CallModal *modal : openIn(parentWidget())) {
        if (modal == this) {
            return true;
        }
        if (modal->isVisible()) {
            return false;
        }
    }
    return true;
}

void CallModal::repaintLayersIn(QWidget *window)
{
    for (CallModal *modal : openIn(window)) {
        modal->update();
    }
}

// Handles a request by the user to close, and returns whether the layer closed. m_keepWhile can
// refuse it, in which case the keyboard goes back to the card; a direct finish() asks neither
// condition.
bool CallModal::dismissNow()
{
    if (!m_dismissible) {
        return false;
    }
    if (m_keepWhile && m_keepWhile()) {
        takeKeyboard();
        return false;
    }
    finish();
    return true;
}

void CallModal::takeKeyboard()
{
    // Falls back to the layer itself when the remembered widget is gone, hidden or moved
    // elsewhere, so Escape still reaches keyPressEvent.
    QWidget *keys = m_focusBack && m_focusBack->isVisible() && isAncestorOf(m_focusBack) ? m_focusBack.data() : this;
    keys->setFocus(Qt::OtherFocusReason);
}

namespace {

// Resumes when the modal finishes, or when it is destroyed unfinished because its window went first (a
// sign-out, closing the application): the wait must end either way. After a destruction the resumption is
// queued, never inside it, and it is dropped with the frame.
class CallModalEnd
{
public:
    explicit CallModalEnd(CallModal *modal) : m_modal(modal) { }

    bool await_ready() const noexcept { return !m_modal || m_modal->isClosed(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // Both connections hang on this object, which the awaiter owns, so destroying the
        // suspended coroutine also disconnects them.
        m_context = std::make_unique<QObject>();
        QObject *context = m_context.get();
        // A closed layer emits finished and later destroyed; the flag lets just one of them resume
        // the handle, as a second resume would be undefined behaviour.
        const auto ended = std::make_shared<bool>(false);
        QObject::connect(m_modal, &CallModal::finished, context, [handle, ended] {
            if (!*ended) {
                *ended = true;
                handle.resume();
            }
        });
        QObject::connect(m_modal, &QObject::destroyed, context, [context, handle, ended] {
            if (!*ended) {
                *ended = true;
                QMetaObject::invokeMethod(context, [handle] { handle.resume(); }, Qt::QueuedConnection);
            }
        });
    }
    void await_resume() const noexcept { }

private:
    QPointer<CallModal> m_modal;
    std::unique_ptr<QObject> m_context;
};

} // namespace

QCoro::Task<> CallModal::closed(QPointer<CallModal> modal)
{
    if (!modal || modal->isClosed()) {
        co_return;
    }
    co_await CallModalEnd(modal.data());
}

QList<CallModal *> CallModal::openIn(QWidget *window)
{
    QList<CallModal *> open;
    // raise() moves a widget to the end of its parent's child list, so the result runs from the
    // lowest layer to the topmost.
    for (CallModal *modal : window->window()->findChildren<CallModal *>(Qt::FindDirectChildrenOnly)) {
        if (!modal->isClosed()) {
            open.append(modal);
        }
    }
    return open;
}

void CallModal::stepAsideIn(QWidget *window)
{
    QWidget *top = window->window();
    top->setProperty(kAsideProperty, true);
    for (CallModal *modal : openIn(top)) {
        if (modal->m_aside) {
            continue;
        }
        modal->m_aside = true;
        modal->hide();
    }
}

bool CallModal::comeBackIn(QWidget *window)
{
    QWidget *top = window->window();
    // An invalid QVariant removes the dynamic property, so layers opened from now on show at once.
    top->setProperty(kAsideProperty, QVariant());
    CallModal *topmost = nullptr;
    for (CallModal *modal : openIn(top)) {
        if (modal->m_aside) {
            modal->m_aside = false;
            modal->show();
            // Ends up as the last layer shown, which is the topmost and the one to get the
            // keyboard.
            topmost = modal;
        }
    }
    if (!topmost) {
        return false;
    }
    topmost->takeKeyboard();
    return true;
}

void CallModal::paintEvent(QPaintEvent *)
{
    if (!dimsWindow()) {
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), kBarrier);
}

void CallModal::mousePressEvent(QMouseEvent *event)
{
    // Presses that the card's content ignores also arrive here, so the position decides whether
    // the click fell outside.
    if (!m_card->geometry().contains(event->position().toPoint())) {
        dismissNow();
    }
}

void CallModal::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        dismissNow();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool CallModal::eventFilter(QObject *watched, QEvent *event)
{
    // The window was resized, or the card's content changed its size.
    if ((watched == parentWidget() && event->type() == QEvent::Resize)
        || (watched == m_card && event->type() == QEvent::LayoutRequest && isVisible())) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void CallModal::place()
{
    const QRect area = parentWidget()->rect();
    setGeometry(area);
    const QSize hint = m_card->sizeHint();
    const int width = qMin(m_cardWidth, area.width() - 2 * margin);
    // heightForWidth() gives -1 when the content's height does not depend on its width, and qMax
    // then keeps the size hint.
    const int wantedHeight = qMax(hint.height(), m_card->heightForWidth(width));
    switch (m_placement) {
    case Placement::center: {
        const int height = qMin(wantedHeight, area.height() - 2 * margin);
        m_card->setGeometry((area.width() - width) / 2, (area.height() - height) / 2, width, height);
        break;
    }
    case Placement::bottomRight: {
        const int bottom = area.height() - margin - callBarClearance;
        // Capping the height at bottom - margin keeps the card's top edge at least one margin
        // below the window's top.
        const int height = qMin(wantedHeight, bottom - margin);
        m_card->setGeometry(area.width() - margin - width, bottom - height, width, height);
        break;
    }
    case Placement::bottomSheet: {
        const int most = int(area.height() * sheetHeightFactor);
        const int height = m_fillSheet ? most : qMin(wantedHeight, most);
        // Leaves out the side margins used above, so in a window narrower than m_cardWidth the
        // sheet spans the full width.
        const int sheetWidth = qMin(m_cardWidth, area.width());
        m_card->setGeometry((area.width() - sheetWidth) / 2, area.height() - height, sheetWidth, height);
        break;
    }
    }
}

} // namespace tervanis
