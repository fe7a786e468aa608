#pragma once

#include "kit/reactive/reactive.h"

#include <QFrame>
#include <QObject>

class QShortcut;

namespace tervanis {

// The in-app keys of the main screen: Ctrl+M mute, Ctrl+H hold, Ctrl+D hang up, Ctrl+K contact centre, Ctrl+/
// help. They act only while the keyboard focus is inside the screen, never from a dialog or another window; a text
// field in the screen keeps its other keys but not these.
class AppShortcuts : public QObject
{
    Q_OBJECT
public:
    AppShortcuts(QWidget *screen, kit::ProviderContainer *container);

    QList<QShortcut *> shortcuts() const { return m_shortcuts; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QShortcut *bind(QKeyCombination key, std::function<void()> action);

    QWidget *m_screen;
    kit::ProviderContainer *m_container;
    QList<QShortcut *> m_shortcuts;
};

// The list of the in-app keys and the message composer's keys. It closes with its button, Esc, Ctrl+/ and a click
// outside it.
class ShortcutsHelpDialog : public QFrame
{
    Q_OBJECT
public:
    explicit ShortcutsHelpDialog(QWidget *over);

    // The descriptions in order, each with its keys joined by "+".
    QStringList rows() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList m_rows;
};

// Opens the help over the window of context; while one is open, closes it instead (Ctrl+/ toggles it).
ShortcutsHelpDialog *showShortcutsHelp(QWidget *context);
// The help now open, if any.
ShortcutsHelpDialog *openShortcutsHelp();

} // namespace tervanis
