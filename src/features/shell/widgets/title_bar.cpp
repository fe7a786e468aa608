/*
 * Lays out the window's own title bar and keeps its texts in step with the session, the agent
 * status and the rail's collapsed state. The constructor builds the row from left to right and
 * then starts watching; refresh() fills in everything that depends on state or language. The
 * presence status passes through here: the bar watches it and hands it to the chip, so a change
 * made from the chip's menu comes back by way of the provider. The name and extension depend on
 * the window's width as well, which is checked on each refresh and each resize.
 */
#include "features/shell/widgets/title_bar.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "data/providers/agent_providers.h"
#include "data/providers/shell_selections.h"
#include "features/call/connection_quality_bars.h"
#include "features/call/registration_indicator.h"
#include "features/shell/widgets/presence_chip.h"
#include "features/shell/widgets/app_shortcuts.h"
#include "services/session/auth_controller.h"
#include "shared/brand_image.h"
#include "shared/plain_label.h"
#include "shared/window_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWindow>

namespace tervanis {

namespace {

constexpr int titleIconButton = 34;
constexpr int titleIconSize = 20;

// Press and drag moves the window through the window system; a double click maximises or restores it.
class TitleDragArea : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Left presses are accepted here and handed to the window system, which then follows the
    // pointer itself; other buttons keep the default handling.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton) {
            QWidget::mousePressEvent(event);
            return;
        }
        // The handle is null until the top-level window has been created natively; the press is
        // then accepted without moving anything.
        if (QWindow *handle = window()->windowHandle()) {
            handle->startSystemMove();
        }
        event->accept();
    }
    // The default handler would pass a double click on to mousePressEvent(). Handling the left
    // button here keeps the second press from starting another move while the window is being
    // maximised or restored.
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton) {
            QWidget::mouseDoubleClickEvent(event);
            return;
        }
        WindowControls::toggleMaximized(window());
        event->accept();
    }
};

// The glyph is set as text in the icon font, so its size comes from the font and not from an icon
// size. Without keyboard focus, a click leaves the focus where the user was working.
QToolButton *titleIconButtonFor(char16_t glyph, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setProperty("tvRole", QStringLiteral("windowButton"));
    button->setFont(AppIcons::font(titleIconSize));
    button->setText(AppIcons::glyph(glyph));
    button->setFixedSize(titleIconButton, titleIconButton);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

TitleBar::TitleBar(kit::ProviderContainer *container, QWidget *parent)
    : QWidget(parent), kit::Consumer(this, container)
{
    setObjectName(QStringLiteral("TitleBar"));
    setFixedHeight(barHeight);
    auto *row = new QHBoxLayout(this);
    // Only the left side has a margin, so the window buttons at the other end reach the corner of
    // the bar.
    row->setContentsMargins(6, 0, 0, 0);
    row->setSpacing(0);

    m_railToggle = titleIconButtonFor(AppIcons::menu, this);
    m_railToggle->setObjectName(QStringLiteral("railToggle"));
    connect(m_railToggle, &QToolButton::clicked, this, [this] {
        kit::WidgetRef &ref = widgetRef();
        // The toggle only flips the shared value; the tooltip follows when refresh() sees the
        // change.
        ref.set(navRailCollapsedProvider, !ref.read(navRailCollapsedProvider));
    });
    row->addWidget(m_railToggle, 0, Qt::AlignVCenter);

    m_dragArea = new TitleDragArea(this);
    m_dragArea->setObjectName(QStringLiteral("titleDragArea"));
    auto *drag = new QHBoxLayout(m_dragArea);
    drag->setContentsMargins(8, 0, 8, 0);
    drag->setSpacing(8);
    drag->addWidget(new BrandImage(QStringLiteral("assets/icons/app_icon.png"), 20, 20, 5, m_dragArea));
    auto *name = plainLabel(QStringLiteral("Tervanis"), m_dragArea);
    QFont nameFont = name->font();
    nameFont.setPixelSize(13);
    nameFont.setWeight(QFont::Bold);
    name->setFont(nameFont);
    // Presses on the name fall through to the drag area, so the window can be moved by its text
    // too; the user line is set up the same way.
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    drag->addWidget(name);
    m_userSeparator = new QWidget(m_dragArea);
    m_userSeparator->setFixedSize(1, 16);
    m_userSeparator->setAutoFillBackground(true);
    m_userSeparator->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::border().name()));
    drag->addWidget(m_userSeparator);
    m_userLine = new QLabel(m_dragArea);
    m_userLine->setObjectName(QStringLiteral("titleUserLine"));
    m_userLine->setTextFormat(Qt::RichText);
    m_userLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_userLine->setMinimumWidth(0);
    // With the Ignored policy the length of the text does not count towards the minimum width. A
    // long name is cut off instead of keeping the window from being narrowed.
    m_userLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    drag->addWidget(m_userLine, 1);
    // The drag area takes all the spare width, which pushes the indicators and buttons to the
    // right.
    row->addWidget(m_dragArea, 1);

    // The container argument may be null, so the children are given the one this bar actually
    // resolved and share its state.
    kit::ProviderContainer *own = &widgetRef().container();
    row->addWidget(new RegistrationIndicator(own, this), 0, Qt::AlignVCenter);
    row->addSpacing(8);
    row->addWidget(new ConnectionQualityBars(own, this), 0, Qt::AlignVCenter);
    row->addSpacing(10);
    m_chip = new PresenceChip(own, this);
    row->addWidget(m_chip, 0, Qt::AlignVCenter);
    row->addSpacing(4);
    m_help = titleIconButtonFor(AppIcons::keyboard, this);
    m_help->setObjectName(QStringLiteral("shortcutsHelpButton"));
    connect(m_help, &QToolButton::clicked, this, [this] { showShortcutsHelp(window()); });
    row->addWidget(m_help, 0, Qt::AlignVCenter);
    row->addSpacing(4);
    m_controls = new WindowControls(this);
    row->addWidget(m_controls, 0, Qt::AlignTop);

    // The translated texts are set in refresh(), so a change of language asks for another run
    // instead of repeating them here.
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this,
        [this] { widgetRef().scheduleRefresh(); });
    // Watching starts last, because refresh() dereferences the buttons, the chip and the user line
    // created above.
    startWatching();
}

void TitleBar::refresh(kit::WidgetRef &ref)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    const bool collapsed = ref.watch(navRailCollapsedProvider);
    m_railToggle->setToolTip(collapsed ? l10n.titleExpandMenu() : l10n.titleCollapseMenu());
    // The button's own text is an icon glyph, which says nothing to a screen reader, so the
    // tooltip doubles as its name.
    m_railToggle->setAccessibleName(m_railToggle->toolTip());
    m_help->setToolTip(l10n.shortcutsHelpTooltip());
    m_help->setAccessibleName(l10n.shortcutsTitle());

    m_chip->setStatus(ref.watch(agentStatusProvider));

    const std::optional<Session> session = ref.watch(sessionProvider);
    // A missing session and a name made only of spaces both end up empty and show the "no session"
    // text.
    const QString fullName = session ? session->fullName.trimmed() : QString();
    // The label renders rich text, so the name is escaped before any markup is added: "A <b>"
    // becomes "A &lt;b&gt;" and appears as typed.
    QString line = (fullName.isEmpty() ? l10n.titleNoSession() : fullName).toHtmlEscaped();
    if (session && session->extension) {
        line += QStringLiteral("<span style=\"color:%1\">%2</span>")
                    .arg(AppColors::textFaint().name(),
                        (AppLocalizations::titleExtensionPrefix() + session->extension->marcable()).toHtmlEscaped());
    }
    m_userLine->setText(line);
    // The palette colours the name; the extension has its own fainter colour from the span above.
    QPalette palette = m_userLine->palette();
    palette.setColor(QPalette::WindowText, AppColors::textMuted());
    m_userLine->setPalette(palette);
    updateUserLineVisibility();
}

void TitleBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::surface());
    // The dividing line is the bar's last pixel row, y = 43 at the fixed height of 44.
    p.fillRect(QRect(0, height() - 1, width(), 1), AppColors::border());
}

void TitleBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateUserLineVisibility();
}

void TitleBar::updateUserLineVisibility()
{
    // The whole window is measured, not this bar: at 599 pixels the separator and the user line
    // are both hidden, at 600 both are shown.
    const bool wide = window()->width() >= userLineMinWidth;
    m_userSeparator->setVisible(wide);
    m_userLine->setVisible(wide);
}

} // namespace tervanis
