/*
 * Shows the current call as a dark strip that opens when a call begins and closes to zero height
 * when it ends. refresh() watches the providers for the call, its lines, live AI, transfer,
 * conference and refusal, and rewrites texts, badges and visible controls from them. Clicks start
 * actions on the call controller or open a sheet; the bar then changes through the providers, not
 * through the click handlers. The coroutines take the container and the window before they wait,
 * because the bar may be gone when they resume. Messages raised inside refresh() are queued and
 * appear after it has finished.
 */
#include "features/call/call_bar.h"

#include "core/i18n/app_localizations.h"
#include "core/network/app_failure.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "core/theme/call_state_colors.h"
#include "features/call/call_control_button.h"
#include "features/call/call_line_guard.h"
#include "features/call/call_screen_text.h"
#include "features/call/call_timer_label.h"
#include "features/call/dtmf_pad.h"
#include "features/call/live_call_ai_sheet.h"
#include "features/call/transfer_sheet.h"
#include "kit/async/fire_and_forget.h"
#include "services/observability/crash_reporter.h"
#include "services/telephony/call_controller.h"
#include "services/telephony/live_call_ai_notifier.h"
#include "shared/plain_label.h"
#include "shared/snack_bar.h"

#include <QApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tervanis {

namespace {

constexpr int kAvatar = 40;
constexpr int kControl = 36;
// Shared by the hold and the transfer badge.
const QColor kAmber = QColor::fromRgba(0xFFF5A524);

// The bar keeps one dark look in both colour modes.
QColor barBackground()
{
    return AppColors::brandInk();
}
// White at the given opacity, so each shade is mixed with the bar's own ground. Style sheets below
// take it as HexArgb to keep the alpha: 0.35 becomes #59ffffff.
QColor onBar(double alpha = 1.0)
{
    QColor colour(Qt::white);
    colour.setAlphaF(alpha);
    return colour;
}

CallControlButton::Look barLook()
{
    // Filled by position, so this order has to match the one CallControlButton::Look expects.
    return {onBar(0.10), onBar(), onBar(), barBackground(), onBar(0.72)};
}

// Sized in pixels, like the bar and its controls, so text and boxes keep their proportions.
QFont textFont(int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font(QString::fromLatin1(AppTheme::fontFamily));
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// Governs both the badges' pulse and the bar's height change. It is asked each time one of them is
// about to start, so a changed setting counts from the next start.
bool animationsEnabled()
{
    return QApplication::isEffectEnabled(Qt::UI_General);
}

} // namespace

// What the bar says for a failed call action; the failure is also kept in the error log.
QString callActionFailure(const std::exception_ptr &error)
{
    // Logged before the text is made, so the failure is kept even when the caller has no window
    // left to show it in.
    CrashReporter::logException(QStringLiteral("call"), error);
    return callActionErrorText(AppLocalizations::current(), error);
}

// Awaits the action and turns whatever it throws into a message. The window is looked up before
// the wait because the host may be deleted during it, and the QPointer covers the window itself.
// With a null host nothing is shown, but a failure is still logged. Success is silent.
QCoro::Task<> runCallAction(QWidget *host, QCoro::Task<> action)
{
    QPointer<QWidget> window = host ? host->window() : nullptr;
    QString message;
    try {
        co_await std::move(action);
    } catch (...) {
        message = callActionFailure(std::current_exception());
    }
    if (!message.isEmpty() && window) {
        SnackBar::show(window, message);
    }
}

// A state badge: a box tinted and bordered with its colour, with an icon (or a dot) and a text. The whole box
// pulses, or only the dot; neither pulses when the desktop asks for no animations.
class PulsingBadge : public QWidget
{
public:
    enum class Pulse { box, dot };

    PulsingBadge(char16_t icon, Pulse pulse, QWidget *parent)
        : QWidget(parent), m_icon(icon), m_pulse(pulse), m_animation(new QVariantAnimation(this))
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The opacity falls from 1.0 to 0.5 and climbs back within 1.6 s; 400 ms in, it is 0.75.
        // Equal start and end values let the endless loop run without a jump.
        m_animation->setStartValue(1.0);
        m_animation->setKeyValueAt(0.5, 0.5);
        m_animation->setEndValue(1.0);
        m_animation->setDuration(1600);
        m_animation->setLoopCount(-1);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_opacity = value.toDouble();
            update();
        });
    }

    // The width hint depends on the text and the size policy is fixed, so the layout has to be
    // told through updateGeometry(); otherwise a longer text would be cut off at the old width.
    void set(const QString &text, const QColor &colour)
    {
        m_text = text;
        m_colour = colour;
        setToolTip(text);
        updateGeometry();
        update();
    }
    QString text() const { return m_text; }

    QSize sizeHint() const override
    {
        // Must use the same font as paintEvent(). The 34 px cover the 26 px before the text and 8
        // px after it: a text 50 px wide gives a badge of 84 px, where the text's rectangle runs
        // from 26 to 80.
        return {QFontMetrics(textFont(11, QFont::DemiBold)).horizontalAdvance(m_text) + 34, 22};
    }

protected:
    // The animation runs only while the badge is shown, so hidden badges cause no repaints.
    void showEvent(QShowEvent *) override
    {
        if (animationsEnabled()) {
            m_animation->start();
        }
    }
    void hideEvent(QHideEvent *) override
    {
        m_animation->stop();
        // Back to full opacity, so the next showing does not start half faded, or stay that way if
        // animations were switched off meanwhile.
        m_opacity = 1.0;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // In box mode this opacity applies to everything painted below. In dot mode it is set just
        // around the dot, so the box and the text stay steady.
        if (m_pulse == Pulse::box) {
            painter.setOpacity(m_opacity);
        }
        QColor tint = m_colour;
        tint.setAlphaF(0.16);
        QColor line = m_colour;
        // A dot badge has no border: its line gets alpha 0, which the next line turns into no pen
        // at all.
        line.setAlphaF(m_pulse == Pulse::box ? 0.6 : 0.0);
        painter.setPen(line.alpha() ? QPen(line, 1) : Qt::NoPen);
        painter.setBrush(tint);
        // Half a pixel in on each side puts the 1 px border on pixel centres, so it is neither
        // blurred nor clipped at the edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(box, 6, 6);
        const QRectF lead(8, 0, 14, height());
        if (m_pulse == Pulse::dot) {
            painter.setOpacity(m_opacity);
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_colour);
            // Centred on the height: at the hinted 22 px the dot spans 7 to 15. Across it spans 10
            // to 18, within the space an icon would take.
            painter.drawEllipse(QRectF(10, height() / 2.0 - 4, 8, 8));
            painter.setOpacity(1.0);
        } else {
            painter.setPen(m_colour);
            painter.setFont(AppIcons::font(13));
            painter.drawText(lead, Qt::AlignCenter, AppIcons::glyph(m_icon));
        }
        painter.setPen(m_colour);
        painter.setFont(textFont(11, QFont::DemiBold));
        painter.drawText(QRectF(26, 0, width() - 30, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    }

private:
    char16_t m_icon;
    Pulse m_pulse;
    QVariantAnimation *m_animation;
    QString m_text;
    QColor m_colour;
    // Written by the animation and read by paintEvent().
    double m_opacity = 1.0;
};

CallBar::CallBar(kit::ProviderContainer *container, QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this, container)
    , m_content(new QWidget(this))
    , m_heightAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("CallBar"));
    // Starts closed. A fixed height pins minimum and maximum together, so the layout around the
    // bar follows each change made by applyHeight() and the animation.
    setFixedHeight(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Messages about the call (and any other) stand above the controls instead of over them.
    SnackBar::keepClearOf(this);

    m_avatar = plainLabel({}, m_content);
    m_avatar->setFixedSize(kAvatar, kAvatar);
    m_avatar->setAlignment(Qt::AlignCenter);
    m_avatar->setFont(textFont(14, QFont::DemiBold));
    // Half of the 40 px side as radius, 20 px, makes the square a circle.
    m_avatar->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: %2px;")
                                .arg(onBar(0.14).name(QColor::HexArgb))
                                .arg(kAvatar / 2));
    m_name = plainLabel({}, m_content);
    m_name->setFont(textFont(14, QFont::DemiBold));
    m_name->setStyleSheet(QStringLiteral("color: white;"));
    m_number = plainLabel({}, m_content);
    m_number->setFont(textFont(12));
    m_number->setStyleSheet(QStringLiteral("color: %1;").arg(onBar(0.65).name(QColor::HexArgb)));
    m_timer = new CallTimerLabel(m_content);
    QFont timerFont = textFont(15, QFont::Medium);
    m_timer->setFont(timerFont);
    m_timer->setStyleSheet(QStringLiteral("color: white;"));

    m_holdBadge = new PulsingBadge(AppIcons::pause, PulsingBadge::Pulse::box, m_content);
    m_mutedBadge = new PulsingBadge(AppIcons::micOff, PulsingBadge::Pulse::box, m_content);
    m_recBadge = new PulsingBadge(AppIcons::fiberManualRecord, PulsingBadge::Pulse::dot, m_content);
    m_transferBadge = new PulsingBadge(AppIcons::phoneForwarded, PulsingBadge::Pulse::box, m_content);
    m_hd = new QLabel(m_content);
    m_hd->setFont(textFont(11));
    m_hd->setStyleSheet(QStringLiteral("color: %1;").arg(onBar(0.55).name(QColor::HexArgb)));
    m_linesBadge = new QLabel(m_content);
    m_linesBadge->setFont(textFont(11, QFont::DemiBold));
    m_linesBadge->setStyleSheet(
        QStringLiteral("color: white; border: 1px solid %1; border-radius: 5px; padding: 1px 6px;")
            .arg(onBar(0.35).name(QColor::HexArgb)));

    // control() uses the enum's value as an index into m_controls, so the order of this table must
    // match the values of Control. An entry out of place would connect clicks and labels to the
    // wrong button.
    const struct
    {
        Control control;
        char16_t icon;
    } controls[]
        = {{Control::mute, AppIcons::mic}, {Control::hold, AppIcons::pause}, {Control::keypad, AppIcons::dialpad},
            {Control::transfer, AppIcons::swapHoriz}, {Control::swap, AppIcons::swapCalls},
            {Control::conference, AppIcons::groups}, {Control::pass, AppIcons::phoneForwarded},
            {Control::add, AppIcons::personAdd}, {Control::liveAi, AppIcons::autoAwesome},
            {Control::record, AppIcons::fiberManualRecord}, {Control::hangup, AppIcons::callEnd}};
    for (const auto &entry : controls) {
        auto *button = new CallControlButton(entry.icon, QString(), barLook(), kControl, m_content);
        button->setObjectName(QStringLiteral("callBarControl%1").arg(int(entry.control)));
        m_controls.append(button);
    }
    CallControlButton *hangup = control(Control::hangup);
    // The hang-up button is created with an empty label and refresh() never gives it one, which is
    // why shownControls() names it by a fixed word.
    hangup->setShowLabel(false);
    hangup->setSolid(callColors().busy);
    hangup->setFixedSize(56, kControl);

    auto *identity = new QVBoxLayout;
    identity->setSpacing(1);
    identity->addStretch(1);
    identity->addWidget(m_name);
    identity->addWidget(m_number);
    identity->addStretch(1);

    auto *row = new QHBoxLayout(m_content);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(10);
    row->addWidget(m_avatar);
    row->addLayout(identity);
    row->addSpacing(6);
    row->addWidget(m_timer);
    // Hidden widgets take no room in a box layout, so badges and controls can all be placed once
    // here, and refresh() then arranges the row by visibility alone.
    for (QWidget *badge :
        std::initializer_list<QWidget *> {m_transferBadge, m_holdBadge, m_mutedBadge, m_recBadge, m_hd, m_linesBadge}) {
        row->addWidget(badge, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    for (CallControlButton *button : std::as_const(m_controls)) {
        row->addWidget(button, 0, Qt::AlignVCenter);
    }

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_content);
    // The content keeps its full height while the strip around it grows or shrinks, so the
    // controls are uncovered or covered instead of being squeezed.
    m_content->setFixedHeight(barHeight);

    m_heightAnimation->setDuration(animationMs);
    m_heightAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_heightAnimation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { setFixedHeight(value.toInt()); });
    // Shrinking: the content goes once the strip has closed.
    connect(
        m_heightAnimation, &QVariantAnimation::finished, this, [this] { m_content->setVisible(m_call.has_value()); });

    // The lambdas keep the container and look the controller up at each click. With the bar as
    // context object, the connections end when it is destroyed.
    kit::ProviderContainer *owner = &widgetRef().container();
    const auto controller = [owner]() -> CallController & { return owner->notifier(callControllerProvider); };
    connect(control(Control::mute), &QAbstractButton::clicked, this,
        [controller] { kit::fireAndForget(controller().toggleMute()); });
    connect(control(Control::hold), &QAbstractButton::clicked, this,
        [controller] { kit::fireAndForget(controller().toggleHold()); });
    connect(control(Control::keypad), &QAbstractButton::clicked, this,
        [this, owner] { kit::fireAndForget(showDtmfPad(owner, this)); });
    connect(
        control(Control::transfer), &QAbstractButton::clicked, this, [this] { kit::fireAndForget(openTransfer()); });
    connect(control(Control::swap), &QAbstractButton::clicked, this,
        [controller] { kit::fireAndForget(controller().swapLines()); });
    connect(
        control(Control::conference), &QAbstractButton::clicked, this, [this] { kit::fireAndForget(conference()); });
    connect(
        control(Control::pass), &QAbstractButton::clicked, this, [this] { kit::fireAndForget(completeAttended()); });
    connect(control(Control::add), &QAbstractButton::clicked, this, [this] { kit::fireAndForget(openConsult()); });
    connect(control(Control::liveAi), &QAbstractButton::clicked, this,
        [this, owner] { kit::fireAndForget(showLiveCallAi(owner, this)); });
    connect(control(Control::record), &QAbstractButton::clicked, this, [this] { kit::fireAndForget(record()); });
    // With several lines the button ends them all. A count of 0, which stands while the lines have
    // no value yet, takes the single-call way.
    connect(hangup, &QAbstractButton::clicked, this,
        [this, controller] { kit::fireAndForget(m_lineCount > 1 ? controller().hangupAll() : controller().hangup()); });
    // The translated texts are set in refresh(), so a language change only has to run it again.
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] { widgetRef().refreshNow(); });

    m_content->hide();
    // Comes last because refresh() uses the labels, badges, controls and animation created above.
    startWatching();
}

// The coroutines fetch this pointer before their first wait, so that afterwards they can reach the
// providers without going through the bar.
kit::ProviderContainer *CallBar::container()
{
    return &widgetRef().container();
}

CallControlButton *CallBar::control(Control control) const
{
    return m_controls.at(int(control));
}

QStringList CallBar::shownControls() const
{
    QStringList shown;
    for (CallControlButton *button : m_controls) {
        // Reads each button's own flag, so the answer does not depend on whether the bar itself is
        // on screen. The order is that of m_controls.
        if (!button->isHidden()) {
            shown.append(button == control(Control::hangup) ? QStringLiteral("hangup") : button->label());
        }
    }
    return shown;
}

// Names the pulsing badges first, then the voice quality text, then the line count, whatever their
// order in the row.
QStringList CallBar::shownBadges() const
{
    QStringList shown;
    for (PulsingBadge *badge : {m_transferBadge, m_holdBadge, m_mutedBadge, m_recBadge}) {
        if (!badge->isHidden()) {
            shown.append(badge->text());
        }
    }
    if (!m_hd->isHidden()) {
        shown.append(m_hd->text());
    }
    if (!m_linesBadge->isHidden()) {
        shown.append(m_linesBadge->text());
    }
    return shown;
}

void CallBar::refresh(kit::WidgetRef &ref)
{
    // Kept before m_call is overwritten: the height is changed only when a call begins or ends,
    // not on each update during it.
    const bool hadCall = m_call.has_value();
    m_call = ref.watch(callControllerProvider);
    const kit::AsyncValue<QList<ActiveCall>> lines = ref.watch(callLinesProvider);
    // Without a value the count is 0, and the bar then offers the controls of a single call.
    m_lineCount = lines.hasValue() ? int(lines.value().size()) : 0;
    m_liveAi = !ref.watch(liveCallAiProvider).isEmpty();
    const std::optional<TransferProgress> transfer = ref.watch(transferProgressProvider);
    // A transfer without an outcome is under way and gets the badge; one with an outcome gets the
    // announcement further down. The two never overlap.
    const bool transferring = transfer && !transfer->outcome;
    // Without a call the widgets keep their last texts, so the strip does not go blank while it
    // closes.
    if (m_call) {
        const AppLocalizations &l10n = AppLocalizations::current();
        const ActiveCall &call = *m_call;
        const bool held = call.state == CallState::held;
        const bool several = m_lineCount > 1;
        m_avatar->setText(callInitials(call.remoteName));
        m_name->setText(call.remoteName);
        m_number->setText(call.remoteNumber);
        m_timer->setStartedAt(call.startedAt);

        m_holdBadge->set(l10n.callBadgeOnHold(), kAmber);
        m_holdBadge->setVisible(held);
        m_mutedBadge->set(l10n.callBadgeMuted(), callColors().busy);
        m_mutedBadge->setVisible(call.muted);
        m_recBadge->set(l10n.callBadgeRecording(), callColors().recording);
        // Hold and mute can show together, but either one displaces the recording badge. A muted
        // call that is being recorded shows only "muted" of the two, while the record button keeps
        // its recording look.
        m_recBadge->setVisible(!held && !call.muted && call.recording);
        m_transferBadge->set(transferring ? transferProgressText(l10n, *transfer) : QString(), kAmber);
        m_transferBadge->setVisible(transferring);
        // Encryption is claimed only for a line whose media is encrypted.
        m_hd->setText(call.encrypted ? l10n.callBadgeHdVoice() : l10n.callBadgeHdVoicePlain());
        // The voice quality text fills the place only when none of the four pulsing badges is up.
        m_hd->setVisible(!held && !call.muted && !call.recording && !transferring);
        m_linesBadge->setText(l10n.callBadgeLines(m_lineCount));
        m_linesBadge->setVisible(several);

        CallControlButton *mute = control(Control::mute);
        mute->setLabel(l10n.callCtrlMute());
        mute->setIcon(call.muted ? AppIcons::micOff : AppIcons::mic);
        mute->setActive(call.muted);
        CallControlButton *hold = control(Control::hold);
        hold->setLabel(l10n.callCtrlHold());
        hold->setIcon(held ? AppIcons::playArrow : AppIcons::pause);
        hold->setActive(held);
        control(Control::keypad)->setLabel(l10n.callCtrlKeypad());
        control(Control::transfer)->setLabel(l10n.callCtrlTransfer());
        control(Control::swap)->setLabel(l10n.callCtrlSwap());
        control(Control::swap)->setVisible(several);
        control(Control::conference)->setLabel(l10n.callCtrlConference());
        // canConference() is asked anew on each refresh, and only matters once there is more than
        // one line.
        control(Control::conference)->setVisible(several && ref.notifier(callControllerProvider).canConference());
        control(Control::pass)->setLabel(l10n.callCtrlPass());
        control(Control::pass)->setVisible(several);
        control(Control::add)->setLabel(l10n.callCtrlAdd());
        // Adding a call gives way to swap and pass as soon as there is a second line.
        control(Control::add)->setVisible(!several);
        control(Control::liveAi)->setLabel(l10n.callCtrlLiveAi());
        control(Control::liveAi)->setActive(m_liveAi);
        CallControlButton *rec = control(Control::record);
        rec->setLabel(call.recording ? l10n.callCtrlStop() : l10n.callCtrlRecord());
        rec->setRecordingLook(call.recording);
        m_content->show();
    }
    if (hadCall != m_call.has_value()) {
        applyHeight(true);
    }

    // Told once, window-wide, whatever screen the call was dialled from: the bar is in the shell for the session.
    const bool joined = ref.watch(conferenceActiveProvider);
    if (joined && !m_conferenceJoined && m_call) {
        announce(AppLocalizations::current().callMsgConferenceActive());
    }
    // Remembering the last value makes the message fire only on the change to joined; later
    // refreshes during the same conference stay silent. Without a call the change is noted but not
    // announced.
    m_conferenceJoined = joined;
    // How a transfer ended is told once, window-wide, also when the call went with it.
    if (transfer && transfer->outcome) {
        announce(transferProgressText(AppLocalizations::current(), *transfer));
        kit::ProviderContainer *owner = container();
        // The outcome has to be cleared or the next refresh would tell it again. This waits for
        // the event loop so that the provider does not change in the middle of the refresh reading
        // it. The comparison leaves a newer transfer alone if one has replaced the announced value
        // by then. If the bar is destroyed first, Qt drops the queued call.
        QMetaObject::invokeMethod(
            this,
            [owner, shown = *transfer] {
                if (owner->read(transferProgressProvider) == shown) {
                    owner->set(transferProgressProvider, std::optional<TransferProgress>());
                }
            },
            Qt::QueuedConnection);
    }
    if (const std::optional<CallRefusal> refusal = ref.watch(callRefusalProvider)) {
        const AppLocalizations &l10n = AppLocalizations::current();
        announce(l10n.dialerCallFailed() + callRefusalText(l10n, refusal->sipStatus));
        kit::ProviderContainer *owner = container();
        // Reset from the event loop for the same reasons as the transfer: left in place, the
        // refusal would be announced again on the next refresh.
        QMetaObject::invokeMethod(
            this, [owner] { owner->set(callRefusalProvider, std::nullopt); }, Qt::QueuedConnection);
    }
}

// Queued, so the snack bar is not created while refresh() is still changing the widgets. The
// window may be deleted before the call is delivered, hence the QPointer.
void CallBar::announce(const QString &text)
{
    QPointer<QWidget> window = this->window();
    QMetaObject::invokeMethod(
        this,
        [window, text] {
            if (window) {
                SnackBar::show(window, text);
            }
        },
        Qt::QueuedConnection);
}

void CallBar::applyHeight(bool animate)
{
    const int target = targetHeight();
    // stop() does not emit finished(), so a call that arrives while the strip is closing does not
    // have its content hidden by the old run. The new run starts from the current height: a strip
    // caught at 30 px grows on from 30.
    m_heightAnimation->stop();
    if (m_call) {
        m_content->show();
    }
    // No animation when none is wanted, when nobody would see it or when the height is right
    // already. finished() does not fire on this way, so the content's visibility is settled here.
    if (!animate || !animationsEnabled() || !isVisible() || height() == target) {
        setFixedHeight(target);
        m_content->setVisible(m_call.has_value());
        return;
    }
    m_heightAnimation->setStartValue(height());
    m_heightAnimation->setEndValue(target);
    m_heightAnimation->start();
}

void CallBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), barBackground());
}

QCoro::Task<> CallBar::openTransfer()
{
    kit::ProviderContainer *owner = container();
    // Taken before the wait: the message still shows when the bar has gone meanwhile.
    QPointer<QWidget> window = this->window();
    // After this wait the coroutine uses its locals only and no members, because the bar may have
    // been deleted while the sheet was open. No choice means the sheet was left without a target,
    // and nothing happens.
    const std::optional<TransferChoice> choice = co_await TransferSheet::ask(owner, window);
    if (!choice) {
        co_return;
    }
    // The call may have changed while the sheet was open. The choice names the line it was made
    // for, and without this check the transfer could hit a different one.
    if (!CallLineGuard::isCurrent(owner, choice->lineId)) {
        CallLineGuard::tellLost(window);
        co_return;
    }
    const AppLocalizations &l10n = AppLocalizations::current();
    CallController &controller = owner->notifier(callControllerProvider);
    QString message;
    try {
        if (choice->attended) {
            co_await controller.startConsult(choice->target);
            message = l10n.callMsgCalling(choice->label);
        } else {
            // Taken by the far end: the bar shows it under way, then tells how it ended.
            co_await controller.transfer(choice->target, choice->label);
        }
    } catch (...) {
        // The call is still here: say why instead of claiming it went.
        message = callActionFailure(std::current_exception());
    }
    // For a plain transfer the message is empty unless it failed; refresh() reports progress and
    // outcome.
    if (window && !message.isEmpty()) {
        SnackBar::show(window, message);
    }
}

// Like openTransfer(), but the chosen target is always called as a consultation; choice->attended
// plays no part.
QCoro::Task<> CallBar::openConsult()
{
    kit::ProviderContainer *owner = container();
    QPointer<CallBar> self(this);
    QPointer<QWidget> window = this->window();
    const std::optional<TransferChoice> choice
        = co_await TransferSheet::ask(owner, window, AppLocalizations::current().callAddCallTitle(), false);
    if (!choice) {
        co_return;
    }
    if (!CallLineGuard::isCurrent(owner, choice->lineId)) {
        CallLineGuard::tellLost(window);
        co_return;
    }
    QString message;
    try {
        co_await owner->notifier(callControllerProvider).startConsult(choice->target);
        message = AppLocalizations::current().callMsgCalling(choice->label);
    } catch (...) {
        message = callActionFailure(std::current_exception());
    }
    // The message is shown only while the bar still has a call to which it belongs. self comes
    // first in the test because hasCall() needs a living bar. A failure has been logged by then in
    // any case.
    if (self && self->hasCall() && window) {
        SnackBar::show(window, message);
    }
}

QCoro::Task<> CallBar::conference()
{
    kit::ProviderContainer *owner = container();
    QPointer<CallBar> self(this);
    QPointer<QWidget> window = this->window();
    // The lines may join later (a line still rings): the bar announces it when they do.
    try {
        co_await owner->notifier(callControllerProvider).merge();
    } catch (...) {
        const QString message = callActionFailure(std::current_exception());
        // A failed merge is of interest only as long as the call lasts, so the message is dropped
        // without one.
        if (self && self->hasCall() && window) {
            SnackBar::show(window, message);
        }
    }
}

QCoro::Task<> CallBar::completeAttended()
{
    kit::ProviderContainer *owner = container();
    // Completing the transfer can end the call here and take the bar with it, so only the window
    // is needed for the message.
    QPointer<QWidget> window = this->window();
    // Once the far end took it, the bar follows the transfer and tells how it ended.
    QString message;
    try {
        co_await owner->notifier(callControllerProvider).completeAttendedTransfer();
    } catch (...) {
        message = callActionFailure(std::current_exception());
    }
    if (window && !message.isEmpty()) {
        SnackBar::show(window, message);
    }
}

QCoro::Task<> CallBar::record()
{
    kit::ProviderContainer *owner = container();
    QPointer<QWidget> window = this->window();
    QString failure;
    try {
        co_await owner->notifier(callControllerProvider).toggleRecording();
    } catch (const AppFailure &error) {
        // A known failure is told by its kind, anything else with the general recording message.
        // Success needs no message: the record button and badge follow the call's recording flag
        // in refresh().
        failure = AppLocalizations::failureMessage(error.kind());
    } catch (...) {
        failure = AppLocalizations::current().callMsgRecordFailed();
    }
    if (!failure.isEmpty() && window) {
        SnackBar::show(window, failure);
    }
}

// Wraps the pad in a task of its own, which ends when the pad's task does; the click handler
// starts it without waiting.
QCoro::Task<> showDtmfPad(kit::ProviderContainer *container, QWidget *host)
{
    co_await DtmfPad::show(container, host);
}

// The same arrangement for the live AI sheet, with the bar passed as host.
QCoro::Task<> showLiveCallAi(kit::ProviderContainer *container, QWidget *host)
{
    co_await LiveCallAiSheet::show(container, host);
}

} // namespace tervanis
