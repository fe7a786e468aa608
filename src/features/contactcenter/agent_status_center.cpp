/*
 * Lets an agent see and change their presence, take a break with a reason, and join or leave
 * queues. The pane watches the session, status, break reason and queue providers, and refresh
 * turns their values into widgets built once in the constructor. A click starts a free coroutine
 * that calls the agent repository and, once that succeeds, writes the status provider or
 * invalidates the queue providers, which brings refresh round again. Because the pane, the
 * container or the sign-in may change during a request, each coroutine takes guarded pointers, the
 * user key and its message texts before it first waits. Reason chips and queue cards are rebuilt
 * only when a text key of their contents changes.
 */
#include "features/contactcenter/agent_status_center.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/call_state_colors.h"
#include "data/providers/agent_providers.h"
#include "data/providers/call_providers.h"
#include "domain/contracts/agent_repository.h"
#include "domain/entities/session.h"
#include "kit/async/fire_and_forget.h"
#include "shared/async_status.h"
#include "features/contactcenter/cc_widgets.h"
#include "shared/flow_layout.h"
#include "services/session/auth_controller.h"
#include "shared/avatar.h"
#include "shared/plain_label.h"
#include "shared/progress_ring.h"
#include "shared/snack_bar.h"
#include "shared/state_views.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tervanis {

namespace {

// Colours written as 0xAARRGGBB, so the leading FF makes them opaque. This one is what
// colorFromHex falls back to when a colour text cannot be read.
constexpr quint32 neutralGrey = 0xFF8A93A1;
constexpr quint32 identityPurple = 0xFF7C4DBF;
constexpr int identitySize = 42;
constexpr int optionHeight = 62;
constexpr int optionGap = 9;
constexpr int optionDot = 11;
constexpr int headerDot = 8;
constexpr int chipDot = 8;
constexpr int chipGap = 7;
constexpr int statusQueueDot = 9;
constexpr int smallSpinner = 16;
constexpr int spinnerBox = 30;
constexpr qreal disabledOpacity = 0.45;

// The local code for a break. It is compared against the status provider to decide whether a
// change must first end a break, so a break has to be stored under exactly this code.
const QString pausedCode = QStringLiteral("paused");
const QString availableCode = QStringLiteral("available");

// The code drives requests, colours and selection, while the label and description are texts of
// the language in force when the option was built. After a language change the options must be
// fetched again.
struct StatusOption
{
    QString code;
    QString label;
    QString description;
};

// The order is a contract: the constructor fills m_options in this order, and refresh and the
// language handler then pair card i with entry i. The list must therefore keep the same length and
// order from one call to the next.
QList<StatusOption> statusOptions()
{
    const auto &l10n = AppLocalizations::current();
    return {
        {availableCode, l10n.ccStatusAvailable(), l10n.ccDescAvailable()},
        {QStringLiteral("busy"), l10n.ccStatusBusy(), l10n.ccDescBusy()},
        {QStringLiteral("wrap_up"), l10n.ccStatusWrapUp(), l10n.ccDescWrapUp()},
        {QStringLiteral("dnd"), l10n.ccStatusDnd(), l10n.ccDescDnd()},
        {pausedCode, l10n.ccStatusPaused(), l10n.ccDescPaused()},
    };
}

QColor optionColour(const QString &code)
{
    return code == pausedCode ? callColors().paused : callColors().forPresence(code);
}

// The platform reports a break as "on_break"; the agent sees it as paused.
QString localStatusOf(const QString &server)
{
    return server == u"on_break" ? pausedCode : server;
}

// Takes the ids from what the queues provider holds now and starts no request of its own. Queues
// without an id are dropped because the ids go straight into repository calls. The result can be
// empty: queueAction stops on that, while pausing and unpausing pass the empty list on.
QStringList myQueueIdsIn(kit::ProviderContainer *container)
{
    QStringList ids;
    for (const CallQueue &queue : loadedOrEmpty(container->read(queuesProvider))) {
        if (!queue.id.isEmpty()) {
            ids.append(queue.id);
        }
    }
    return ids;
}

// Asks the session at the moment of the action, so the answer does not depend on the enabled state
// that the last refresh gave the cards.
bool mayChangePresence(kit::ProviderContainer *container)
{
    return SessionRbac::can(container->read(sessionProvider), QStringLiteral("presence:update"));
}

// The host is the window, which may be destroyed while a request is running. The guarded pointer
// is then null and the notice is dropped.
void showNotice(const QPointer<QWidget> &host, const QString &text)
{
    if (host) {
        SnackBar::show(host, text);
    }
}

// Who an answer belongs to: the user signed in when the change was asked for.
std::optional<QString> signedInUser(kit::ProviderContainer *container)
{
    return container->read(sessionUserKeyProvider);
}

// The container, when it is still there and the same user is still signed in. An answer that comes after the pane
// closed is still that user's and is applied (the title bar and the tray show it); after a sign-out it is nobody's.
kit::ProviderContainer *stillFor(const kit::WeakContainer &weak, const std::optional<QString> &user)
{
    kit::ProviderContainer *live = weak.get();
    return live && user && live->read(sessionUserKeyProvider) == user ? live : nullptr;
}

// Takes the platform's word for the status; a failed read leaves the local one. The read when the pane opens
// counts only while the pane is open (viewRequired).
QCoro::Task<> adoptServerStatus(QPointer<QWidget> view, kit::ProviderContainer *container, bool viewRequired)
{
    // Both are taken before the wait, since the raw container pointer must not be used after it.
    // stillFor compares this user with the one signed in when the answer arrives.
    const kit::WeakContainer weak(*container);
    const std::optional<QString> user = signedInUser(container);
    QString status;
    try {
        status = co_await container->read(agentRepositoryProvider)->currentStatus();
    } catch (...) {
        co_return;
    }
    // With viewRequired false the answer counts even when the pane has gone, which is what
    // setStatusAction needs after a refused change. With it true, a closed pane discards the
    // answer.
    if (auto *live = stillFor(weak, user); live && (view || !viewRequired)) {
        // The translation happens before storing: "on_break" goes into the provider as "paused",
        // so the paused card is selected and the next status change knows that it has to end a
        // break.
        live->set(agentStatusProvider, localStatusOf(status));
    }
}

// Moves the agent to the target status and stores it locally only after the platform accepted it.
// Leaving a break takes several requests: from paused to busy it sends unpause, then available,
// then busy. From any other status one request is enough.
QCoro::Task<> setStatusAction(QPointer<QWidget> view, kit::ProviderContainer *container, QString target)
{
    if (!mayChangePresence(container)) {
        co_return;
    }
    const kit::WeakContainer weak(*container);
    const std::optional<QString> user = signedInUser(container);
    // Notices are shown on the window instead of the pane, so they still appear when the pane is
    // closed during the request but its window stays.
    const QPointer<QWidget> host = view ? view->window() : nullptr;
    const QString failedText = AppLocalizations::current().ccStatusChangeFailed();
    const QString current = container->read(agentStatusProvider);
    // Choosing the status already held sends nothing. The comparison uses the local status, which
    // may be one adopted earlier from the platform.
    if (current == target) {
        co_return;
    }
    // Fetched before the first wait, because later requests in this coroutine must not go through
    // the raw container pointer again.
    const auto repository = container->read(agentRepositoryProvider);
    bool failed = false;
    if (current == pausedCode) {
        try {
            // The queue ids are an argument of the call, so they are read before the coroutine is
            // suspended and the container pointer is still good.
            co_await repository->unpause(myQueueIdsIn(container));
        } catch (...) {
            // The status requests that follow decide whether the agent left the break.
        }
        try {
            co_await repository->setStatus(availableCode);
        } catch (...) {
            // This failure counts only when available is the goal. On the way from paused to busy,
            // a refused available is ignored and the busy request below decides the outcome.
            failed = target == availableCode;
        }
        // When the target is available, the request above was already the final one and is not
        // sent twice.
        if (target != availableCode) {
            try {
                co_await repository->setStatus(target);
            } catch (...) {
                failed = true;
            }
        }
    } else {
        try {
            co_await repository->setStatus(target);
        } catch (...) {
            failed = true;
        }
    }
    // Checked before both outcomes: after a sign-out neither the new status nor the failure notice
    // may reach whoever uses the application next.
    auto *live = stillFor(weak, user);
    if (!live) {
        co_return;
    }
    if (!failed) {
        live->set(agentStatusProvider, target);
        co_return;
    }
    // The agent must never believe a change went through that the platform refused: say so and show what the
    // platform holds now.
    showNotice(host, failedText);
    // Passes false so that the platform's answer corrects the local status even when the pane was
    // closed meanwhile, as other parts of the window show it too.
    co_await adoptServerStatus(view, live, false);
}

// Starts a break with the given reason code for the agent's loaded queues. The local status turns
// to paused only after the platform accepted; on a failure it stays as it was and a notice is
// shown.
QCoro::Task<> pauseAction(QPointer<QWidget> view, kit::ProviderContainer *container, QString reason)
{
    if (!mayChangePresence(container)) {
        co_return;
    }
    const kit::WeakContainer weak(*container);
    const std::optional<QString> user = signedInUser(container);
    const QPointer<QWidget> host = view ? view->window() : nullptr;
    const QString failedText = AppLocalizations::current().ccPauseFailed();
    try {
        // The repository and the queue ids are both read from the container before the call
        // suspends. Afterwards the container is reached only through stillFor.
        co_await container->read(agentRepositoryProvider)->pause(reason, myQueueIdsIn(container));
    } catch (...) {
        showNotice(host, failedText);
        co_return;
    }
    if (auto *live = stillFor(weak, user)) {
        live->set(agentStatusProvider, pausedCode);
    }
}

// Joins all of the agent's loaded queues, or leaves all of them when join is false. Leaving passes
// no ids, so it does not depend on the queue list being loaded. The texts are picked up front, so
// the notice uses the language of the moment of the click.
QCoro::Task<> queueAction(QPointer<QWidget> view, kit::ProviderContainer *container, bool join)
{
    const QPointer<QWidget> host = view ? view->window() : nullptr;
    const auto &l10n = AppLocalizations::current();
    const QString doneText = join ? l10n.ccJoinedQueues() : l10n.ccLeftQueues();
    const QString failedText = l10n.ccQueueSessionFailed();
    const kit::WeakContainer weak(*container);
    const std::optional<QString> user = signedInUser(container);
    const auto repository = container->read(agentRepositoryProvider);
    try {
        if (join) {
            const QStringList ids = myQueueIdsIn(container);
            // With no queues loaded there is nothing to log in to, so the agent is told so and no
            // request goes out.
            if (ids.isEmpty()) {
                showNotice(host, l10n.ccNoQueuesAssigned());
                co_return;
            }
            co_await repository->queueLogin(ids);
            // A successful join also makes the agent available locally. Leaving does not touch the
            // local status.
            if (auto *live = stillFor(weak, user)) {
                live->set(agentStatusProvider, availableCode);
            }
        } else {
            co_await repository->queueLogout();
        }
    } catch (...) {
        showNotice(host, failedText);
        co_return;
    }
    auto *live = stillFor(weak, user);
    if (!live) {
        co_return;
    }
    // Both lists are fetched again because the queue cards combine them: one gives the queues, the
    // other says which of them are connected. The success notice follows only for the same
    // signed-in user.
    live->invalidate(queuesProvider);
    live->invalidate(activeQueueIdsProvider);
    showNotice(host, doneText);
}

// Logs the agent in to or out of one queue. The switch has already flipped when this starts, so a
// refusal has to undo it: restore runs on failure only, and only while the view exists.
QCoro::Task<> toggleQueueAction(
    QPointer<QWidget> view, kit::ProviderContainer *container, QString id, bool on, std::function<void()> restore)
{
    const QPointer<QWidget> host = view ? view->window() : nullptr;
    const QString failedText = AppLocalizations::current().ccQueueToggleFailed();
    const kit::WeakContainer weak(*container);
    const std::optional<QString> user = signedInUser(container);
    const auto repository = container->read(agentRepositoryProvider);
    // Built before the awaits: a braced list inside a co_await expression trips the compiler.
    const QStringList ids(id);
    try {
        if (on) {
            co_await repository->queueLogin(ids);
            // Joining even a single queue marks the agent as available locally, the same as
            // joining all of them. Leaving one does not change the status.
            if (auto *live = stillFor(weak, user)) {
                live->set(agentStatusProvider, availableCode);
            }
        } else {
            co_await repository->queueLogout(ids);
        }
    } catch (...) {
        showNotice(host, failedText);
        if (view) {
            restore();
        }
        co_return;
    }
    // The switch is already in its new position, so no restore is needed. Fetching both lists
    // again brings the connected count and the card outline into line with it.
    if (auto *live = stillFor(weak, user)) {
        live->invalidate(activeQueueIdsProvider);
        live->invalidate(queuesProvider);
    }
}

// Takes the first letter of at most two words: "support team north" gives "ST". Runs of white
// space count as one gap, and a blank name gives an empty string, though refresh puts in a
// fallback name before it calls this.
QString initialsOf(const QString &name)
{
    const QStringList words = name.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QString initials;
    for (qsizetype i = 0; i < words.size() && i < 2; ++i) {
        initials += words.at(i).left(1).toUpper();
    }
    return initials;
}

QLabel *captionLabel(const QString &text, QWidget *parent)
{
    auto *label = plainLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setProperty("tvRole", QStringLiteral("muted"));
    return label;
}

// Used as the first page of both page stacks, which is why refreshReasons and refreshQueues select
// index 0 while loading.
QWidget *smallSpinnerBox(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setFixedHeight(spinnerBox);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ProgressRing(smallSpinner, box), 0, Qt::AlignLeft | Qt::AlignVCenter);
    return box;
}

// A break reason: its colour as a tinted pill with a dot and the name.
class PauseReasonChip : public QAbstractButton
{
public:
    // A colour text that cannot be read still gives a usable chip, as colorFromHex then returns a
    // neutral grey. The reason's code is not kept as a field; the click handler in refreshReasons
    // holds its own copy.
    PauseReasonChip(const PauseReason &reason, QWidget *parent)
        : QAbstractButton(parent), m_colour(AgentStatusCenter::colorFromHex(reason.color))
    {
        setObjectName(QStringLiteral("reasonChip-") + reason.code);
        setText(reason.name);
        setCursor(Qt::PointingHandCursor);
        QFont f = font();
        f.setPixelSize(12);
        f.setWeight(QFont::Medium);
        setFont(f);
    }
    QColor colour() const { return m_colour; }
    QSize sizeHint() const override
    {
        // Must agree with the offsets in paintEvent. A text 50 px wide gives 50 + 8 + 30 = 88; the
        // text area then starts at 12 + 8 + 6 = 26 and is 88 - 8 - 24 = 56 wide, which leaves 6 px
        // on each side of the need: spare room inside it and a margin after it.
        return {QFontMetrics(font()).horizontalAdvance(text()) + chipDot + 30, 30};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled()) {
            p.setOpacity(disabledOpacity);
        }
        QColor fill = m_colour;
        // The tint multiplies the colour's own alpha, so a half-transparent colour stays
        // proportionally fainter: an alpha of 0.5 gives a fill of 0.06 and an outline of 0.20.
        fill.setAlphaF(m_colour.alphaF() * 0.12);
        QColor line = m_colour;
        line.setAlphaF(m_colour.alphaF() * 0.40);
        // Half a pixel inward on each side, because a pen 1 px wide is centred on the path and
        // would otherwise be cut off at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(fill);
        p.setPen(QPen(line, 1));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour);
        p.drawEllipse(QRectF(12, (height() - chipDot) / 2.0, chipDot, chipDot));
        p.setPen(AppColors::text());
        p.drawText(QRectF(12 + chipDot + 6, 0, width() - chipDot - 24, height()), Qt::AlignLeft | Qt::AlignVCenter,
            text());
    }

private:
    QColor m_colour;
};

// A description as drawn in a card of the given text width: one line when it fits; else broken after the last
// word that fits, the rest on a second line, cut with an ellipsis only when even that is too long.
QStringList statusDescriptionLines(const QString &text, const QFontMetrics &metrics, int width)
{
    // Each path returns one or two lines and never an empty list. fitHeight relies on this when it
    // subtracts one from the count.
    if (metrics.horizontalAdvance(text) <= width) {
        return {text};
    }
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString first;
    qsizetype used = 0;
    // Adds words while the line still fits, and leaves used at the first word that does not. If
    // "Not taking" fits but "Not taking calls" does not, used stops at 2 and the rest from "calls"
    // on becomes the second line.
    for (; used < words.size(); ++used) {
        const QString longer = first.isEmpty() ? words.at(used) : first + QLatin1Char(' ') + words.at(used);
        if (metrics.horizontalAdvance(longer) > width) {
            break;
        }
        first = longer;
    }
    // Even the first word is too wide, so there is no place to break. The whole text is shortened
    // onto one line instead.
    if (first.isEmpty()) {
        return {metrics.elidedText(text, Qt::ElideRight, width)};
    }
    return {first, metrics.elidedText(words.mid(used).join(QLatin1Char(' ')), Qt::ElideRight, width)};
}

} // namespace

// A status choice of the grid: dot, label, description; the current status is outlined in brand. The card is as
// high as its description needs: a description too long for one line at the card's width takes a second line.
class StatusOptionButton : public QAbstractButton
{
public:
    StatusOptionButton(const StatusOption &option, QWidget *parent) : QAbstractButton(parent), m_option(option)
    {
        // shownDescription finds a card by this name, so the prefix and the code have to stay the
        // same in both places.
        setObjectName(QStringLiteral("statusOption-") + option.code);
        // As high as the description needs, and as high as the other card of its row.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The height for a one-line description. It is only a start: fitHeight raises it once the
        // real width is known. sizeHint returns the minimum sizes, so the layout follows the
        // change.
        setMinimumHeight(optionHeight);
        setMinimumWidth(120);
        setCursor(Qt::PointingHandCursor);
        setText(option.label);
    }

    // Replaces the whole option, code included, so the caller must pass the entry that belongs to
    // this card. Another language can need a different number of lines at the same width, hence
    // the new height calculation.
    void setTexts(const StatusOption &option)
    {
        m_option = option;
        setText(option.label);
        fitHeight();
        update();
    }
    QStringList descriptionLines() const
    {
        return statusDescriptionLines(m_option.description, QFontMetrics(descriptionFont()), descriptionWidth());
    }
    void setSelected(bool selected)
    {
        // refresh calls this for each card whenever it runs, so an unchanged value must not cause
        // a repaint.
        if (selected != m_selected) {
            m_selected = selected;
            setProperty("selected", selected);
            update();
        }
    }
    bool selected() const { return m_selected; }
    QString description() const { return m_option.description; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Without the right to change the status the cards are shown, faded, and say why on hover.
        if (!isEnabled()) {
            p.setOpacity(disabledOpacity);
        }
        // The inset is half of the 1.5 px pen used for the selected card, so the outline stays
        // inside the widget. The thinner outline of the other cards fits as well.
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        QColor fill = m_selected ? AppColors::brand() : AppColors::surface();
        if (m_selected) {
            fill.setAlphaF(0.10);
        }
        p.setBrush(fill);
        p.setPen(QPen(m_selected ? AppColors::brand() : AppColors::border(), m_selected ? 1.5 : 1.0));
        p.drawRoundedRect(box, 10, 10);
        p.setPen(Qt::NoPen);
        p.setBrush(optionColour(m_option.code));
        const qreal left = 12;
        p.drawEllipse(QRectF(left, 15, optionDot, optionDot));
        QFont title = font();
        title.setPixelSize(13);
        title.setWeight(QFont::DemiBold);
        p.setFont(title);
        p.setPen(AppColors::text());
        // The title starts right of the dot, at 12 + 11 + 8 = 31. At the minimum width of 120 it
        // has 120 - 31 - 8 = 81 px before it is shortened. The description starts at the left edge
        // of the dot and has more room.
        const qreal textLeft = left + optionDot + 8;
        const QRectF titleRect(textLeft, 9, width() - textLeft - 8, 22);
        p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(title).elidedText(m_option.label, Qt::ElideRight, int(titleRect.width())));
        const QFont small = descriptionFont();
        p.setFont(small);
        p.setPen(AppColors::textMuted());
        qreal top = descriptionTop;
        for (const QString &line : descriptionLines()) {
            p.drawText(QRectF(descriptionLeft, top, descriptionWidth(), descriptionLineHeight),
                Qt::AlignLeft | Qt::AlignVCenter, line);
            // The step is the same line spacing by which fitHeight enlarges the card for a second
            // line, so the space below the text stays the same. Changing one calls for changing
            // the other.
            top += QFontMetrics(small).lineSpacing();
        }
    }

    // The layout settles the width only here, and a narrower card may need a second description
    // line.
    void resizeEvent(QResizeEvent *event) override
    {
        QAbstractButton::resizeEvent(event);
        fitHeight();
    }

private:
    static constexpr int descriptionLeft = 12;
    static constexpr int descriptionTop = 34;
    static constexpr int descriptionLineHeight = 18;

    QFont descriptionFont() const
    {
        QFont small = font();
        small.setPixelSize(11);
        return small;
    }
    // Shared by the line breaking and the painting, so a line that was measured to fit also fits
    // where it is drawn. A card 120 px wide leaves 120 - 12 - 8 = 100.
    int descriptionWidth() const { return width() - descriptionLeft - 8; }

    QSize sizeHint() const override { return {minimumWidth(), minimumHeight()}; }

    // The width decides the lines, the lines the height; a new height leaves the width, and so the lines, as
    // they are.
    void fitHeight()
    {
        // One line gives 62. With a line spacing of 13, two lines give 62 + 13 = 75.
        const int wanted
            = optionHeight + int(descriptionLines().size() - 1) * QFontMetrics(descriptionFont()).lineSpacing();
        // Setting the height leads to another resize and so back here. The comparison ends that
        // round as soon as the height is right.
        if (minimumHeight() != wanted) {
            setMinimumHeight(wanted);
            updateGeometry();
        }
    }

    StatusOption m_option;
    bool m_selected = false;
};

// Accepts a colour text with or without "#". Six digits get an opaque alpha in front, so "#3366CC"
// is read as FF3366CC; eight digits are read as alpha, red, green, blue. An empty text, a
// character that is not a hex digit, or a value above 32 bits gives the neutral grey.
QColor AgentStatusCenter::colorFromHex(const QString &text)
{
    QString hex = text;
    hex.remove(QLatin1Char('#'));
    if (hex.size() == 6) {
        hex.prepend(QStringLiteral("FF"));
    }
    bool ok = false;
    const quint64 value = hex.toULongLong(&ok, 16);
    if (!ok || hex.isEmpty() || value > 0xFFFFFFFFULL) {
        return QColor::fromRgba(neutralGrey);
    }
    return QColor::fromRgba(quint32(value));
}

// Covers "offline" too, which has no card in the grid. A code not listed here is returned
// unchanged, so a status the platform sends under another name appears in the identity line as its
// raw code.
QString AgentStatusCenter::statusWord(const QString &code)
{
    const auto &l10n = AppLocalizations::current();
    if (code == u"available") {
        return l10n.ccStatusAvailable();
    }
    if (code == u"busy") {
        return l10n.ccWordBusy();
    }
    if (code == u"paused") {
        return l10n.ccStatusPaused();
    }
    if (code == u"wrap_up") {
        return l10n.ccStatusWrapUp();
    }
    if (code == u"dnd") {
        return l10n.ccStatusDnd();
    }
    if (code == u"offline") {
        return l10n.ccWordOffline();
    }
    return code;
}

// Gives the description lines as broken at the card's present width, so the result can change
// after a resize. A code without a card, such as "offline", gives an empty list.
QStringList AgentStatusCenter::shownDescription(const QString &code) const
{
    for (const StatusOptionButton *option : m_options) {
        if (option->objectName() == QStringLiteral("statusOption-") + code) {
            return option->descriptionLines();
        }
    }
    return {};
}

// Builds the widgets once, leaving empty whatever depends on the session, the status or the lists,
// since refresh fills that in. Texts fixed here have to be set again in the language handler
// below, so a new fixed label needs an entry there.
AgentStatusCenter::AgentStatusCenter(QWidget *parent) : QWidget(parent), kit::Consumer(this)
{
    setObjectName(QStringLiteral("agentStatusCenter"));
    const auto &l10n = AppLocalizations::current();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *header = new PanelHeader(l10n.ccMyStatus(), nullptr, this);
    header->setObjectName(QStringLiteral("agentStatusHeader"));
    outer->addWidget(header);

    // Only the body scrolls. The header was added to the outer layout before it and stays in view.
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll, 1);
    auto *body = new QWidget(scroll);
    scroll->setWidget(body);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    // Identity.
    auto *identity = new QHBoxLayout();
    identity->setSpacing(12);
    m_initials = new Avatar(QString(), identityPurple, identitySize, QString(), body);
    identity->addWidget(m_initials);
    auto *who = new QVBoxLayout();
    who->setSpacing(3);
    m_name = plainLabel(QString(), body);
    m_name->setObjectName(QStringLiteral("identityName"));
    QFont nameFont = m_name->font();
    nameFont.setPixelSize(14);
    nameFont.setWeight(QFont::DemiBold);
    m_name->setFont(nameFont);
    who->addWidget(m_name);
    auto *statusLine = new QHBoxLayout();
    statusLine->setSpacing(6);
    // Just a starting colour; refresh sets the one for the actual status.
    m_statusDot = new ColourDot(headerDot, callColors().available, body);
    statusLine->addWidget(m_statusDot);
    m_statusWord = plainLabel(QString(), body);
    m_statusWord->setObjectName(QStringLiteral("identityStatus"));
    m_statusWord->setProperty("tvRole", QStringLiteral("muted"));
    statusLine->addWidget(m_statusWord, 1);
    who->addLayout(statusLine);
    identity->addLayout(who, 1);
    column->addLayout(identity);

    // Status grid.
    auto *grid = new QGridLayout();
    grid->setSpacing(optionGap);
    const QList<StatusOption> options = statusOptions();
    for (qsizetype i = 0; i < options.size(); ++i) {
        auto *option = new StatusOptionButton(options.at(i), body);
        const QString code = options.at(i).code;
        connect(option, &QAbstractButton::clicked, this, [this, code] {
            // A break needs a reason, and the card does not ask for one: it takes the first loaded
            // reason, or "break" when none is loaded. m_firstReason is read at the time of the
            // click, so it follows the list as it changes.
            if (code == pausedCode) {
                runPause(m_firstReason.isEmpty() ? QStringLiteral("break") : m_firstReason);
            } else {
                runSetStatus(code);
            }
        });
        // Two cards to a row: index 3 goes to row 1, column 1, and index 4 starts row 2 alone.
        // m_options gets the cards in the same order, which the lookups by position depend on.
        grid->addWidget(option, int(i / 2), int(i % 2));
        m_options.append(option);
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    m_noRight = plainLabel(l10n.ccNoPresenceRight(), body);
    m_noRight->setObjectName(QStringLiteral("noPresenceRight"));
    m_noRight->setProperty("tvRole", QStringLiteral("muted"));
    m_noRight->setWordWrap(true);
    m_noRight->hide();
    column->addWidget(m_noRight);

    // Break reasons.
    auto *reasonsCaption = captionLabel(l10n.ccBreakReason(), body);
    column->addWidget(reasonsCaption);
    // Shows one of four pages: spinner, failure with retry, empty message, chips. The spinner has
    // to be added first because it is selected by index 0; the others are selected by pointer.
    m_reasonPages = new QStackedWidget(body);
    m_reasonPages->addWidget(smallSpinnerBox(m_reasonPages));
    m_reasonsFailed = new QWidget(m_reasonPages);
    auto *failedRow = new QHBoxLayout(m_reasonsFailed);
    failedRow->setContentsMargins(0, 0, 0, 0);
    auto *failedText = plainLabel(l10n.ccReasonsFailed(), m_reasonsFailed);
    failedText->setObjectName(QStringLiteral("reasonsFailed"));
    failedText->setProperty("tvRole", QStringLiteral("muted"));
    failedText->setWordWrap(true);
    failedRow->addWidget(failedText, 1);
    m_reasonsRetry = new QPushButton(l10n.retry(), m_reasonsFailed);
    m_reasonsRetry->setObjectName(QStringLiteral("reasonsRetry"));
    m_reasonsRetry->setProperty("tvRole", QStringLiteral("outlined"));
    // Invalidating makes the provider load again. refreshReasons watches it and changes the page
    // by itself, so nothing else is needed here.
    connect(m_reasonsRetry, &QPushButton::clicked, this, [this] { widgetRef().invalidate(pauseReasonsProvider); });
    failedRow->addWidget(m_reasonsRetry);
    m_reasonPages->addWidget(m_reasonsFailed);
    m_reasonsMessage = plainLabel(l10n.ccReasonsEmpty(), m_reasonPages);
    m_reasonsMessage->setObjectName(QStringLiteral("reasonsEmpty"));
    m_reasonsMessage->setProperty("tvRole", QStringLiteral("muted"));
    m_reasonPages->addWidget(m_reasonsMessage);
    m_reasonChips = new QWidget(m_reasonPages);
    m_reasonChips->setObjectName(QStringLiteral("reasonChips"));
    // Constructed on the widget, so it becomes that widget's layout. refreshReasons gets it back
    // through layout() and no pointer is kept.
    new FlowLayout(m_reasonChips, chipGap);
    m_reasonPages->addWidget(m_reasonChips);
    column->addWidget(m_reasonPages);

    // Queues.
    auto *queuesCaption = new QHBoxLayout();
    auto *queuesTitle = captionLabel(l10n.ccMyQueues(), body);
    queuesCaption->addWidget(queuesTitle, 1);
    m_connectedCount = plainLabel(QString(), body);
    m_connectedCount->setObjectName(QStringLiteral("connectedCount"));
    m_connectedCount->setProperty("tvRole", QStringLiteral("faint"));
    queuesCaption->addWidget(m_connectedCount);
    column->addLayout(queuesCaption);
    m_queuePages = new QStackedWidget(body);
    m_queuePages->addWidget(smallSpinnerBox(m_queuePages));
    // One label serves both the failed and the empty case. refreshQueues sets the text each time
    // before it shows this page, which is why it starts empty and is not set in the language
    // handler.
    m_queuesMessage = plainLabel(QString(), m_queuePages);
    m_queuesMessage->setObjectName(QStringLiteral("queuesMessage"));
    m_queuesMessage->setProperty("tvRole", QStringLiteral("muted"));
    m_queuePages->addWidget(m_queuesMessage);
    m_queueList = new QWidget(m_queuePages);
    m_queueRows = new QVBoxLayout(m_queueList);
    m_queueRows->setContentsMargins(0, 0, 0, 0);
    m_queueRows->setSpacing(8);
    m_queuePages->addWidget(m_queueList);
    column->addWidget(m_queuePages);

    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    m_joinAll = new QPushButton(AppIcons::icon(AppIcons::login, Qt::white, 16), l10n.ccJoinAll(), body);
    m_joinAll->setObjectName(QStringLiteral("joinAllQueues"));
    m_joinAll->setProperty("tvRole", QStringLiteral("primary"));
    m_joinAll->setCursor(Qt::PointingHandCursor);
    m_leaveAll = new QPushButton(AppIcons::icon(AppIcons::logout, AppColors::textMuted(), 16), l10n.ccLeaveAll(), body);
    m_leaveAll->setObjectName(QStringLiteral("leaveAllQueues"));
    m_leaveAll->setProperty("tvRole", QStringLiteral("outlined"));
    m_leaveAll->setCursor(Qt::PointingHandCursor);
    for (QPushButton *button : {m_joinAll, m_leaveAll}) {
        button->setMinimumHeight(36);
        buttons->addWidget(button, 1);
    }
    // A click handler cannot wait for the coroutine, so it is started and left to run. The pane is
    // handed over as a guarded pointer, which lets it be destroyed while the request is still
    // running.
    connect(m_joinAll, &QPushButton::clicked, this,
        [this] { kit::fireAndForget(queueAction(this, &widgetRef().container(), true)); });
    connect(m_leaveAll, &QPushButton::clicked, this,
        [this] { kit::fireAndForget(queueAction(this, &widgetRef().container(), false)); });
    column->addLayout(buttons);
    column->addStretch(1);

    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this, header, failedText,
                                                                                    reasonsCaption, queuesTitle] {
        const auto &now = AppLocalizations::current();
        header->setTitle(now.ccMyStatus());
        failedText->setText(now.ccReasonsFailed());
        m_reasonsRetry->setText(now.retry());
        m_reasonsMessage->setText(now.ccReasonsEmpty());
        m_joinAll->setText(now.ccJoinAll());
        m_leaveAll->setText(now.ccLeaveAll());
        // Pairs each fresh text with the card at the same position. This works because
        // statusOptions keeps its order in every language.
        const QList<StatusOption> texts = statusOptions();
        for (qsizetype i = 0; i < texts.size(); ++i) {
            m_options.at(i)->setTexts(texts.at(i));
        }
        reasonsCaption->setText(now.ccBreakReason());
        m_noRight->setText(now.ccNoPresenceRight());
        // The keys hold data only, not the language. Without clearing them the refresh would find
        // them unchanged and leave the chip tooltips and the agent counts of the queue cards in
        // the old language.
        m_reasonsKey.clear();
        queuesTitle->setText(now.ccMyQueues());
        m_queuesKey.clear();
        widgetRef().scheduleRefresh();
    });
    // The queue cards and button icons carry colours of the mode they were built in.
    connect(AppColors::notifier(), &AppColorsNotifier::modeChanged, this, [this] {
        // The join button's icon is white in both modes and can stay as it is.
        m_leaveAll->setIcon(AppIcons::icon(AppIcons::logout, AppColors::textMuted(), 16));
        m_queuesKey.clear();
        widgetRef().scheduleRefresh();
    });
    // Comes after the widgets and connections are in place, because refresh uses the member
    // widgets and m_options without checking that they exist.
    startWatching();

    // The platform's word on the status, read once the pane is up.
    QTimer::singleShot(0, this, [this] { kit::fireAndForget(adoptServerStatus(this, &widgetRef().container(), true)); });
}

AgentStatusCenter::~AgentStatusCenter() = default;

void AgentStatusCenter::runSetStatus(const QString &code)
{
    kit::fireAndForget(setStatusAction(this, &widgetRef().container(), code));
}

void AgentStatusCenter::runPause(const QString &reason)
{
    kit::fireAndForget(pauseAction(this, &widgetRef().container(), reason));
}

// Brings the whole pane in line with the providers. Using watch makes each value read here a
// reason to run again, so the action coroutines only have to change a provider and never touch the
// widgets for the status.
void AgentStatusCenter::refresh(kit::WidgetRef &ref)
{
    const auto &l10n = AppLocalizations::current();
    const std::optional<Session> session = ref.watch(sessionProvider);
    const QString status = ref.watch(agentStatusProvider);

    const QString fullName = session ? session->fullName : QString();
    // A missing session and a name of nothing but spaces both lead to the fallback, so the avatar
    // and the title are not left blank.
    const QString name = fullName.trimmed().isEmpty() ? l10n.ccAgentFallback() : fullName;
    m_initials->setInitials(initialsOf(name));
    QString title = name;
    if (session && session->extension) {
        const QString own = session->extension->marcable();
        // An empty result adds nothing; otherwise the title reads, for example, "Name · Ext. 204".
        if (!own.isEmpty()) {
            title += QStringLiteral(" · Ext. ") + own;
        }
    }
    m_name->setText(title);
    m_statusDot->setColour(callColors().forPresence(status));
    m_statusWord->setText(statusWord(status));

    // Has to be set before refreshReasons runs, because the chips take their enabled state and
    // tooltip from m_mayChange.
    m_mayChange = SessionRbac::can(session, QStringLiteral("presence:update"));
    const QString why = m_mayChange ? QString() : l10n.ccNoPresenceRight();
    const QList<StatusOption> options = statusOptions();
    for (qsizetype i = 0; i < options.size(); ++i) {
        StatusOptionButton *option = m_options.at(i);
        // A status without a card, such as "offline", leaves every card unselected.
        option->setSelected(options.at(i).code == status);
        option->setEnabled(m_mayChange);
        option->setCursor(m_mayChange ? Qt::PointingHandCursor : Qt::ArrowCursor);
        option->setToolTip(why);
    }
    m_noRight->setVisible(!m_mayChange);
    refreshReasons(ref);
    refreshQueues(ref);
}

// Picks the page for the current state and rebuilds the chips only when their contents changed.
// The provider is watched before the first return, so a later change brings this back whichever
// page is showing.
void AgentStatusCenter::refreshReasons(kit::WidgetRef &ref)
{
    const auto &l10n = AppLocalizations::current();
    const auto reasons = ref.watch(pauseReasonsProvider);
    const QList<PauseReason> list = loadedOrEmpty(reasons);
    // Set ahead of the early returns so that the paused card's reason follows the list in every
    // state. An empty string makes the card use its fallback.
    m_firstReason = list.isEmpty() ? QString() : list.first().code;
    // The spinner is for the first load only. A reload that still has earlier values keeps the
    // chips on screen.
    if (reasons.isLoading() && !reasons.hasValue()) {
        m_reasonPages->setCurrentIndex(0);
        return;
    }
    // An error takes precedence over earlier values, so the retry button appears even if reasons
    // had been loaded before.
    if (reasons.hasError()) {
        m_reasonPages->setCurrentWidget(m_reasonsFailed);
        return;
    }
    if (list.isEmpty()) {
        m_reasonPages->setCurrentWidget(m_reasonsMessage);
        return;
    }
    m_reasonPages->setCurrentWidget(m_reasonChips);
    // Starts with the right to change presence, since that decides the chips' enabled state and
    // tooltip: gaining the right turns "0" into "1" and forces a rebuild. The control characters
    // separate fields and entries, so "ab" followed by "c" gives a different key from "a" followed
    // by "bc".
    QString key = m_mayChange ? QStringLiteral("1") : QStringLiteral("0");
    for (const PauseReason &reason : list) {
        key += reason.code + QChar(0x1f) + reason.name + QChar(0x1f) + reason.color + QChar(0x1e);
    }
    if (key == m_reasonsKey) {
        return;
    }
    m_reasonsKey = key;
    QLayout *flow = m_reasonChips->layout();
    // takeAt hands over the layout item but not its widget, so both are deleted here. Leaving out
    // the widget would keep the old chip as a child of the page.
    while (QLayoutItem *item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const PauseReason &reason : list) {
        auto *chip = new PauseReasonChip(reason, m_reasonChips);
        chip->setEnabled(m_mayChange);
        chip->setToolTip(m_mayChange ? QString() : l10n.ccNoPresenceRight());
        if (!m_mayChange) {
            chip->setCursor(Qt::ArrowCursor);
        }
        // A copy, because the loop's reference into the local list is gone by the time of a click.
        const QString code = reason.code;
        connect(chip, &QAbstractButton::clicked, this, [this, code] { runPause(code); });
        flow->addWidget(chip);
    }
}

// Combines two providers, the agent's queues and the ids of the connected ones. Both are watched
// before the first return, so a change in either runs this again even while a message is showing.
void AgentStatusCenter::refreshQueues(kit::WidgetRef &ref)
{
    const auto &l10n = AppLocalizations::current();
    const QStringList active = loadedOrEmpty(ref.watch(activeQueueIdsProvider));
    m_connectedCount->setText(l10n.ccConnectedCount(active.size()));
    const auto queues = ref.watch(queuesProvider);
    // Only a first load shows the spinner. During a reload the earlier cards stay, which avoids
    // flicker after each switch.
    if (queues.isLoading() && !queues.hasValue()) {
        m_queuePages->setCurrentIndex(0);
        return;
    }
    // A failed load shows the message here when there is no earlier value, and further down when
    // there is one. Old cards are not shown next to an error.
    if (queues.hasError() && !queues.hasValue()) {
        m_queuesMessage->setText(l10n.ccQueuesFailed());
        m_queuePages->setCurrentWidget(m_queuesMessage);
        return;
    }
    const QList<CallQueue> list = queues.hasError() ? QList<CallQueue>() : queues.value();
    if (queues.hasError()) {
        m_queuesMessage->setText(l10n.ccQueuesFailed());
        m_queuePages->setCurrentWidget(m_queuesMessage);
        return;
    }
    if (list.isEmpty()) {
        m_queuesMessage->setText(l10n.ccQueuesEmpty());
        m_queuePages->setCurrentWidget(m_queuesMessage);
        return;
    }
    m_queuePages->setCurrentWidget(m_queueList);
    QString key;
    for (const CallQueue &queue : list) {
        // Holds everything a card displays from the data, including whether the queue is
        // connected: when an agent leaves a queue, its flag goes from 1 to 0 and the cards are
        // rebuilt with a plain outline. A new field shown on the card must be added here too, or
        // its changes would not appear.
        key += queue.id + QChar(0x1f) + queue.name + QChar(0x1f) + queue.agents + QChar(0x1f)
            + QString::number(queue.color) + QChar(0x1f) + (active.contains(queue.id) ? u'1' : u'0') + QChar(0x1e);
    }
    if (key == m_queuesKey) {
        return;
    }
    m_queuesKey = key;
    // The rows are removed together with their cards. The switch and labels are children of the
    // card and go with it.
    while (QLayoutItem *item = m_queueRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const CallQueue &queue : list) {
        const bool connected = active.contains(queue.id);
        auto *card = new QFrame(m_queueList);
        card->setObjectName(QStringLiteral("queueToggle-") + queue.id);
        // The selector names this one card. A bare QFrame rule would also reach the labels inside
        // it, because QLabel derives from QFrame, and give them a border of their own.
        card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: %3px solid %4; border-radius: 10px; }")
                                .arg(card->objectName(), AppColors::surface().name(),
                                    connected ? QStringLiteral("1.5") : QStringLiteral("1"),
                                    (connected ? AppColors::brand() : AppColors::border()).name()));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(12, 9, 12, 9);
        row->setSpacing(10);
        row->addWidget(new ColourDot(statusQueueDot, QColor::fromRgba(queue.color), card));
        auto *texts = new QVBoxLayout();
        texts->setSpacing(2);
        auto *name = plainLabel(queue.name, card);
        name->setObjectName(QStringLiteral("queueName"));
        QFont nameFont = name->font();
        nameFont.setPixelSize(13);
        nameFont.setWeight(QFont::DemiBold);
        name->setFont(nameFont);
        texts->addWidget(name);
        auto *agents = plainLabel(l10n.ccQueueAgents(queue.agents, connected), card);
        agents->setObjectName(QStringLiteral("queueAgents"));
        agents->setProperty("tvRole", QStringLiteral("muted"));
        QFont agentsFont = agents->font();
        agentsFont.setPixelSize(12);
        agents->setFont(agentsFont);
        texts->addWidget(agents);
        row->addLayout(texts, 1);
        auto *toggle = new ToggleSwitch(card);
        toggle->setObjectName(QStringLiteral("queueSwitch"));
        toggle->setChecked(connected);
        const QString id = queue.id;
        // Listens to clicked, which setChecked does not emit, so setting the position from the
        // data above sends no request. The id is copied since the loop variable does not outlive
        // this function.
        connect(toggle, &QAbstractButton::clicked, this, [this, id](bool on) {
            QPointer<AgentStatusCenter> self(this);
            // A refused change puts the switch back to what the lists say.
            auto restore = [self] {
                if (self) {
                    // After a refusal the lists are unchanged, so the key would match and the
                    // refresh would skip the cards, leaving the switch in the position the agent
                    // clicked. Clearing it forces a rebuild from the lists.
                    self->m_queuesKey.clear();
                    self->widgetRef().scheduleRefresh();
                }
            };
            kit::fireAndForget(toggleQueueAction(this, &widgetRef().container(), id, on, restore));
        });
        row->addWidget(toggle);
        m_queueRows->addWidget(card);
    }
}

} // namespace tervanis
