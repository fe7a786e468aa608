#pragma once

#include "kit/reactive/reactive.h"

#include <QList>
#include <QString>
#include <QWidget>

class QStackedLayout;

namespace tervanis {

class PanelHeader;
class SectionRow;

// The id of the selected settings tab; "audio" at every start. Only the list pane writes it, and neither a change
// of user nor a cleared data cache resets it.
extern const kit::StateProvider<QString> settingsTabProvider;

struct SettingsTab
{
    QString id;
    char16_t icon;
    QString (*title)();
};

// The twelve tabs in their fixed order.
const QList<SettingsTab> &settingsTabs();

// The list pane of the settings section: one row per tab.
class SettingsCenter : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit SettingsCenter(QWidget *parent = nullptr);

    SectionRow *row(const QString &id) const;

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void retranslate();

    PanelHeader *m_header;
    QList<SectionRow *> m_rows;
};

// The detail pane: the view of the selected tab, built afresh whenever the selection, the language or the colour
// mode changes.
class SettingsDetail : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit SettingsDetail(QWidget *parent = nullptr);

    QWidget *currentView() const { return m_view; }
    QString shownTab() const { return m_shown; }

    // The view of a tab id; the placeholder for an id outside the table.
    static QWidget *viewFor(const QString &id);

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void showTab(const QString &id);

    QStackedLayout *m_stack;
    QWidget *m_view = nullptr;
    QString m_shown;
    bool m_hasShown = false;
};

} // namespace tervanis
