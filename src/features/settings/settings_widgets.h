#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QString>

#include <functional>

class QLabel;
class QScrollArea;
class QUrl;
class QVBoxLayout;

namespace tervanis {

// A label/value row: muted icon, muted label in a fixed column, the value as selectable text.
class AboutRow : public QWidget
{
    Q_OBJECT
public:
    AboutRow(char16_t icon, const QString &label, const QString &value, QWidget *parent = nullptr);

    void setValue(const QString &value);
    QString value() const;
    QLabel *valueLabel() const { return m_value; }

private:
    QLabel *m_value;
};

// An on/off switch drawn in the theme's colours.
class SettingSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SettingSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A settings row: a bordered card with a title, a muted subtitle and a switch. Without an action the switch is
// disabled. The switch shows the value it was given; a click only asks for the change.
class ToggleRow : public QFrame
{
    Q_OBJECT
public:
    using OnChanged = std::function<void(bool)>;

    ToggleRow(const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    void setValue(bool on);
    void setOnChanged(OnChanged onChanged);
    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);

    bool value() const;
    bool isInteractive() const;
    QString title() const;
    SettingSwitch *toggle() const { return m_switch; }

private:
    QLabel *m_title;
    QLabel *m_subtitle;
    SettingSwitch *m_switch;
    OnChanged m_onChanged;
};

// A tappable box with an icon (or a flag text), a label and a check mark when selected; drawn in the accent colour
// when selected.
class OptionBox : public QFrame
{
    Q_OBJECT
public:
    OptionBox(const QString &leading, bool leadingIsIcon, const QString &label, std::function<void()> onTap,
        QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString label() const;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *m_leading;
    QLabel *m_label;
    QLabel *m_check;
    std::function<void()> m_onTap;
    bool m_selected = false;
};

// The scrolling column every tab is built in.
struct SettingsPage
{
    QScrollArea *scroll = nullptr;
    QVBoxLayout *column = nullptr;
};
SettingsPage makeSettingsPage(QWidget *owner);

// A wrapped body text (plain text); muted when asked.
QLabel *settingsText(const QString &text, bool muted, QWidget *parent);

// A transient message at the bottom of the window that holds the view.
void showSettingsMessage(QWidget *view, const QString &text);

// Opens a web, mail or telephone address in the desktop's handler; returns whether the desktop accepted it.
// Anything else (another scheme, an address that does not parse) is refused without a word.
bool openExternal(const QString &address);
// Opens one of this application's own files with the desktop's handler for it.
bool openLocalFile(const QString &path);

// What openExternal hands to the desktop; tests replace it.
using UrlOpener = std::function<bool(const QUrl &)>;
void setUrlOpenerForTests(UrlOpener opener);

} // namespace tervanis
