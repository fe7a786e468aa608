/*
 * Binds the Ctrl keys of a screen to call and navigation actions and shows a popup that lists
 * them. A key press first reaches the focused widget as a ShortcutOverride; an application-wide
 * filter withholds it from fields inside the screen, so that Qt goes on to the matching QShortcut,
 * whose action calls the call controller, sets providers or toggles the help. The popup is a
 * window of its own, outside those bindings, and handles its closing keys itself. A file-level
 * pointer to the open popup makes the toggle work.
 */
#include "features/shell/widgets/app_shortcuts.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/providers/shell_selections.h"
#include "kit/async/fire_and_forget.h"
#include "services/telephony/call_controller.h"
#include "shared/plain_label.h"
#include "shared/state_views.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int helpWidth = 440;

// The dialog deletes itself after closing, and QPointer then turns null by itself, so no close
// path has to reset it.
QPointer<ShortcutsHelpDialog> s_openHelp;

// The object name lets the style rule match the cap alone. The colours are written into the style
// sheet as they are now; a later opening of the help builds new caps and reads them again.
QLabel *keyCap(const QString &text, QWidget *parent)
{
    auto *cap = plainLabel(text, parent);
    cap->setObjectName(QStringLiteral("kbd"));
    cap->setAlignment(Qt::AlignCenter);
    cap->setMinimumWidth(26);
    QFont font = cap->font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    cap->setFont(font);
    cap->setStyleSheet(QStringLiteral("QLabel#kbd { background: %1; color: %2; border: 1px solid %3; "
                                      "border-bottom-width: 2px; border-radius: 5px; padding: 2px 6px; }")
            .arg(AppColors::surfaceSunken().name(), AppColors::text().name(), AppColors::borderStrong().name()));
    return cap;
}

// Ctrl alone with one of the screen's keys: text fields claim Ctrl+D, Ctrl+H and Ctrl+K for their own editing on
// this desktop, which would leave the call keys dead while a search field or the composer has the focus.
bool isScreenKey(const QKeyEvent *event)
{
    // The keypad flag is dropped so that Ctrl with the keypad's slash counts too. Ctrl+Shift+M
    // leaves two modifiers and is refused.
    const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
    if (held != Qt::ControlModifier) {
        return false;
    }
    // Keep these in step with the keys bound in the AppShortcuts constructor: a key bound there
    // but missing here can be taken by a focused text field.
    switch (event->key()) {
    case Qt::Key_M:
    case Qt::Key_H:
    case Qt::Key_D:
    case Qt::Key_K:
    case Qt::Key_Slash:
        return true;
    default:
        return false;
    }
}

// Shift is not in the mask, so Ctrl+Shift+/ matches as well, which helps on layouts that type the
// slash with Shift. Ctrl+Alt+/ does not match.
bool isHelpToggle(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Slash
        && (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == Qt::ControlModifier;
}

} // namespace

// The screen is the parent and so ends this object's life. The container is not owned and is used
// at each key press, so it must be non-null and outlive this object.
AppShortcuts::AppShortcuts(QWidget *screen, kit::ProviderContainer *container)
    : QObject(screen), m_screen(screen), m_container(container)
{
    // The controller ignores these without a current call.
    bind(Qt::CTRL | Qt::Key_M,
        [this] { kit::fireAndForget(m_container->notifier(callControllerProvider).toggleMute()); });
    bind(Qt::CTRL | Qt::Key_H,
        [this] { kit::fireAndForget(m_container->notifier(callControllerProvider).toggleHold()); });
    bind(Qt::CTRL | Qt::Key_D, [this] { kit::fireAndForget(m_container->notifier(callControllerProvider).hangup()); });
    // Clearing the drill-in along with the switch brings up the section's list instead of a detail
    // view left open.
    bind(Qt::CTRL | Qt::Key_K, [this] {
        m_container->set(navSectionProvider, NavSection::contactCenter);
        m_container->set(drillInProvider, false);
    });
    bind(Qt::CTRL | Qt::Key_Slash, [this] { showShortcutsHelp(m_screen); });
    // On the application rather than on single fields, so that widgets added to the screen later
    // are covered too. Qt removes the filter when this object is destroyed.
    qApp->installEventFilter(this);
}

// Runs for events of the whole application, hence the cheap type test first. The cast gives null
// for objects that are not widgets.
bool AppShortcuts::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride) {
        return false;
    }
    auto *widget = qobject_cast<QWidget *>(watched);
    // Only inside the screen's own window: a dialog's fields keep every key.
    if (!widget || !m_screen->isAncestorOf(widget) || !isScreenKey(static_cast<QKeyEvent *>(event))) {
        return false;
    }
    // Not claimed by the field: the key goes on to the screen's binding.
    event->ignore();
    // Returning true keeps the event from the field. Had the field accepted it, Qt would deliver
    // an ordinary key press and the QShortcut would not fire.
    return true;
}

// The context limits the key to times when the focus is in the screen or its children. The screen
// owns the shortcut, while this object is the connection's context, so an action that captures
// this cannot run after its destruction.
QShortcut *AppShortcuts::bind(QKeyCombination key, std::function<void()> action)
{
    auto *shortcut = new QShortcut(QKeySequence(key), m_screen);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    shortcut->setAutoRepeat(true);
    connect(shortcut, &QShortcut::activated, this, std::move(action));
    m_shortcuts << shortcut;
    return shortcut;
}

ShortcutsHelpDialog::ShortcutsHelpDialog(QWidget *over) : QFrame(over, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("ShortcutsHelpDialog"));
    // Each way of closing also deletes the dialog, so callers should not keep a plain pointer to
    // it.
    setAttribute(Qt::WA_DeleteOnClose);
    const AppLocalizations &l10n = AppLocalizations::current();
    setAccessibleName(l10n.shortcutsTitle());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    auto *icon = new QLabel(AppIcons::glyph(AppIcons::keyboard), this);
    icon->setFont(AppIcons::font(22));
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::brand().name()));
    header->addWidget(icon);
    auto *title = new QLabel(l10n.shortcutsTitle(), this);
    title->setObjectName(QStringLiteral("helpTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(16);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    header->addWidget(title, 1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("helpClose"));
    close->setProperty("tvRole", QStringLiteral("windowButton"));
    close->setFont(AppIcons::font(18));
    close->setText(AppIcons::glyph(AppIcons::close));
    setControlText(close, l10n.shortcutsClose());
    // The button takes no focus, which leaves it with the dialog and its keyPressEvent.
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QToolButton::clicked, this, &QWidget::close);
    header->addWidget(close);
    column->addLayout(header);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("helpBody"));
    auto *groups = new QVBoxLayout(body);
    groups->setContentsMargins(0, 0, 0, 0);
    groups->setSpacing(6);
    const QString ctrl = QStringLiteral("Ctrl");
    // An empty group keeps the row under the heading above it: hold and hang up follow mute in the
    // call group. The table is for display alone, so a changed binding must be changed here as
    // well.
    const struct
    {
        QString group;
        QStringList keys;
        QString text;
    } entries[] = {
        {l10n.shortcutsGroupCall(), {ctrl, QStringLiteral("M")}, l10n.shortcutsMute()},
        {{}, {ctrl, QStringLiteral("H")}, l10n.shortcutsHold()},
        {{}, {ctrl, QStringLiteral("D")}, l10n.shortcutsHangUp()},
        {l10n.shortcutsGroupNavigation(), {ctrl, QStringLiteral("K")}, l10n.shortcutsConversations()},
        {{}, {ctrl, QStringLiteral("/")}, l10n.shortcutsShowHelp()},
        {l10n.shortcutsGroupMessaging(), {QStringLiteral("Enter")}, l10n.shortcutsSend()},
        {{}, {QStringLiteral("Shift"), QStringLiteral("Enter")}, l10n.shortcutsNewLine()},
        {{}, {QStringLiteral("/")}, l10n.shortcutsQuickReplies()},
    };
    for (const auto &entry : entries) {
        if (!entry.group.isEmpty()) {
            // The first heading finds the layout empty and gets no gap above it.
            if (groups->count() > 0) {
                groups->addSpacing(8);
            }
            groups->addWidget(new GroupLabel(entry.group, body));
        }
        auto *row = new QHBoxLayout;
        row->setSpacing(4);
        auto *text = plainLabel(entry.text, body);
        row->addWidget(text, 1);
        for (const QString &key : entry.keys) {
            row->addWidget(keyCap(key, body));
        }
        groups->addLayout(row);
        // A text "Mute" with the keys Ctrl and M is recorded as "Mute: Ctrl+M".
        m_rows << entry.text + QStringLiteral(": ") + entry.keys.join(QLatin1Char('+'));
    }
    groups->addStretch(1);
    scroll->setWidget(body);
    // The viewport and the body are made transparent so that the card painted in paintEvent shows
    // through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    column->addWidget(scroll, 1);

    auto *footer = new QLabel(l10n.shortcutsFooter(), this);
    footer->setObjectName(QStringLiteral("helpFooter"));
    footer->setProperty("tvRole", QStringLiteral("faint"));
    footer->setAlignment(Qt::AlignCenter);
    column->addWidget(footer);

    // The height follows the rows, so the body is laid out before its hint is read: a hint of 320
    // gives a dialog of 440 by 470.
    body->adjustSize();
    resize(helpWidth, body->sizeHint().height() + 150);
}

QStringList ShortcutsHelpDialog::rows() const
{
    return m_rows;
}

void ShortcutsHelpDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape || isHelpToggle(event)) {
        close();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void ShortcutsHelpDialog::paintEvent(QPaintEvent *)
{
    // A popup window has no compositor to round its corners against: a plain card with a hairline.
    QPainter p(this);
    p.fillRect(rect(), AppColors::surface());
    // A one-pixel outline reaches one pixel beyond the rectangle's size, so at a width of 440 the
    // rectangle is 439 wide and its right edge falls on the last column, 439.
    p.setPen(AppColors::borderStrong());
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Returns the new dialog, or null when the call closed an open one. Without a context the dialog
// still opens, but is neither capped in height nor centred.
ShortcutsHelpDialog *showShortcutsHelp(QWidget *context)
{
    if (s_openHelp) {
        s_openHelp->close();
        return nullptr;
    }
    QWidget *window = context ? context->window() : nullptr;
    // Without a parent: keys pressed in it must not count as pressed inside the shell.
    auto *dialog = new ShortcutsHelpDialog(nullptr);
    if (window) {
        // Stands in for the missing parent: the help closes when the window it belongs to is
        // destroyed.
        QObject::connect(window, &QObject::destroyed, dialog, &QWidget::close);
        // A window 600 high caps the dialog at 520 and the rows scroll; one 350 high would give
        // 270, which is raised to 300.
        dialog->resize(dialog->width(), std::min(dialog->height(), std::max(300, window->height() - 80)));
    }
    s_openHelp = dialog;
    if (window) {
        const QRect frame = window->geometry();
        // Uses the final size, so it must come after the height cap. Both windows are top-level,
        // so their positions are in screen coordinates.
        dialog->move(frame.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
    }
    dialog->show();
    dialog->setFocus();
    return dialog;
}

ShortcutsHelpDialog *openShortcutsHelp()
{
    return s_openHelp.data();
}

} // namespace tervanis
