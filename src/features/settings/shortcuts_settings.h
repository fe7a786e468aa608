#pragma once

#include "core/shortcuts/shortcut_binding.h"
#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QMap>
#include <QWidget>

#include <optional>

class QKeyEvent;
class QLabel;
class QPushButton;
class QHBoxLayout;

namespace tervanis {

// The USB HID usage of the key of a key event (keyboard page), or 0 when it has none we know.
quint32 hidUsageForQtKey(int qtKey);
// The modifier keys themselves (left and right Ctrl, Shift, Alt, Meta).
bool isModifierKey(int qtKey);

// The row text of a hotkey action.
QString shortcutActionText(AppShortcutAction action);

// Records one key combination; Save is enabled only while a combination with a modifier is captured.
class ShortcutCaptureDialog : public QDialog
{
    Q_OBJECT
public:
    ShortcutCaptureDialog(const QString &actionText, QWidget *parent = nullptr);

    std::optional<ShortcutBinding> captured() const { return m_captured; }
    bool needsModifier() const { return m_needsModifier; }
    QLabel *comboLabel() const { return m_combo; }
    QLabel *hintLabel() const { return m_hint; }
    QPushButton *saveButton() const { return m_save; }
    QWidget *captureArea() const { return m_area; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool onKey(QKeyEvent *event);
    void showCapture();

    QWidget *m_area;
    QLabel *m_combo;
    QLabel *m_hint;
    QPushButton *m_save;
    std::optional<ShortcutBinding> m_captured;
    bool m_needsModifier = false;
};

// The three system-wide hotkeys, their capture and the restore of the defaults.
class ShortcutsSettings : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit ShortcutsSettings(QWidget *parent = nullptr);

    // The key caps shown for an action.
    QStringList caps(AppShortcutAction action) const;
    QPushButton *editButton(AppShortcutAction action) const { return m_edit.value(action); }
    QPushButton *resetButton() const { return m_reset; }
    // The plain note shown when the desktop offers no global hotkeys at all.
    QLabel *unsupportedNote() const { return m_unsupported; }

    // Runs the capture dialog for the action and applies what it answers.
    QCoro::Task<> capture(AppShortcutAction action);

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    QCoro::Task<> resetToDefaults();

    QMap<AppShortcutAction, QHBoxLayout *> m_capRows;
    QMap<AppShortcutAction, QStringList> m_shownCaps;
    QMap<AppShortcutAction, QPushButton *> m_edit;
    QPushButton *m_reset;
    QLabel *m_unsupported;
};

} // namespace tervanis
