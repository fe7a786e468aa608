/*
 * Lets a host watch and steer a running meeting: a controller polls who waits and who is present,
 * and a side panel draws them. A timer tick or an ended action runs refresh(), which fetches both
 * lists, stores them and emits changed(); the panel answers by redrawing its spinner, rows and
 * visibility from the controller's state. Clicks go the other way, from a row's stored callback
 * through approve(), mute() and the like into modAction(), which holds the busy flag until the
 * poll after the action is over. The panel keeps a reference to the controller, so the controller
 * has to outlive it.
 */
#include "features/video/meeting_moderation.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_icons.h"
#include "data/providers/repository_providers.h"
#include "domain/contracts/repositories.h"
#include "features/video/meeting_panel_frame.h"
#include "features/video/video_text.h"
#include "features/video/video_widgets.h"
#include "kit/async/fire_and_forget.h"
#include "shared/plain_label.h"
#include "shared/progress_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace tervanis {

MeetingModeration::MeetingModeration(kit::WeakContainer container, VideoRoom videoRoom, bool isHost, QObject *parent)
    : QObject(parent)
    , m_container(container)
    , m_videoRoom(std::move(videoRoom))
    , m_isHost(isHost)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(pollIntervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] { kit::fireAndForget(refresh()); });
}

MeetingModeration::~MeetingModeration() = default;

void MeetingModeration::start()
{
    // A second start() while the timer runs changes nothing, and a guest never polls.
    if (!m_isHost || m_timer->isActive()) {
        return;
    }
    // The timer's first tick comes a full interval later, so this extra poll spares the host an
    // empty panel for the first five seconds.
    kit::fireAndForget(refresh());
    m_timer->start();
}

void MeetingModeration::stop()
{
    // Only later ticks are cancelled. A poll already waiting for its answers still stores them and
    // emits changed().
    m_timer->stop();
}

QCoro::Task<> MeetingModeration::refresh()
{
    kit::ProviderContainer *container = m_container.get();
    if (!m_isHost || !container) {
        co_return;
    }
    // The object can be destroyed while a request is out. QPointer then turns null, which the
    // resumed coroutine checks before it touches a member.
    QPointer<MeetingModeration> self(this);
    // The shared_ptr lives in the coroutine frame and keeps the repository alive across both
    // waits.
    const std::shared_ptr<VideoRepository> repository = container->read(videoRepositoryProvider);
    // Both requests go out together; a failure of either keeps both lists as they were.
    auto pendingTask = repository->pending(m_videoRoom.id);
    auto participantsTask = repository->participants(m_videoRoom.id);
    // An optional left empty means the request failed. An empty list alone couldn't tell that
    // apart from a waiting room with nobody in it.
    std::optional<QList<VideoPending>> pending;
    std::optional<QList<VideoParticipant>> participants;
    try {
        pending = co_await std::move(pendingTask);
    } catch (...) { }
    // A try block of its own lets this answer be awaited even when the first request threw.
    try {
        participants = co_await std::move(participantsTask);
    } catch (...) { }
    if (!self || !pending || !participants) {
        co_return;
    }
    // Both lists are replaced before the one signal, so listeners never see a new waiting list
    // beside an old participant list.
    m_pending = *pending;
    m_participants = *participants;
    Q_EMIT changed();
}

void MeetingModeration::setOpen(bool open)
{
    // Only a real change is signalled, so closing a closed panel causes no redraw.
    if (m_open != open) {
        m_open = open;
        Q_EMIT changed();
    }
}

// Runs one host action and then a poll, with m_busy set for the whole stretch. The action is taken
// by value, so the callable and the id it captured live in this coroutine's frame until it ends. A
// call that is turned away finishes at once and tells its caller nothing.
QCoro::Task<> MeetingModeration::modAction(Action action)
{
    if (m_busy || !m_isHost) {
        co_return;
    }
    kit::ProviderContainer *container = m_container.get();
    if (!container) {
        co_return;
    }
    QPointer<MeetingModeration> self(this);
    const std::shared_ptr<VideoRepository> repository = container->read(videoRepositoryProvider);
    // Set before the first wait, so a second click that arrives while the request is out meets the
    // guard above. The signal then lets the panel disable its buttons and show the spinner.
    m_busy = true;
    Q_EMIT changed();
    try {
        co_await action(*repository, m_videoRoom.id);
    } catch (...) {
        // The poll that follows shows how things really stand.
    }
    // refresh() is a member and must not be called once the object is gone, hence a check here and
    // another after the poll.
    if (!self) {
        co_return;
    }
    // The flag stays set during the poll. Released earlier, the buttons would come alive on rows
    // that still show the state from before the action, such as a person just admitted.
    co_await refresh();
    if (self) {
        // Reached after a failed action or a failed poll too, since both swallow their exceptions;
        // otherwise the panel would stay disabled.
        m_busy = false;
        Q_EMIT changed();
    }
}

// Not a coroutine itself: it wraps the call and hands back modAction()'s task. The id is captured
// by value because the lambda outlives this function's parameters. The other actions with an id
// work the same way.
QCoro::Task<> MeetingModeration::approve(QString participantId)
{
    return modAction([participantId](VideoRepository &repository, const QString &roomId) {
        return repository.approve(roomId, participantId);
    });
}

QCoro::Task<> MeetingModeration::reject(QString participantId)
{
    return modAction([participantId](VideoRepository &repository, const QString &roomId) {
        return repository.reject(roomId, participantId);
    });
}

QCoro::Task<> MeetingModeration::approveAll()
{
    return modAction([](VideoRepository &repository, const QString &roomId) { return repository.approveAll(roomId); });
}

QCoro::Task<> MeetingModeration::mute(QString participantId)
{
    return modAction([participantId](VideoRepository &repository, const QString &roomId) {
        return repository.mute(roomId, participantId);
    });
}

QCoro::Task<> MeetingModeration::kick(QString participantId)
{
    return modAction([participantId](VideoRepository &repository, const QString &roomId) {
        return repository.kick(roomId, participantId);
    });
}

// ---- panel ----

namespace {

// A round avatar with initials.
class ModerationAvatar : public QWidget
{
public:
    explicit ModerationAvatar(QWidget *parent) : QWidget(parent) { setFixedSize(34, 34); }
    void set(const QString &initials, const QColor &colour)
    {
        m_initials = initials;
        m_colour = colour;
        // Schedules a repaint; nothing is drawn here, so several changes in a row can end in one
        // paint.
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without a pen the circle has no outline. The pen has to come back before the text, which
        // is drawn with it.
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        painter.drawEllipse(rect());
        painter.setPen(Qt::white);
        painter.setFont(videoFont(12.5, 600));
        painter.drawText(rect(), Qt::AlignCenter, m_initials);
    }

private:
    QString m_initials;
    QColor m_colour;
};

// One person: avatar, name and a second line, then up to two action buttons. Rows are kept and refilled.
class ModerationRow : public QWidget
{
public:
    explicit ModerationRow(QWidget *parent) : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 6, 10, 6);
        row->setSpacing(10);
        m_avatar = new ModerationAvatar(this);
        row->addWidget(m_avatar);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        m_title = plainLabel({}, this);
        // Names are written by other people, so markup in one is shown as typed and not rendered.
        m_title->setTextFormat(Qt::PlainText);
        m_title->setFont(videoFont(13.5, 500));
        m_title->setStyleSheet(QStringLiteral("color: %1;").arg(MeetingPalette::text.name()));
        m_subtitle = plainLabel({}, this);
        m_subtitle->setTextFormat(Qt::PlainText);
        m_subtitle->setFont(videoFont(11.5));
        m_subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(MeetingPalette::muted.name()));
        texts->addWidget(m_title);
        texts->addWidget(m_subtitle);
        // The stretch of 1 gives spare width to the texts, which keeps the buttons at the right
        // edge.
        row->addLayout(texts, 1);
        m_first = new QToolButton(this);
        m_second = new QToolButton(this);
        for (QToolButton *button : {m_first, m_second}) {
            button->setAutoRaise(true);
            button->setIconSize(QSize(20, 20));
            button->setCursor(Qt::PointingHandCursor);
            row->addWidget(button);
        }
        // Connected once for the life of the row. The handler looks up the stored action at click
        // time, so a refill changes what a click does without connecting again.
        connect(m_first, &QToolButton::clicked, this, [this] {
            if (m_firstAction) {
                m_firstAction();
            }
        });
        connect(m_second, &QToolButton::clicked, this, [this] {
            if (m_secondAction) {
                m_secondAction();
            }
        });
    }

    // Describes one action button for a single fill. The row takes it as an optional: no value
    // hides the button, while a value with an empty action shows it disabled.
    struct Button
    {
        char16_t icon = 0;
        QColor colour;
        QString tip;
        QString objectName;
        std::function<void()> action;
    };

    // Overwrites everything the row shows, because a pooled row may have stood for another person
    // before. The busy flag disables the buttons but leaves them visible, so the layout doesn't
    // jump during an action.
    void fill(const QString &initials, const QColor &avatar, const QString &title, const QString &subtitle,
        const std::optional<Button> &first, const std::optional<Button> &second, bool busy)
    {
        m_avatar->set(initials, avatar);
        setElided(m_title, title);
        m_subtitle->setText(subtitle);
        // A hidden label takes no space, so a person without a second line gets a centred name and
        // no gap below it.
        m_subtitle->setVisible(!subtitle.isEmpty());
        setButton(m_first, first, busy);
        setButton(m_second, second, busy);
        // Cleared when there is no button, so a callback for the row's former person isn't kept.
        m_firstAction = first ? first->action : nullptr;
        m_secondAction = second ? second->action : nullptr;
    }

private:
    void setElided(QLabel *label, const QString &text)
    {
        // The tooltip gets the whole text, since the label may show only its beginning.
        label->setToolTip(plainToolTip(text));
        // Measured with the label's own font, so the font has to be set before the first fill.
        // Text wider than 170 pixels is cut at the right and ends in an ellipsis.
        label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, 170));
    }

    static void setButton(QToolButton *button, const std::optional<Button> &spec, bool busy)
    {
        button->setVisible(spec.has_value());
        if (!spec) {
            return;
        }
        button->setObjectName(spec->objectName);
        button->setIcon(AppIcons::icon(spec->icon, spec->colour, 20));
        button->setToolTip(spec->tip);
        button->setAccessibleName(spec->tip);
        // Written on each fill, so a button disabled during an action comes back with the refill
        // that follows it.
        button->setEnabled(!busy && spec->action);
    }

    ModerationAvatar *m_avatar;
    QLabel *m_title;
    QLabel *m_subtitle;
    QToolButton *m_first;
    QToolButton *m_second;
    std::function<void()> m_firstAction;
    std::function<void()> m_secondAction;
};

// The first characters of the first two words, upper-cased; "?" for a blank name.
QString moderationInitials(const QString &name)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    // Splitting an empty string gives one empty part, not an empty list, which is why the test
    // below looks at the first part too.
    const QStringList parts = name.trimmed().split(spaces);
    if (parts.isEmpty() || parts.first().isEmpty()) {
        return QStringLiteral("?");
    }
    QString initials;
    for (qsizetype i = 0; i < parts.size() && i < 2; ++i) {
        const QString &part = parts.at(i);
        // A character outside the basic plane takes two UTF-16 units, and left(1) would cut it in
        // half. The pair is therefore taken whole. With plain letters, "ada king lovelace" gives
        // "a" and "k", and then "AK"; the third word is ignored.
        initials += part.at(0).isHighSurrogate() && part.size() > 1 ? part.left(2) : part.left(1);
    }
    return initials.toUpper();
}

namespace ModerationIcon {
// Code points for AppIcons::icon() on the row buttons and for videoGlyph() in the waiting room
// heading.
inline constexpr char16_t check = 0xe5ca;
inline constexpr char16_t cross = 0xe5cd;
inline constexpr char16_t mic = 0xe029;
inline constexpr char16_t micOff = 0xe02b;
inline constexpr char16_t leave = 0xe9ba;
inline constexpr char16_t door = 0xeb4f;
} // namespace ModerationIcon

// Starts without text; the section's refresh() writes it, because the headings carry a count.
QLabel *moderationHeading(QWidget *parent, const QColor &colour)
{
    auto *label = plainLabel({}, parent);
    label->setFont(videoFont(12.5, 600));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    return label;
}

} // namespace

// The two sections of the panel, refilled from the controller without rebuilding what is already there.
class MeetingModerationSection : public QWidget
{
public:
    // Builds the fixed parts only. Rows, counts and visibility come from refresh(), which the
    // panel calls; the section listens to no signal itself.
    MeetingModerationSection(MeetingModeration &moderation, QWidget *parent) : QWidget(parent), m_moderation(moderation)
    {
        const AppLocalizations &l10n = AppLocalizations::current();
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 10, 0, 10);
        column->setSpacing(2);

        // Heading, button and rows of the waiting room share one widget, so a single setVisible()
        // hides them all when nobody waits.
        m_waiting = new QWidget(this);
        auto *waitingColumn = new QVBoxLayout(m_waiting);
        waitingColumn->setContentsMargins(0, 0, 0, 10);
        waitingColumn->setSpacing(2);
        auto *waitingHead = new QHBoxLayout;
        waitingHead->setContentsMargins(16, 0, 10, 4);
        waitingHead->setSpacing(6);
        waitingHead->addWidget(videoGlyph(ModerationIcon::door, MeetingPalette::amber, 16, m_waiting));
        m_waitingTitle = moderationHeading(m_waiting, MeetingPalette::amber);
        waitingHead->addWidget(m_waitingTitle, 1);
        m_admitAll = new QPushButton(l10n.meetingModAdmitAll(), m_waiting);
        m_admitAll->setObjectName(QStringLiteral("meetingAdmitAll"));
        m_admitAll->setFlat(true);
        m_admitAll->setCursor(Qt::PointingHandCursor);
        m_admitAll->setFont(videoFont(12.5, 600));
        m_admitAll->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 4px 8px; }"
                                                 "QPushButton:disabled { color: %2; }")
                                      .arg(MeetingPalette::green.name(), MeetingPalette::muted.name()));
        connect(m_admitAll, &QPushButton::clicked, this, [this] { kit::fireAndForget(m_moderation.approveAll()); });
        waitingHead->addWidget(m_admitAll);
        waitingColumn->addLayout(waitingHead);
        m_waitingRows = new QVBoxLayout;
        m_waitingRows->setSpacing(0);
        waitingColumn->addLayout(m_waitingRows);
        column->addWidget(m_waiting);

        auto *roomHead = new QHBoxLayout;
        roomHead->setContentsMargins(16, 0, 10, 4);
        m_roomTitle = moderationHeading(this, MeetingPalette::muted);
        roomHead->addWidget(m_roomTitle);
        column->addLayout(roomHead);
        m_nobody = plainLabel(l10n.meetingModNobody(), this);
        m_nobody->setContentsMargins(16, 6, 16, 6);
        m_nobody->setFont(videoFont(13));
        m_nobody->setStyleSheet(QStringLiteral("color: %1;").arg(MeetingPalette::muted.name()));
        column->addWidget(m_nobody);
        m_roomRows = new QVBoxLayout;
        m_roomRows->setSpacing(0);
        column->addLayout(m_roomRows);
        // Takes up the spare height, so a short list stays at the top and its rows aren't spread
        // out.
        column->addStretch(1);
    }

    // Redraws both sections from the controller's present state. It keeps no record of what
    // changed, so calling it again with the same state gives the same picture.
    void refresh()
    {
        const AppLocalizations &l10n = AppLocalizations::current();
        const bool busy = m_moderation.isBusy();
        const QList<VideoPending> &pending = m_moderation.pending();
        const QList<VideoParticipant> &people = m_moderation.participants();

        m_waiting->setVisible(!pending.isEmpty());
        m_waitingTitle->setText(l10n.meetingModWaitingRoom(pending.size()));
        // With one person waiting, that row's own admit button does the same job.
        m_admitAll->setVisible(pending.size() > 1);
        m_admitAll->setEnabled(!busy);
        // Must come before the loop, which indexes the pool up to pending.size() - 1.
        resizeRows(m_waitingRows, m_waitingPool, pending.size());
        for (qsizetype i = 0; i < pending.size(); ++i) {
            const VideoPending &person = pending.at(i);
            // The callbacks outlive this pass, and the next poll replaces the list that person
            // refers to, so they keep a copy of the id.
            const QString id = person.id;
            m_waitingPool.at(i)->fill(moderationInitials(person.name), MeetingPalette::amber, person.name, person.email,
                ModerationRow::Button {ModerationIcon::check, MeetingPalette::green, l10n.meetingModAdmit(),
                    QStringLiteral("meetingAdmit"), [this, id] { kit::fireAndForget(m_moderation.approve(id)); }},
                ModerationRow::Button {ModerationIcon::cross, MeetingPalette::red, l10n.meetingModReject(),
                    QStringLiteral("meetingReject"), [this, id] { kit::fireAndForget(m_moderation.reject(id)); }},
                busy);
        }

        m_roomTitle->setText(l10n.meetingModInRoom(people.size()));
        m_nobody->setVisible(people.isEmpty());
        resizeRows(m_roomRows, m_roomPool, people.size());
        for (qsizetype i = 0; i < people.size(); ++i) {
            const VideoParticipant &person = people.at(i);
            const QString id = person.id;
            // Only the title carries the host label. The initials below are made from the bare
            // name, so the label can't slip into them.
            const QString title
                = person.isModerator ? person.name + QStringLiteral(" · ") + l10n.meetingModHost() : person.name;
            // Left empty for a moderator, which hides both buttons: a host can't mute or remove a
            // moderator from here.
            std::optional<ModerationRow::Button> mute;
            std::optional<ModerationRow::Button> kick;
            if (!person.isModerator) {
                mute = ModerationRow::Button {person.audioMuted ? ModerationIcon::micOff : ModerationIcon::mic,
                    MeetingPalette::text, l10n.meetingModMute(), QStringLiteral("meetingMute"),
                    [this, id] { kit::fireAndForget(m_moderation.mute(id)); }};
                kick = ModerationRow::Button {ModerationIcon::leave, MeetingPalette::red, l10n.meetingModKick(),
                    QStringLiteral("meetingKick"), [this, id] { kit::fireAndForget(m_moderation.kick(id)); }};
            }
            m_roomPool.at(i)->fill(moderationInitials(person.name), MeetingPalette::avatar, title,
                person.audioMuted ? l10n.meetingModMuted() : QString(), mute, kick, busy);
        }
    }

private:
    // Grows the pool when needed and never shrinks it. With 3 rows and a count of 5, two are
    // added; with a later count of 2, rows 2 to 4 are hidden and wait for reuse.
    void resizeRows(QVBoxLayout *layout, QList<ModerationRow *> &pool, qsizetype count)
    {
        while (pool.size() < count) {
            auto *row = new ModerationRow(this);
            layout->addWidget(row);
            pool.append(row);
        }
        for (qsizetype i = 0; i < pool.size(); ++i) {
            // Also shows rows again that an earlier, shorter list had hidden.
            pool.at(i)->setVisible(i < count);
        }
    }

    MeetingModeration &m_moderation;
    QWidget *m_waiting;
    QLabel *m_waitingTitle;
    QPushButton *m_admitAll;
    QVBoxLayout *m_waitingRows;
    QList<ModerationRow *> m_waitingPool;
    QLabel *m_roomTitle;
    QLabel *m_nobody;
    QVBoxLayout *m_roomRows;
    QList<ModerationRow *> m_roomPool;
};

MeetingModerationPanel::MeetingModerationPanel(MeetingModeration &moderation, QWidget *parent)
    : QWidget(parent), m_moderation(moderation)
{
    const MeetingPanelFrame frame
        = buildMeetingPanelFrame(this, panelWidth, AppLocalizations::current().meetingModTitle());
    // Closing only changes the controller. The panel hides when changed() comes back and refresh()
    // reads isOpen().
    connect(frame.close, &QToolButton::clicked, this, [this] { m_moderation.setOpen(false); });
    auto *ring = new ProgressRing(16, this);
    ring->setColour(MeetingPalette::text);
    m_spinner = ring;
    frame.headerExtras->addWidget(ring);
    frame.headerExtras->addStretch(1);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Clears the backgrounds inside the scroll area, so what paintEvent() draws for the panel
    // shows through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_sections = new MeetingModerationSection(moderation, scroll);
    // The scroll area takes ownership of the section; m_sections only points to it.
    scroll->setWidget(m_sections);
    frame.column->addWidget(scroll, 1);

    connect(&m_moderation, &MeetingModeration::changed, this, [this] { refresh(); });
    // Sets the first state by hand, as changed() may not fire for a while and a closed panel has
    // to start hidden.
    refresh();
}

void MeetingModerationPanel::refresh()
{
    m_spinner->setVisible(m_moderation.isBusy());
    m_sections->refresh();
    // Both conditions count, so for a guest the panel stays hidden even if setOpen(true) is
    // called.
    setVisible(m_moderation.isOpen() && m_moderation.isHost());
}

void MeetingModerationPanel::paintEvent(QPaintEvent *)
{
    paintMeetingPanel(this);
}

} // namespace tervanis
