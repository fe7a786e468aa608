/*
 * Shows the key combination of each call action and lets the user record another. The edit button
 * starts capture(), which opens ShortcutCaptureDialog, stores the result through
 * ShortcutsController and then asks PlatformService to register it; a message tells how that
 * ended. The caps are not redrawn by capture() itself: refresh() watches shortcutsProvider and
 * follows the stored map. capture() is suspended while the dialog or the desktop takes its time,
 * so it has to check after each wait that the view still exists.
 */
#include "features/settings/shortcuts_settings.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "features/settings/settings_widgets.h"
#include "kit/async/fire_and_forget.h"
#include "services/platform/platform_service.h"
#include "shared/dialog_result.h"
#include "shared/plain_label.h"
#include "shared/state_views.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

// Both the constructor and refresh() walk this array, so its order is the order of the rows and
// each action refresh() looks up has a cap layout. An action added here also needs its text in
// shortcutActionText().
constexpr AppShortcutAction kHotkeyActions[] = {
    AppShortcutAction::answer, AppShortcutAction::hangup, AppShortcutAction::mute};
constexpr quint32 kKeyboardPage = 0x70000;

QLabel *hotkeyCap(const QString &text, QWidget *parent)
{
    auto *cap = plainLabel(text, parent);
    cap->setObjectName(QStringLiteral("keyCap"));
    cap->setFont(themeFont(12, 600));
    cap->setAlignment(Qt::AlignCenter);
    cap->setMinimumWidth(26);
    // The colours are fixed when the cap is built. A change of colour mode reaches them because
    // SettingsDetail builds the whole tab again.
    cap->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %1; border-radius: 6px;"
                                      " padding: 2px 7px; }")
                           .arg(AppColors::brand().name(), AppColors::brandSoft().name()));
    return cap;
}

} // namespace

// Maps a Qt key to a USB HID usage with the keyboard page in the upper 16 bits. Key_C is two past
// Key_A, so 0x04 + 2 = 0x06 and the result is 0x70006. A key outside the ranges and the table
// gives 0, without the page bits, so callers can tell it from a real usage.
quint32 hidUsageForQtKey(int qtKey)
{
    quint32 usage = 0;
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        usage = 0x04 + (qtKey - Qt::Key_A);
    } else if (qtKey >= Qt::Key_1 && qtKey <= Qt::Key_9) {
        // The digits run from 1 to 9 here, ending at 0x26; zero follows nine in the HID order and
        // so has its own case below, 0x27.
        usage = 0x1e + (qtKey - Qt::Key_1);
    } else if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) {
        usage = 0x3a + (qtKey - Qt::Key_F1);
    } else if (qtKey >= Qt::Key_F13 && qtKey <= Qt::Key_F24) {
        // F13 needs its own base: F12 ends at 0x45, and the usages right after it belong to Print
        // and its neighbours.
        usage = 0x68 + (qtKey - Qt::Key_F13);
    } else {
        switch (qtKey) {
        case Qt::Key_0: usage = 0x27; break;
        case Qt::Key_Return: usage = 0x28; break;
        // Qt reports the main key as Key_Return and the keypad one as Key_Enter; they are
        // different physical keys and keep different usages.
        case Qt::Key_Enter: usage = 0x58; break;
        case Qt::Key_Escape: usage = 0x29; break;
        case Qt::Key_Backspace: usage = 0x2a; break;
        // Shift+Tab arrives as Key_Backtab, yet it is the same physical key as Tab.
        case Qt::Key_Tab: case Qt::Key_Backtab: usage = 0x2b; break;
        case Qt::Key_Space: usage = 0x2c; break;
        case Qt::Key_Minus: usage = 0x2d; break;
        case Qt::Key_Equal: usage = 0x2e; break;
        case Qt::Key_BracketLeft: usage = 0x2f; break;
        case Qt::Key_BracketRight: usage = 0x30; break;
        case Qt::Key_Backslash: usage = 0x31; break;
        case Qt::Key_Semicolon: usage = 0x33; break;
        case Qt::Key_Apostrophe: usage = 0x34; break;
        case Qt::Key_QuoteLeft: usage = 0x35; break;
        case Qt::Key_Comma: usage = 0x36; break;
        case Qt::Key_Period: usage = 0x37; break;
        case Qt::Key_Slash: usage = 0x38; break;
        case Qt::Key_Print: usage = 0x46; break;
        case Qt::Key_ScrollLock: usage = 0x47; break;
        case Qt::Key_Pause: usage = 0x48; break;
        case Qt::Key_Insert: usage = 0x49; break;
        case Qt::Key_Home: usage = 0x4a; break;
        case Qt::Key_PageUp: usage = 0x4b; break;
        case Qt::Key_Delete: usage = 0x4c; break;
        case Qt::Key_End: usage = 0x4d; break;
        case Qt::Key_PageDown: usage = 0x4e; break;
        case Qt::Key_Right: usage = 0x4f; break;
        case Qt::Key_Left: usage = 0x50; break;
        case Qt::Key_Down: usage = 0x51; break;
        case Qt::Key_Up: usage = 0x52; break;
        default: break;
        }
    }
    return usage == 0 ? 0 : (kKeyboardPage | usage);
}

// Tells keys that are just held from keys that complete a combination. onKey() uses it to keep
// waiting while the user presses Ctrl or Shift on the way to the real key.
bool isModifierKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

QString shortcutActionText(AppShortcutAction action)
{
    const AppLocalizations &t = AppLocalizations::current();
    switch (action) {
    case AppShortcutAction::answer:
        return t.hotkeyAnswer();
    case AppShortcutAction::hangup:
        return t.hotkeyHangup();
    case AppShortcutAction::mute:
        return t.hotkeyMute();
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new action lacks its text.
    return {};
}

ShortcutCaptureDialog::ShortcutCaptureDialog(const QString &actionText, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("shortcutCaptureDialog"));
    const AppLocalizations &t = AppLocalizations::current();
    setWindowTitle(t.hotkeyDialogTitle(actionText));
    setModal(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto *title = plainLabel(t.hotkeyDialogTitle(actionText), this);
    title->setFont(themeFont(17, 600));
    column->addWidget(title);

    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("captureArea"));
    // The area holds the keyboard focus for the life of the dialog. Both buttons refuse focus, so
    // a click on them does not take the keys away from the capture.
    m_area->setFocusPolicy(Qt::StrongFocus);
    auto *area = new QVBoxLayout(m_area);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(10);
    area->addWidget(settingsText(t.hotkeyPress(), false, m_area));
    m_combo = plainLabel({}, m_area);
    m_combo->setObjectName(QStringLiteral("captureCombo"));
    m_combo->setAlignment(Qt::AlignCenter);
    m_combo->setFont(themeFont(18, 600));
    m_combo->setMinimumHeight(52);
    m_combo->setProperty("tvRole", QStringLiteral("card"));
    m_combo->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 10px; }")
                               .arg(AppColors::surfaceSunken().name(), AppColors::border().name()));
    area->addWidget(m_combo);
    m_hint = settingsText(t.hotkeyNeedsModifier(), false, m_area);
    m_hint->setObjectName(QStringLiteral("captureHint"));
    m_hint->setProperty("tvRole", QStringLiteral("danger"));
    area->addWidget(m_hint);
    column->addWidget(m_area);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(t.hotkeyCancel(), this);
    cancel->setObjectName(QStringLiteral("captureCancel"));
    cancel->setProperty("tvRole", QStringLiteral("textButton"));
    cancel->setFocusPolicy(Qt::NoFocus);
    m_save = new QPushButton(t.hotkeySave(), this);
    m_save->setObjectName(QStringLiteral("captureSave"));
    m_save->setProperty("tvRole", QStringLiteral("primary"));
    m_save->setFocusPolicy(Qt::NoFocus);
    // QDialog makes its push buttons auto-default, and Enter would then press one of them. Turning
    // it off leaves Enter to the capture.
    m_save->setAutoDefault(false);
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] {
        // Repeats the condition that enables the button, so the dialog is not accepted without a
        // binding for capture() to read.
        if (m_captured) {
            accept();
        }
    });
    // Every key of the dialog reaches the capture first, Esc, Enter and Tab included.
    m_area->installEventFilter(this);
    // The filter sits on the dialog as well as on the area, so keys sent to the dialog itself are
    // caught before QDialog acts on Esc or Enter.
    installEventFilter(this);
    showCapture();
    m_area->setFocus();
}

// Qt first sends ShortcutOverride to ask whether the focused widget wants the key. Accepting it
// makes Qt deliver a normal KeyPress instead of triggering a shortcut, and that second event is
// the one onKey() records. Both event types carry a QKeyEvent, which is what makes the cast valid.
bool ShortcutCaptureDialog::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_area || watched == this)
        && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (event->type() == QEvent::ShortcutOverride) {
            // Claim the key so no shortcut of the window takes it.
            event->accept();
            return true;
        }
        return onKey(key);
    }
    if (watched == m_area && event->type() == QEvent::KeyRelease) {
        return false;
    }
    return QDialog::eventFilter(watched, event);
}

// Turns one key press into a binding. For Ctrl+Shift+K, the presses of Ctrl and Shift are
// swallowed without effect; then K arrives with both held, giving the modifiers "control" and
// "shift", the usage 0x7000e and the label "K". Returning true stops the event at the filter.
bool ShortcutCaptureDialog::onKey(QKeyEvent *event)
{
    if (event->isAutoRepeat()) {
        return false;
    }
    const int key = event->key();
    if (isModifierKey(key)) {
        return true;
    }
    const Qt::KeyboardModifiers held = event->modifiers();
    // The names are added in this fixed order, not in the order of pressing, so Shift then Ctrl
    // gives the same list as Ctrl then Shift. Other flags, such as the keypad one, do not count as
    // a modifier.
    QStringList modifiers;
    if (held & Qt::ControlModifier) {
        modifiers << QStringLiteral("control");
    }
    if (held & Qt::AltModifier) {
        modifiers << QStringLiteral("alt");
    }
    if (held & Qt::ShiftModifier) {
        modifiers << QStringLiteral("shift");
    }
    if (held & Qt::MetaModifier) {
        modifiers << QStringLiteral("meta");
    }
    // Backtab is labelled as Tab, in step with hidUsageForQtKey(), since Shift is already listed
    // among the modifiers.
    QString label = key == Qt::Key_Backtab ? QKeySequence(Qt::Key_Tab).toString(QKeySequence::NativeText)
                                           : QKeySequence(key).toString(QKeySequence::NativeText);
    if (label.isEmpty() || key == 0 || key == Qt::Key_unknown) {
        label = QStringLiteral("?");
    }
    label = label.toUpper();
    // A key without a modifier also drops the earlier capture. After Ctrl+K, a plain F5 brings
    // back the dash and the hint and disables Save, so what Save would store is what the dialog
    // shows. Esc pressed alone is treated in the same way and does not close the dialog.
    m_needsModifier = modifiers.isEmpty();
    if (m_needsModifier) {
        m_captured.reset();
    } else {
        m_captured = ShortcutBinding(hidUsageForQtKey(key), modifiers, label);
    }
    showCapture();
    return true;
}

// Derives the text, the hint and the Save button from m_captured and m_needsModifier, so it has to
// run after a change to either.
void ShortcutCaptureDialog::showCapture()
{
    m_combo->setText(m_captured ? m_captured->chips().join(QStringLiteral(" + ")) : QStringLiteral("—"));
    m_hint->setVisible(m_needsModifier);
    m_save->setEnabled(m_captured.has_value());
}

ShortcutsSettings::ShortcutsSettings(QWidget *parent) : QWidget(parent), kit::Consumer(this)
{
    setObjectName(QStringLiteral("ShortcutsSettings"));
    const AppLocalizations &t = AppLocalizations::current();
    const SettingsPage page = makeSettingsPage(this);
    // The widgets are created with the page's holder as parent, the widget whose layout they join.
    QWidget *holder = page.column->parentWidget();
    page.column->addWidget(new Eyebrow(t.hotkeyTitle(), holder));
    page.column->addWidget(settingsText(t.hotkeyIntro(), true, holder));
    m_unsupported = settingsText(t.hotkeyUnsupported(), false, holder);
    m_unsupported->setObjectName(QStringLiteral("shortcutsUnsupported"));
    m_unsupported->setProperty("tvRole", QStringLiteral("danger"));
    // Stays hidden until refresh() has asked the platform service.
    m_unsupported->hide();
    page.column->addWidget(m_unsupported);
    for (const AppShortcutAction action : kHotkeyActions) {
        auto *row = new QFrame(holder);
        row->setProperty("tvRole", QStringLiteral("tile"));
        row->setObjectName(QStringLiteral("shortcutRow-") + shortcutActionName(action));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(14, 8, 8, 8);
        line->setSpacing(8);
        auto *text = plainLabel(shortcutActionText(action), row);
        text->setFont(AppTheme::labelLarge().font());
        line->addWidget(text, 1);
        auto *caps = new QHBoxLayout;
        caps->setSpacing(4);
        line->addLayout(caps);
        auto *edit = new QPushButton(AppIcons::icon(0xe3c9, AppColors::textMuted(), 18), QString(), row);
        edit->setObjectName(QStringLiteral("shortcutEdit-") + shortcutActionName(action));
        edit->setToolTip(t.hotkeyChange());
        edit->setProperty("tvRole", QStringLiteral("textButton"));
        connect(edit, &QPushButton::clicked, this, [this, action] { kit::fireAndForget(capture(action)); });
        line->addWidget(edit);
        page.column->addWidget(row);
        // refresh() finds the layout to refill through this map, so the rows have to be entered
        // before startWatching() below.
        m_capRows.insert(action, caps);
        m_edit.insert(action, edit);
    }
    m_reset = new QPushButton(AppIcons::icon(0xf053, AppColors::brand(), 18), t.hotkeyRestore(), holder);
    m_reset->setObjectName(QStringLiteral("shortcutReset"));
    m_reset->setProperty("tvRole", QStringLiteral("textButton"));
    connect(m_reset, &QPushButton::clicked, this, [this] { kit::fireAndForget(resetToDefaults()); });
    page.column->addWidget(m_reset, 0, Qt::AlignLeft);
    page.column->addStretch(1);
    startWatching();
}

// Answers from what refresh() last drew, not from the stored map; an action not drawn yet gives an
// empty list.
QStringList ShortcutsSettings::caps(AppShortcutAction action) const
{
    return m_shownCaps.value(action);
}

void ShortcutsSettings::refresh(kit::WidgetRef &ref)
{
    const PlatformService *service = nullptr;
    try {
        service = ref.read(platformServiceProvider);
    } catch (const std::exception &) {
        // A view shown without the desktop service (a picture of the tab) has nothing to say about it.
    }
    // Without a service the notice stays hidden, as nothing is known about the desktop's support.
    m_unsupported->setVisible(service && !service->globalShortcutsSupported());
    const ShortcutMap map = ref.watch(shortcutsProvider);
    for (const AppShortcutAction action : kHotkeyActions) {
        const QStringList chips = map.contains(action) ? map.value(action).chips() : QStringList();
        // Skips rows whose chips are unchanged. The contains() test matters for an action without
        // a binding: value() would give an empty list for it before it was ever recorded.
        if (m_shownCaps.contains(action) && m_shownCaps.value(action) == chips) {
            continue;
        }
        m_shownCaps.insert(action, chips);
        QHBoxLayout *row = m_capRows.value(action);
        // takeAt() hands over the layout item, but deleting the item does not delete its widget,
        // so both are deleted here. Otherwise the old caps would stay visible in the row, outside
        // its layout.
        while (QLayoutItem *item = row->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        // A plus goes before each chip but the first, so three chips give five widgets.
        for (qsizetype i = 0; i < chips.size(); ++i) {
            if (i > 0) {
                auto *plus = new QLabel(QStringLiteral("+"), row->parentWidget());
                plus->setProperty("tvRole", QStringLiteral("faint"));
                row->addWidget(plus);
            }
            row->addWidget(hotkeyCap(chips[i], row->parentWidget()));
        }
    }
}

QCoro::Task<> ShortcutsSettings::capture(AppShortcutAction action)
{
    // The view can be deleted while this coroutine waits, for example when SettingsDetail builds
    // the tab again. The guarded pointer and the weak container are taken before the first wait,
    // while this is still known to be valid, and are what the code after it may rely on.
    QPointer<ShortcutsSettings> self(this);
    const kit::WeakContainer container(widgetRef().container());
    const QString text = shortcutActionText(action);
    // The window is the parent, not this view, so the dialog survives a rebuild of the tab. It can
    // still go with the window, hence the guarded pointer.
    QPointer<ShortcutCaptureDialog> dialog = new ShortcutCaptureDialog(text, window());
    dialog->open();
    const int result = co_await DialogResult(dialog.data());
    // The binding is copied out before deleteLater(), and only from an accepted dialog that still
    // exists. Cancelling leaves it empty, and the coroutine ends below without a message.
    const std::optional<ShortcutBinding> binding
        = (result == QDialog::Accepted && dialog) ? dialog->captured() : std::nullopt;
    if (dialog) {
        dialog->deleteLater();
    }
    kit::ProviderContainer *live = container.get();
    if (!binding || !live) {
        co_return;
    }
    ShortcutsController &controller = live->notifier(shortcutsProvider);
    // Storing needs the container but not the view, so it comes before the check of self: a
    // combination the user has saved is kept even if the tab was rebuilt meanwhile. An empty
    // result means that the binding was taken.
    const std::optional<AppShortcutAction> conflict = controller.assign(action, *binding);
    if (!self) {
        co_return;
    }
    const AppLocalizations &t = AppLocalizations::current();
    // The combination belongs to another action, so the message names that one and nothing is sent
    // to the desktop.
    if (conflict && *conflict != action) {
        showSettingsMessage(this, t.hotkeyInUse(shortcutActionText(*conflict)));
        co_return;
    }
    if (conflict) {
        co_return; // not a usable binding; the dialog never answers one
    }
    PlatformService *service = live->read(platformServiceProvider);
    // The whole map is applied, not just the changed binding, and the returned set holds the
    // actions refused at once. Without a service the action counts as refused, so the user does
    // not get the success message.
    QSet<AppShortcutAction> refused = service ? service->applyShortcuts(controller.state()) : QSet {action};
    // The desktop's own answer: its portal binds later, possibly after asking the user, and may refuse then.
    if (service && !refused.contains(action)) {
        const std::optional<QSet<AppShortcutAction>> answer = co_await service->shortcutsAnswer();
        // The wait for the desktop gives the view another chance to disappear, so self is checked
        // again before this is used for a message.
        if (!self) {
            co_return;
        }
        // No answer is kept apart from a refusal: an empty optional means the outcome is unknown,
        // whereas an empty set means that nothing was refused.
        if (!answer) {
            showSettingsMessage(this, t.hotkeyNoAnswer());
            co_return;
        }
        // Joins the immediate and the later refusals. If the first set is empty and the desktop
        // then answers with mute, changing mute ends in the refusal message. Refusals of other
        // actions are not reported here.
        refused.unite(*answer);
    }
    if (!self) {
        co_return;
    }
    if (refused.contains(action)) {
        // Where the desktop has no global hotkeys at all, no other application is to blame.
        showSettingsMessage(
            this, service && !service->globalShortcutsSupported() ? t.hotkeyUnsupported() : t.hotkeyRefused());
        co_return;
    }
    showSettingsMessage(this, t.hotkeyUpdated());
}

// Runs through without a co_await, so the raw container pointer and the controller reference hold
// until the end. A wait added here would call for the guards that capture() uses. The defaults are
// stored first, because applyShortcuts() is given the controller's new state; the caps follow
// through refresh().
QCoro::Task<> ShortcutsSettings::resetToDefaults()
{
    kit::ProviderContainer *container = &widgetRef().container();
    ShortcutsController &controller = container->notifier(shortcutsProvider);
    controller.resetToDefaults();
    if (PlatformService *service = container->read(platformServiceProvider)) {
        service->applyShortcuts(controller.state());
    }
    // With no co_await in the body, this statement is what makes the function a coroutine and lets
    // it return a task for fireAndForget().
    co_return;
}

} // namespace tervanis
