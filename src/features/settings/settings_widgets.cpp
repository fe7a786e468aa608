/*
 * Builds the shared parts of the settings tabs: the scrolling page, rows, switch, option box,
 * texts and messages, and the way out to the desktop for links and files. The interactive parts
 * report a wish through a callback and leave it to their owner to set the new state.
 * openExternal() and openLocalFile() both end in handOver(), which uses one replaceable opener for
 * the whole process.
 */
#include "features/settings/settings_widgets.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "shared/plain_label.h"
#include "shared/snack_bar.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int aboutLabelWidth = 150;
constexpr int rowIconSize = 18;
constexpr int switchWidth = 40;
constexpr int switchHeight = 22;
constexpr int pageMargin = 24;
constexpr int pageMaxWidth = 760;

// The single opener that setUrlOpenerForTests() writes and handOver() reads. A function-local
// static is created on first use, and it starts out empty.
UrlOpener &settingsUrlOpener()
{
    static UrlOpener opener;
    return opener;
}

bool handOver(const QUrl &url)
{
    // An empty std::function tests as false, so without a replacement the address goes to
    // QDesktopServices.
    if (const UrlOpener &opener = settingsUrlOpener()) {
        return opener(url);
    }
    return QDesktopServices::openUrl(url);
}

QLabel *settingsIconLabel(char16_t icon, QWidget *parent)
{
    auto *label = new QLabel(AppIcons::glyph(icon), parent);
    label->setFont(AppIcons::font(rowIconSize));
    label->setProperty("tvRole", QStringLiteral("muted"));
    // The column is 18 + 6 = 24 pixels wide whatever the glyph's own width, so the labels of rows
    // below each other line up.
    label->setFixedWidth(rowIconSize + 6);
    return label;
}

} // namespace

AboutRow::AboutRow(char16_t icon, const QString &label, const QString &value, QWidget *parent)
    : QWidget(parent), m_value(plainLabel({}, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(10);
    row->addWidget(settingsIconLabel(icon, this), 0, Qt::AlignTop);
    auto *name = plainLabel(label, this);
    name->setProperty("tvRole", QStringLiteral("muted"));
    name->setFont(AppTheme::bodyMedium().font());
    name->setFixedWidth(aboutLabelWidth);
    name->setObjectName(QStringLiteral("aboutRowLabel"));
    row->addWidget(name, 0, Qt::AlignTop);
    m_value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Wrapping together with the stretch of 1 lets a long value grow downwards beside the fixed
    // label column; the icon and label are aligned to the top to stay at its first line.
    m_value->setWordWrap(true);
    m_value->setFont(AppTheme::bodyMedium().font());
    m_value->setObjectName(QStringLiteral("aboutRowValue"));
    m_value->setText(value);
    row->addWidget(m_value, 1);
    setProperty("aboutLabel", label);
}

void AboutRow::setValue(const QString &value)
{
    m_value->setText(value);
}

QString AboutRow::value() const
{
    return m_value->text();
}

SettingSwitch::SettingSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // The size is fixed, so a layout cannot stretch the switch. Called from the constructor,
    // sizeHint() resolves to this class's version, not to that of a subclass.
    setFixedSize(sizeHint());
}

QSize SettingSwitch::sizeHint() const
{
    return {switchWidth, switchHeight};
}

void SettingSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The one-pixel inset leaves room for the smoothed edge. The 40 x 22 widget gets a 38 x 20
    // track with end radius 10, and a knob of 20 - 4 = 16. Off, the knob starts at x = 1 + 2 = 3;
    // on, at 39 - 2 - 16 = 21, which keeps a gap of 2 at either end.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor fill = isChecked() ? AppColors::brand() : AppColors::borderStrong();
    if (!isEnabled()) {
        fill.setAlphaF(0.45);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(isEnabled() ? QColor(Qt::white) : AppColors::surface());
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

ToggleRow::ToggleRow(const QString &title, const QString &subtitle, QWidget *parent)
    : QFrame(parent), m_title(plainLabel({}, this)), m_subtitle(plainLabel({}, this)), m_switch(new SettingSwitch(this))
{
    setProperty("tvRole", QStringLiteral("tile"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    m_title->setWordWrap(true);
    m_title->setFont(AppTheme::labelLarge().font());
    m_subtitle->setWordWrap(true);
    m_subtitle->setProperty("tvRole", QStringLiteral("muted"));
    m_subtitle->setFont(themeFont(12, 400));
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    row->addLayout(column, 1);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    setTitle(title);
    setSubtitle(subtitle);
    // Disabled until setOnChanged() supplies an action, so the row does not take clicks that
    // nobody would answer.
    m_switch->setEnabled(false);
    // The switch only asks; it shows the new value once the owner sets it.
    connect(m_switch, &QAbstractButton::clicked, this, [this] {
        const bool wanted = m_switch->isChecked();
        // Qt has already flipped the switch when clicked arrives, so it is put back first. From
        // off, wanted is true, the switch returns to off and the owner is called with true.
        // Putting it back after the callback would undo a setValue() made inside it. setChecked()
        // does not emit clicked, so this handler is not entered again.
        m_switch->setChecked(!wanted);
        if (m_onChanged) {
            m_onChanged(wanted);
        }
    });
}

void ToggleRow::setValue(bool on)
{
    m_switch->setChecked(on);
}

void ToggleRow::setOnChanged(OnChanged onChanged)
{
    m_onChanged = std::move(onChanged);
    // Tests the member, since the parameter has been moved from. Passing an empty function
    // disables the switch again.
    m_switch->setEnabled(static_cast<bool>(m_onChanged));
}

void ToggleRow::setTitle(const QString &title)
{
    m_title->setText(title);
}

void ToggleRow::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    // An empty subtitle is hidden, so the title does not keep a blank line below it.
    m_subtitle->setVisible(!subtitle.isEmpty());
}

bool ToggleRow::value() const
{
    return m_switch->isChecked();
}

bool ToggleRow::isInteractive() const
{
    return m_switch->isEnabled();
}

QString ToggleRow::title() const
{
    return m_title->text();
}

OptionBox::OptionBox(const QString &leading, bool leadingIsIcon, const QString &label, std::function<void()> onTap,
    QWidget *parent)
    : QFrame(parent)
    , m_leading(plainLabel(leading, this))
    , m_label(plainLabel(label, this))
    , m_check(new QLabel(AppIcons::glyph(0xe86c), this))
    , m_onTap(std::move(onTap))
{
    setProperty("tvRole", QStringLiteral("tile"));
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    // leadingIsIcon has to match the text: a glyph code needs the icon font, a flag text the
    // normal one.
    m_leading->setFont(leadingIsIcon ? AppIcons::font(20) : themeFont(18));
    m_label->setFont(AppTheme::labelLarge().font());
    m_check->setFont(AppIcons::font(20));
    row->addWidget(m_leading);
    row->addWidget(m_label, 1);
    row->addWidget(m_check);
    setSelected(false);
    // setSelected() writes the current colours into style sheets as fixed values, so a new colour
    // mode has to apply them again even though the selection is unchanged.
    connect(AppColors::notifier(), &AppColorsNotifier::modeChanged, this, [this] { setSelected(m_selected); });
}

void OptionBox::setSelected(bool selected)
{
    m_selected = selected;
    m_check->setVisible(selected);
    const QString role = selected ? QStringLiteral("brand") : QString();
    for (QLabel *label : {m_leading, m_label, m_check}) {
        label->setStyleSheet(selected ? QStringLiteral("color: %1;").arg(AppColors::brand().name()) : QString());
    }
    // Qt style sheets write the namespace separator "::" as "--". Naming the class keeps the
    // border and background off the child labels, which would otherwise inherit the rule.
    setStyleSheet(selected ? QStringLiteral("tervanis--OptionBox { border: 1px solid %1; background: %2; border-radius: 10px; }")
                                 .arg(AppColors::brand().name(), AppColors::brandSoft().name())
                           : QString());
    setProperty("tvSelected", role);
}

QString OptionBox::label() const
{
    return m_label->text();
}

void OptionBox::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap counts on release and only inside the box, so dragging out before letting go cancels
    // it. The callback must not delete the box directly, because the base handler still runs on it
    // afterwards.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        m_onTap();
    }
    QFrame::mouseReleaseEvent(event);
}

// Nests owner, scroll area, content and a holder of at most 760 pixels, and returns the layout
// inside the holder. Callers get the holder through column->parentWidget() and use it as parent
// for what they add. The owner must not have a layout yet, as a widget takes only one.
SettingsPage makeSettingsPage(QWidget *owner)
{
    auto *outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(owner);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    content->setProperty("tvRole", QStringLiteral("page"));
    auto *centre = new QHBoxLayout(content);
    centre->setContentsMargins(pageMargin, pageMargin, pageMargin, pageMargin);
    auto *holder = new QWidget(content);
    holder->setMaximumWidth(pageMaxWidth);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    centre->addWidget(holder, 1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    return {scroll, column};
}

QLabel *settingsText(const QString &text, bool muted, QWidget *parent)
{
    auto *label = plainLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(AppTheme::bodyMedium().font());
    if (muted) {
        label->setProperty("tvRole", QStringLiteral("muted"));
    }
    return label;
}

void showSettingsMessage(QWidget *view, const QString &text)
{
    // The message belongs to the top-level window and not to the view. A null view shows nothing.
    if (view) {
        SnackBar::show(view->window(), text);
    }
}

bool openExternal(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    // Web addresses also need a host, so "https:" alone is refused, while mailto and tel have none
    // and pass on the scheme. The scheme list is what keeps file addresses out of this function.
    const bool web = (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
    if (!web && scheme != u"mailto" && scheme != u"tel") {
        return false;
    }
    // An exception from the opener counts as a refusal, so callers have just the boolean to
    // handle.
    try {
        return handOver(url);
    } catch (...) {
        return false;
    }
}

bool openLocalFile(const QString &path)
{
    if (path.isEmpty()) {
        return false;
    }
    try {
        // fromLocalFile() makes a file URL, which openExternal() would refuse; this is why paths
        // have their own entry point.
        return handOver(QUrl::fromLocalFile(path));
    } catch (...) {
        return false;
    }
}

void setUrlOpenerForTests(UrlOpener opener)
{
    // The replacement stays in force for the rest of the process and also serves openLocalFile().
    // Passing an empty function brings the desktop back.
    settingsUrlOpener() = std::move(opener);
}

} // namespace tervanis
