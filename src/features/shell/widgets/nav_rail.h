#pragma once

#include "domain/entities/nav_section.h"
#include "kit/reactive/reactive.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <functional>

#include <optional>

class QDialog;
class QMenu;
class QVBoxLayout;

namespace tervanis {

class Avatar;

// The rail's label of a section in the active language.
QString navLabel(NavSection section);

// One entry of the rail: a section, a messaging channel, or the separator above the contact centre.
struct RailEntry
{
    enum class Kind { section, channel, separator };
    Kind kind = Kind::section;
    NavSection section = NavSection::dialer;
    QString channelCode; // normalised
    QString label;
    char16_t icon = 0;
    std::optional<QColor> iconColour; // channels keep their colour when unselected
    bool selected = false;
    int badge = 0;

    bool sameItem(const RailEntry &other) const;
};

// A rail button: the icon with its label beside it (labels shown) or under it (narrow rail), an optional badge.
class RailItem : public QAbstractButton
{
    Q_OBJECT
public:
    RailItem(const RailEntry &entry, bool showLabels, QWidget *parent = nullptr);

    const RailEntry &entry() const { return m_entry; }
    void setEntry(const RailEntry &entry);
    void setShowLabels(bool showLabels);
    bool isSelected() const { return m_entry.selected; }
    int badge() const { return m_entry.badge; }
    // Whether the label is cut with an ellipsis at the item's present size.
    bool labelElided() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QFont labelFont() const;
    QRect labelBox() const;

    RailEntry m_entry;
    bool m_showLabels;
    bool m_hovered = false;
};

// The signed-in user's avatar at the foot of the rail: presence dot, tooltip, and the account menu.
class MeAvatar : public QAbstractButton
{
    Q_OBJECT
public:
    explicit MeAvatar(QWidget *parent = nullptr);

    void setUser(const std::optional<QString> &fullName, const QString &presence);
    QString initials() const;
    std::optional<QString> fullName() const { return m_fullName; }
    // Opens the menu beside the avatar; the sign-out entry calls onSignOut.
    QMenu *openMenu();
    std::function<void()> onSignOut;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Avatar *m_avatar;
    std::optional<QString> m_fullName;
};

// The dark strip at the left of the wide layouts: the sections and channels the user may use, the settings and
// the account at its foot. Every watched change evaluates the visibility rules afresh.
class NavRail : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    static constexpr int narrowWidth = 74;
    static constexpr int wideWidth = 190;

    explicit NavRail(bool showLabels, kit::ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    void setShowLabels(bool showLabels);
    bool showsLabels() const { return m_showLabels; }
    int railWidth() const { return m_showLabels ? wideWidth : narrowWidth; }

    // The scrolling list in order (the separator as "-"), then the settings item.
    QStringList itemLabels() const;
    RailItem *itemFor(NavSection section) const;
    RailItem *channelItem(const QString &code) const;
    RailItem *settingsItem() const { return m_settings; }
    MeAvatar *avatar() const { return m_avatar; }

protected:
    void refresh(kit::WidgetRef &ref) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QList<RailEntry> entriesFor(kit::WidgetRef &ref) const;
    void rebuild(const QList<RailEntry> &entries);
    void activate(const RailEntry &entry);

    bool m_showLabels;
    QVBoxLayout *m_list;
    QList<QWidget *> m_items; // RailItem or the separator line, in order
    QList<RailEntry> m_entries;
    RailItem *m_settings;
    MeAvatar *m_avatar;
};

// The bottom bar of the compact layout: dial pad, recents, contacts and the contact centre.
class CompactNavBar : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit CompactNavBar(kit::ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    static QList<NavSection> destinations();
    QAbstractButton *button(NavSection section) const;
    // The destination drawn as the current one.
    NavSection highlighted() const { return m_highlighted; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    QList<QAbstractButton *> m_buttons;
    NavSection m_highlighted = NavSection::dialer;
};

// Asks before signing out; only the red confirmation signs out (and disconnects the phone). Returns the open
// dialog, which deletes itself when closed.
QDialog *confirmLogout(QWidget *parent, kit::ProviderContainer &container);

} // namespace tervanis
