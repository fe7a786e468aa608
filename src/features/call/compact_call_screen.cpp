/*
 * Shows the current call as a centred column of labels over a row of controls and a hang-up
 * button. refresh() reads the call, its lines, the live assistant and any transfer, keeps the call
 * and the line count in members and rewrites the widgets from them. Clicks run the other way, to
 * the call controller or to a pad or sheet; no click handler here touches a button's look, which
 * refresh() sets. Whether the screen shows depends on the shell's permission and on the call's
 * state, and a change of either ends in applyVisibility().
 */
#include "features/call/compact_call_screen.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "core/theme/call_state_colors.h"
#include "features/call/call_bar.h"
#include "features/call/call_control_button.h"
#include "features/call/call_line_guard.h"
#include "features/call/call_timer_label.h"
#include "features/call/incoming_call_overlay.h"
#include "features/call/transfer_sheet.h"
#include "kit/async/fire_and_forget.h"
#include "services/telephony/call_controller.h"
#include "services/telephony/live_call_ai_notifier.h"
#include "shared/plain_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int kBadge = 96;
constexpr int kControl = 56;
const QColor kAmber = QColor::fromRgba(0xFFF5A524);

QFont textFont(int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font(QString::fromLatin1(AppTheme::fontFamily));
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// Reads the theme's colours at the moment of the call, so a look kept from earlier does not follow
// a change of theme.
CallControlButton::Look themedLook()
{
    return {
        AppColors::surfaceSunken(), AppColors::text(), AppColors::text(), AppColors::surface(), AppColors::textMuted()};
}

// A record toggle that fails is dropped here: the controller keeps (or restores) the flag the button shows.
QCoro::Task<> toggleRecordingQuietly(kit::ProviderContainer *container)
{
    try {
        co_await container->notifier(callControllerProvider).toggleRecording();
    } catch (...) { }
}

} // namespace

CompactCallScreen::CompactCallScreen(kit::ProviderContainer *container, QWidget *parent)
    : QWidget(parent), kit::Consumer(this, container)
{
    setObjectName(QStringLiteral("CompactCallScreen"));

    m_status = plainLabel({}, this);
    m_status->setAlignment(Qt::AlignCenter);
    m_initials = plainLabel({}, this);
    m_initials->setFixedSize(kBadge, kBadge);
    m_initials->setAlignment(Qt::AlignCenter);
    m_initials->setFont(textFont(32, QFont::DemiBold));
    m_name = plainLabel({}, this);
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setWordWrap(true);
    m_name->setFont(textFont(22, QFont::DemiBold));
    m_number = plainLabel({}, this);
    m_number->setAlignment(Qt::AlignCenter);
    m_number->setProperty("tvRole", QStringLiteral("muted"));
    m_timer = new CallTimerLabel(this);
    QFont timerFont = textFont(20, QFont::Medium);
    m_timer->setFont(timerFont);
    m_timer->setAlignment(Qt::AlignCenter);
    m_lines = new QLabel(this);
    m_lines->setAlignment(Qt::AlignCenter);
    m_lines->setProperty("tvRole", QStringLiteral("muted"));

    // The order must match the Control enum: control() uses the enum value as an index into
    // m_controls, so transfer (3) has to be the fourth entry. A swapped entry would connect a
    // button to another button's action. The live-assistant label is empty here because refresh()
    // sets it in the current language.
    const struct
    {
        char16_t icon;
        const char *label;
    } controls[] = {{AppIcons::mic, "Silenciar"}, {AppIcons::pause, "Espera"}, {AppIcons::dialpad, "Teclado"},
        {AppIcons::swapHoriz, "Transferir"}, {AppIcons::autoAwesome, ""}, {AppIcons::fiberManualRecord, "Grabar"}};
    auto *controlRow = new QHBoxLayout;
    controlRow->setSpacing(14);
    controlRow->addStretch(1);
    for (const auto &entry : controls) {
        auto *button = new CallControlButton(entry.icon, QString::fromUtf8(entry.label), themedLook(), kControl, this);
        m_controls.append(button);
        controlRow->addWidget(button);
    }
    controlRow->addStretch(1);
    // Kept out of m_controls, so the loop at the end of refresh() that renews the looks leaves its
    // solid colour alone.
    m_hangup = new CallControlButton(AppIcons::callEnd, QString(), themedLook(), 64, this);
    m_hangup->setShowLabel(false);
    m_hangup->setSolid(callColors().busy);
    m_hangup->setAccessibleName(QStringLiteral("Colgar"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 24, 20, 28);
    column->setSpacing(10);
    // This stretch and the one at the end share the spare height, which keeps the column centred
    // vertically.
    column->addStretch(1);
    column->addWidget(m_status);
    column->addWidget(m_initials, 0, Qt::AlignHCenter);
    column->addWidget(m_name);
    column->addWidget(m_number);
    column->addWidget(m_timer);
    column->addWidget(m_lines);
    column->addSpacing(14);
    column->addLayout(controlRow);
    column->addSpacing(18);
    column->addWidget(m_hangup, 0, Qt::AlignHCenter);
    column->addStretch(1);

    kit::ProviderContainer *owner = &widgetRef().container();
    // Looks the controller up at each click instead of holding a reference to it from
    // construction.
    const auto controller = [owner]() -> CallController & { return owner->notifier(callControllerProvider); };
    connect(control(Control::mute), &QAbstractButton::clicked, this,
        [controller] { kit::fireAndForget(controller().toggleMute()); });
    connect(control(Control::hold), &QAbstractButton::clicked, this,
        [controller] { kit::fireAndForget(controller().toggleHold()); });
    connect(control(Control::keypad), &QAbstractButton::clicked, this,
        [this, owner] { kit::fireAndForget(showDtmfPad(owner, this)); });
    connect(control(Control::transfer), &QAbstractButton::clicked, this,
        [this, owner] { kit::fireAndForget(transfer(owner, this)); });
    connect(control(Control::liveAi), &QAbstractButton::clicked, this,
        [this, owner] { kit::fireAndForget(showLiveCallAi(owner, this)); });
    connect(control(Control::record), &QAbstractButton::clicked, this,
        [owner] { kit::fireAndForget(toggleRecordingQuietly(owner)); });
    // The line count is read at the click, not at connection time: with two or more lines the
    // button ends them all, otherwise just the current call.
    connect(m_hangup, &QAbstractButton::clicked, this,
        [this, controller] { kit::fireAndForget(m_lineCount > 1 ? controller().hangupAll() : controller().hangup()); });
    // The status and the live-assistant label take their language inside refresh(), so a new
    // locale needs a full run of it.
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] { widgetRef().refreshNow(); });
    // Hidden until a call asks for the screen. Watching starts last because refresh() writes to
    // the widgets built above.
    hide();
    startWatching();
}

// Waits for the agent's choice in the sheet, and then checks again what may have changed
// meanwhile: first that the container still exists, then that the chosen line is still the current
// one. The container is held weakly across the wait for that reason. A cancelled sheet ends here
// without a message.
QCoro::Task<> CompactCallScreen::transfer(kit::ProviderContainer *container, QWidget *host)
{
    const kit::WeakContainer weak(*container);
    const std::optional<TransferChoice> choice = co_await TransferSheet::ask(container, host);
    kit::ProviderContainer *live = weak.get();
    if (!choice || !live) {
        co_return;
    }
    // The controller calls below name no line, so without this check a choice made for one call
    // could be carried out on another.
    if (!CallLineGuard::isCurrent(live, choice->lineId)) {
        CallLineGuard::tellLost(host ? host->window() : nullptr);
        co_return;
    }
    CallController &controller = live->notifier(callControllerProvider);
    if (choice->attended) {
        co_await runCallAction(host, controller.startConsult(choice->target));
    } else {
        co_await runCallAction(host, controller.transfer(choice->target, choice->label));
    }
}

CallControlButton *CompactCallScreen::control(Control control) const
{
    return m_controls.at(int(control));
}

void CompactCallScreen::setAllowed(bool allowed)
{
    m_allowed = allowed;
    applyVisibility();
}

bool CompactCallScreen::wantsToShow() const
{
    // A ringing call is left out, so the screen appears once the state moves on from incoming; a
    // held call still shows.
    return m_allowed && m_call && m_call->state != CallState::incoming;
}

void CompactCallScreen::applyVisibility()
{
    setVisible(wantsToShow());
    // isVisible() is also false while a parent is hidden, so the screen is raised above its
    // siblings only when it is really on view.
    if (isVisible()) {
        raise();
    }
}

void CompactCallScreen::paintEvent(QPaintEvent *)
{
    // Opaque: it covers the section views underneath.
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::bg());
}

// Everything is watched before the early return, so a run without a call still follows all four
// sources. m_call has to be set before applyVisibility(), which decides from it.
void CompactCallScreen::refresh(kit::WidgetRef &ref)
{
    m_call = ref.watch(callControllerProvider);
    const kit::AsyncValue<QList<ActiveCall>> lines = ref.watch(callLinesProvider);
    // Lines that are still loading or have failed count as 0, which hides the conference label and
    // leaves the hang-up button ending a single call.
    m_lineCount = lines.hasValue() ? int(lines.value().size()) : 0;
    const bool liveAi = !ref.watch(liveCallAiProvider).isEmpty();
    const std::optional<TransferProgress> transfer = ref.watch(transferProgressProvider);
    applyVisibility();
    // Without a call the screen is already hidden, so the old texts may stay until the next call
    // overwrites them.
    if (!m_call) {
        return;
    }
    const ActiveCall &call = *m_call;
    const bool held = call.state == CallState::held;

    // One status wins, in this order: a transfer without an outcome, hold, mute, recording, plain
    // call. A muted call that is being recorded reads "SILENCIADO"; once a transfer has its
    // outcome, the call's own state shows again.
    QString status = QStringLiteral("EN LLAMADA");
    QColor colour = callColors().available;
    if (transfer && !transfer->outcome) {
        status = transferProgressText(AppLocalizations::current(), *transfer);
        colour = kAmber;
    } else if (held) {
        status = QStringLiteral("EN ESPERA");
        colour = kAmber;
    } else if (call.muted) {
        status = QStringLiteral("SILENCIADO");
        colour = callColors().busy;
    } else if (call.recording) {
        status = QStringLiteral("GRABANDO");
        colour = callColors().recording;
    }
    // The size follows hold and mute, not the text chosen above: transfer progress on a held call
    // is set at 15 px, on a plain call at 12.
    QFont statusFont = textFont(held || call.muted ? 15 : 12, QFont::DemiBold);
    statusFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    m_status->setFont(statusFont);
    m_status->setText(status);
    m_status->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));

    m_initials->setText(IncomingCallOverlay::badgeInitials(call.remoteName));
    // Half the badge's side as radius, 48 for 96 px, makes the square label a circle.
    m_initials->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: %3px;")
                                  .arg(AppColors::brandSoft().name(), AppColors::brand().name())
                                  .arg(kBadge / 2));
    m_name->setText(call.remoteName);
    m_number->setText(call.remoteNumber);
    m_timer->setStartedAt(call.startedAt);
    m_lines->setVisible(m_lineCount > 1);
    m_lines->setText(QString::number(m_lineCount) + QStringLiteral(" líneas en conferencia"));

    CallControlButton *mute = control(Control::mute);
    // The mute icon shows the present state, a crossed microphone while muted, whereas the hold
    // icon shows what a click will do: play while held, pause otherwise.
    mute->setIcon(call.muted ? AppIcons::micOff : AppIcons::mic);
    mute->setActive(call.muted);
    CallControlButton *hold = control(Control::hold);
    hold->setIcon(held ? AppIcons::playArrow : AppIcons::pause);
    hold->setActive(held);
    CallControlButton *ai = control(Control::liveAi);
    ai->setLabel(AppLocalizations::current().callCtrlLiveAi());
    ai->setActive(liveAi);
    CallControlButton *rec = control(Control::record);
    rec->setLabel(call.recording ? QStringLiteral("Detener") : QStringLiteral("Grabar"));
    rec->setRecordingLook(call.recording);
    // Renews the colours given at construction, so that the row follows the theme in force at this
    // refresh.
    for (CallControlButton *button : std::as_const(m_controls)) {
        button->setLook(themedLook());
    }
}

} // namespace tervanis
