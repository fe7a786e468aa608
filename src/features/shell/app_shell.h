#pragma once

#include "core/layout/window_size.h"
#include "domain/entities/active_call.h"
#include "domain/entities/nav_section.h"
#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class QGridLayout;
class QHBoxLayout;
class QStackedWidget;
class QVBoxLayout;
class QLabel;
class QVariantAnimation;

namespace tervanis {

class CallBar;
class CompactCallScreen;
class CompactNavBar;
class AppShortcuts;
class IncomingCallOverlay;
class MessageAlertOverlay;
class NavRail;
class TitleBar;
class UpdateBanner;

// The content area for one width class: navigation (rail or bottom bar), the list pane and the detail pane of
// the current section.
class ShellBody : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    static constexpr int listPaneWidth = 360;
    static constexpr int railAnimationMs = 180;

    explicit ShellBody(WindowSize size, kit::ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    void setWindowSize(WindowSize size);
    WindowSize windowSize() const { return m_size; }

    NavRail *rail() const { return m_rail; }
    CallBar *callBar() const { return m_callBar; }
    CompactNavBar *compactBar() const { return m_compactBar; }
    QWidget *centerView() const { return m_center; }
    QWidget *detailView() const { return m_detail; }
    // The pane of the list view (and, in the compact and medium layouts, of the drilled-in detail view).
    QWidget *listPane() const;
    // The pane right of the list in the wide layouts; empty in the medium one, hidden in the compact one.
    QWidget *detailPane() const { return m_detailPane; }
    QWidget *railHolder() const { return m_railHolder; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void showSection(NavSection section);
    void placeViews();
    void applyRailWidth(bool animate);

    WindowSize m_size;
    std::optional<NavSection> m_section;
    bool m_drillIn = false;
    bool m_railCollapsed = false;

    QWidget *m_railHolder;
    NavRail *m_rail;
    QStackedWidget *m_listPane;
    QWidget *m_separator;
    QWidget *m_detailPane;
    QVBoxLayout *m_detailLayout;
    CallBar *m_callBar;
    CompactNavBar *m_compactBar;
    QVariantAnimation *m_railAnimation;
    QPointer<QWidget> m_center;
    QPointer<QWidget> m_detail;
};

// The main screen after sign-in: title bar, update banner, content area laid out by the window's width, and the
// brand footer, with the in-app keys around it. While it is shown it keeps the realtime handlers alive and reacts
// to a newly ringing call.
class AppShell : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit AppShell(kit::ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    ShellBody *body() const { return m_body; }
    TitleBar *titleBar() const { return m_titleBar; }
    UpdateBanner *updateBanner() const { return m_banner; }
    MessageAlertOverlay *messageAlert() const { return m_alert; }
    AppShortcuts *shortcuts() const { return m_shortcuts; }
    // Signed out: the views are gone, so nothing of the shell loads data without a session.
    bool isRetired() const { return m_mainColumn == nullptr; }
    WindowSize windowSize() const;
    WindowSizeScope *windowSizeScope() const { return m_sizeScope; }
    IncomingCallOverlay *incomingOverlay() const { return m_incoming; }
    CompactCallScreen *compactCallScreen() const { return m_compactCall; }
    QString footerText() const;

    // "Name · number", the name or the number alone, or empty when both are blank.
    static QString callerText(const ActiveCall &call);

Q_SIGNALS:
    // An auto-answer wait for a ringing line ended; accepted tells whether a line was answered.
    void autoAnswerSettled(const QString &lineId, bool accepted);

protected:
    void refresh(kit::WidgetRef &ref) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void retire();
    void placeAlert();
    void onCurrentCall(const std::optional<ActiveCall> &previous, const std::optional<ActiveCall> &next);
    void openPendingWrapUp();
    // Shows the waiting wrap-ups one at a time, in the order their calls ended.
    static QCoro::Task<> wrapUps(QPointer<QObject> window, kit::ProviderContainer *container);
    // After a dialog over the window: the dialer's number field when the dialer is shown, else the shell, so typed
    // digits and the in-app keys work without a click.
    void takeBackFocus();
    static QCoro::Task<> maybeAutoAnswer(QPointer<AppShell> shell, kit::ProviderContainer *container, QString lineId);

    QPointer<QWidget> m_mainColumn;
    TitleBar *m_titleBar;
    UpdateBanner *m_banner;
    MessageAlertOverlay *m_alert;
    AppShortcuts *m_shortcuts;
    QWidget *m_content;
    WindowSizeScope *m_sizeScope;
    ShellBody *m_body;
    QWidget *m_footer;
    QLabel *m_footerText;
    IncomingCallOverlay *m_incoming;
    CompactCallScreen *m_compactCall;
    // Wrap-ups of ended calls not shown yet, and whether one is shown now.
    QStringList m_waitingWrapUps;
    bool m_showingWrapUp = false;
};

} // namespace tervanis
