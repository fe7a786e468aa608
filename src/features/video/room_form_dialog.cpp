/*
 * Lets a user fill in the settings of a video room in a modal dialog and sends them to the video
 * repository, as a new room or as a change to an existing one. The two coroutines at the end own a
 * form object, hand its address to the dialog and wait for the dialog's result before they read
 * it. Inside the dialog, control handlers write to that form straight away, and sync() carries the
 * form's state back to the controls that depend on it. Edits are therefore in the form even after
 * a cancel, so the result has to be checked before the form is used. After a successful call the
 * room list provider is invalidated, and a notice appears if the widget that started the action
 * still exists.
 */
#include "features/video/room_form_dialog.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "data/providers/messaging_providers.h"
#include "data/providers/repository_providers.h"
#include "data/providers/shell_selections.h"
#include "features/video/video_widgets.h"
#include "kit/reactive/reactive.h"
#include "shared/dialog_result.h"
#include "shared/plain_label.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace tervanis {

namespace {

// 365 days of 86400 seconds, with no allowance for leap years: counted from 15 June 2023 the last
// date offered is 14 June 2024.
constexpr qint64 kPickerSpanSeconds = 31536000;

QLabel *formCaption(const QString &text)
{
    auto *label = plainLabel(text);
    label->setFont(videoFont(12.5, 600));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::textMuted().name()));
    return label;
}

// Date then time, as one small modal step; the dates run from a minute before the reference to a year after.
class VideoDateTimePicker : public QDialog
{
public:
    // The date comes from the later of the two moments, the time of day from the shown one. With a
    // shown value of yesterday 09:30 and a reference of today 14:00, the picker opens on today at
    // 09:30.
    VideoDateTimePicker(const QDateTime &shown, const QDateTime &reference, QWidget *parent)
        : QDialog(parent), m_calendar(new QCalendarWidget), m_time(new QTimeEdit)
    {
        // The calendar limits whole dates, so the minute taken off matters just after midnight: a
        // reference of 00:00:30 on 5 May still allows 4 May, while one of 14:00 starts at its own
        // day.
        m_calendar->setMinimumDate(reference.addSecs(-60).date());
        m_calendar->setMaximumDate(reference.addSecs(kPickerSpanSeconds).date());
        m_calendar->setSelectedDate((shown < reference ? reference : shown).date());
        m_time->setDisplayFormat(QStringLiteral("HH:mm"));
        // Built from hour and minute alone so that seconds the display doesn't show are dropped:
        // 14:37:52 becomes 14:37:00.
        m_time->setTime(QTime(shown.time().hour(), shown.time().minute()));
        const AppLocalizations l10n = AppLocalizations::current();
        auto *buttons = new QDialogButtonBox;
        buttons->addButton(l10n.videoCancel(), QDialogButtonBox::RejectRole);
        buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto *column = new QVBoxLayout(this);
        column->addWidget(m_calendar);
        column->addWidget(m_time);
        column->addWidget(buttons);
        setWindowTitle(l10n.videoPickDateTime());
    }

    // Joins the two controls into one local date and time with zero seconds. It reads live
    // widgets, so call it while the picker still exists.
    QDateTime picked() const
    {
        return QDateTime(m_calendar->selectedDate(), QTime(m_time->time().hour(), m_time->time().minute()));
    }

private:
    QCalendarWidget *m_calendar;
    QTimeEdit *m_time;
};

// Ties one check box to one flag of the form. The pointer to member lets a single loop in the
// constructor read and write a different flag for each box.
struct OptionSpec
{
    // Becomes the object name of the check box, which is the key optionBox() searches for. It's a
    // bare pointer, so it must refer to a string that lives as long as the row, as the literals
    // below do.
    const char *field;
    bool VideoRoomForm::*member;
    QString title;
    // May be empty, in which case no hint line is added under the box.
    QString subtitle;
};

// The order of the rows is the order of the boxes on screen. A new option needs a bool in the form
// and a row here; the constructor builds and connects the rest.
QList<OptionSpec> optionSpecs(const AppLocalizations &l10n)
{
    return {{"audioOnly", &VideoRoomForm::audioOnly, l10n.videoAudioOnly(), l10n.videoRoomWithoutVideo()},
        {"allowRecording", &VideoRoomForm::allowRecording, l10n.videoRecordSession(), QString()},
        {"lobbyEnabled", &VideoRoomForm::lobbyEnabled, l10n.videoLobby(), l10n.videoLobbyHint()},
        {"waitForModerator", &VideoRoomForm::waitForModerator, l10n.videoWaitModerator(), l10n.videoWaitModeratorHint()},
        {"startAudioMuted", &VideoRoomForm::startAudioMuted, l10n.videoStartMuted(), QString()},
        {"startVideoMuted", &VideoRoomForm::startVideoMuted, l10n.videoStartCameraOff(), QString()}};
}

} // namespace

// The form is dereferenced at once and written to while the dialog is open, so it must not be null
// and must outlive the dialog. Controls are first filled from it, then connected, and a final
// sync() sets whatever depends on the type, times and options.
RoomFormDialog::RoomFormDialog(
    const QString &title, const QString &confirmLabel, VideoRoomForm *form, bool showEmails, QWidget *parent)
    : QDialog(parent)
    , m_form(form)
    , m_name(new QLineEdit(form->name))
    , m_types(new QButtonGroup(this))
    , m_schedule(new QFrame)
    , m_startButton(new QPushButton)
    , m_endButton(new QPushButton)
    , m_repeat(new QComboBox)
    , m_quality(new QComboBox)
    , m_max(new QLineEdit)
    , m_password(new QLineEdit(form->password))
{
    const AppLocalizations l10n = AppLocalizations::current();
    setWindowTitle(title);
    setObjectName(QStringLiteral("roomForm"));
    auto *content = new QWidget;
    // The content has to stay narrower than the 500 pixel dialog, because the horizontal scroll
    // bar is switched off below and wider content would be cut off with no way to reach it.
    content->setFixedWidth(460);
    auto *column = new QVBoxLayout(content);
    column->setSpacing(8);

    m_name->setObjectName(QStringLiteral("roomName"));
    m_name->setPlaceholderText(l10n.videoRoomNameHint());
    column->addWidget(formCaption(l10n.videoRoomName()));
    column->addWidget(m_name);
    // textEdited reports typing but not setText(), so a name set by code reaches the form through
    // accept() instead.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) { m_form->name = text; });

    column->addWidget(formCaption(l10n.videoMeetingType()));
    auto *typeRow = new QHBoxLayout;
    typeRow->setSpacing(0);
    const struct
    {
        QString value;
        char16_t icon;
        QString label;
    } types[] = {{QStringLiteral("instant"), VideoIcon::bolt, l10n.videoTypeInstant()},
        {QStringLiteral("scheduled"), VideoIcon::calendar, l10n.videoTypeScheduled()},
        {QStringLiteral("permanent"), VideoIcon::infinity, l10n.videoTypePermanent()}};
    for (const auto &type : types) {
        auto *segment = new QPushButton(AppIcons::icon(type.icon, AppColors::brand(), 16), type.label);
        segment->setCheckable(true);
        segment->setObjectName(QStringLiteral("type_") + type.value);
        // The stored value travels with the button as a property, apart from its translated label.
        // Both the click handler and sync() compare this value, so a change of language can't
        // alter what is saved.
        segment->setProperty("value", type.value);
        m_types->addButton(segment);
        typeRow->addWidget(segment, 1);
    }
    m_types->setExclusive(true);
    column->addLayout(typeRow);
    // buttonClicked comes from clicks and not from setChecked(), so sync() can check a segment
    // without calling back into setRoomType().
    connect(m_types, &QButtonGroup::buttonClicked, this,
        [this](QAbstractButton *button) { setRoomType(button->property("value").toString()); });

    m_schedule->setObjectName(QStringLiteral("scheduleBox"));
    QColor edge = AppColors::brand();
    edge.setAlphaF(0.3);
    // The selector names the object because QLabel derives from QFrame: a plain QFrame rule would
    // also draw the background and border around the captions inside. HexArgb keeps the 0.3
    // opacity of the edge, which the default colour name would lose.
    m_schedule->setStyleSheet(QStringLiteral("QFrame#scheduleBox { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                  .arg(AppColors::brandSoft().name(), edge.name(QColor::HexArgb)));
    auto *scheduleColumn = new QVBoxLayout(m_schedule);
    const auto dateRow = [&](const QString &label, QPushButton *button) {
        auto *row = new QHBoxLayout;
        auto *caption = plainLabel(label);
        caption->setFixedWidth(90);
        caption->setFont(videoFont(12.5, 500));
        button->setIcon(AppIcons::icon(VideoIcon::clock, AppColors::brand(), 16));
        row->addWidget(caption);
        row->addWidget(button, 1);
        scheduleColumn->addLayout(row);
    };
    m_startButton->setObjectName(QStringLiteral("pickStart"));
    m_endButton->setObjectName(QStringLiteral("pickEnd"));
    dateRow(l10n.videoStart(), m_startButton);
    dateRow(l10n.videoEndOptional(), m_endButton);
    connect(m_startButton, &QPushButton::clicked, this, [this] { pickTime(true); });
    connect(m_endButton, &QPushButton::clicked, this, [this] { pickTime(false); });
    const QList<QPair<QString, QString>> repeats {{QStringLiteral("none"), l10n.videoRepeatNone()},
        {QStringLiteral("daily"), l10n.videoRepeatDaily()}, {QStringLiteral("weekly"), l10n.videoRepeatWeekly()},
        {QStringLiteral("monthly"), l10n.videoRepeatMonthly()}};
    for (const auto &[value, label] : repeats) {
        m_repeat->addItem(label, value);
    }
    m_repeat->setObjectName(QStringLiteral("repeat"));
    scheduleColumn->addWidget(formCaption(l10n.videoRepeat()));
    scheduleColumn->addWidget(m_repeat);
    // activated fires for a choice by the user and not for setCurrentIndex(), so the sync() call
    // here doesn't trigger this handler again.
    connect(m_repeat, &QComboBox::activated, this, [this](int index) {
        m_form->repeat = m_repeat->itemData(index).toString();
        sync();
    });
    column->addWidget(m_schedule);

    const QList<QPair<QString, QString>> qualities {{QStringLiteral("low"), l10n.videoQualityLow()},
        {QStringLiteral("medium"), l10n.videoQualityMedium()}, {QStringLiteral("high"), l10n.videoQualityHigh()},
        {QStringLiteral("hd"), l10n.videoQualityHd()}};
    for (const auto &[value, label] : qualities) {
        m_quality->addItem(label, value);
    }
    // This has to come before the first sync(), which falls back to the first entry when it can't
    // find the form's value and would then show "low" for a quality missing from the list.
    if (m_quality->findData(form->videoQuality) < 0) {
        // An unknown quality is shown as it is and sent back unchanged unless another is picked.
        m_quality->addItem(form->videoQuality, form->videoQuality);
    }
    m_quality->setObjectName(QStringLiteral("quality"));
    connect(m_quality, &QComboBox::activated, this, [this](int index) {
        m_form->videoQuality = m_quality->itemData(index).toString();
    });
    m_max->setObjectName(QStringLiteral("max"));
    m_max->setPlaceholderText(QStringLiteral("auto"));
    m_max->setFixedWidth(130);
    // A hint for on-screen keyboards that doesn't stop other characters from being typed, so the
    // text still goes through parseVideoMax().
    m_max->setInputMethodHints(Qt::ImhDigitsOnly);
    // With no maximum set the field stays blank and its "auto" placeholder shows.
    if (form->maxParticipants) {
        m_max->setText(QString::number(*form->maxParticipants));
    }
    connect(m_max, &QLineEdit::textEdited, this, [this](const QString &text) { m_form->maxParticipants = parseVideoMax(text); });
    auto *qualityRow = new QGridLayout;
    qualityRow->addWidget(formCaption(l10n.videoQuality()), 0, 0);
    qualityRow->addWidget(formCaption(l10n.videoMax()), 0, 1);
    qualityRow->addWidget(m_quality, 1, 0);
    qualityRow->addWidget(m_max, 1, 1);
    qualityRow->setColumnStretch(0, 1);
    column->addLayout(qualityRow);

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::border().name()));
    column->addWidget(divider);
    for (const OptionSpec &spec : optionSpecs(l10n)) {
        auto *box = new QCheckBox(spec.title);
        box->setObjectName(QLatin1String(spec.field));
        // Set before the connection below, because toggled also fires for changes made by code and
        // would run sync() while the dialog is half built.
        box->setChecked(form->*spec.member);
        column->addWidget(box);
        if (!spec.subtitle.isEmpty()) {
            auto *hint = plainLabel(spec.subtitle);
            hint->setFont(videoFont(11.5));
            hint->setStyleSheet(QStringLiteral("color: %1; margin-left: 24px;").arg(AppColors::textFaint().name()));
            column->addWidget(hint);
        }
        // Copied out of the row because the handler outlives the list being looped over; a
        // captured reference to spec would dangle once the loop ends.
        bool VideoRoomForm::*member = spec.member;
        connect(box, &QCheckBox::toggled, this, [this, member](bool on) {
            m_form->*member = on;
            sync();
        });
        m_options.append(box);
    }

    column->addWidget(formCaption(l10n.videoPassword()));
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(l10n.videoPasswordHint());
    m_password->addAction(AppIcons::icon(VideoIcon::lock, AppColors::textMuted(), 16), QLineEdit::LeadingPosition);
    m_password->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    connect(m_password, &QLineEdit::textEdited, this, [this](const QString &text) { m_form->password = text; });
    column->addWidget(m_password);

    // Without this block m_emails stays null, so emailsField() may be used only on a dialog
    // created with showEmails.
    if (showEmails) {
        m_emails = new QPlainTextEdit;
        m_emails->setObjectName(QStringLiteral("inviteEmails"));
        m_emails->setPlaceholderText(l10n.videoInviteEmailsHint());
        m_emails->setFixedHeight(64);
        column->addWidget(formCaption(l10n.videoInviteEmails()));
        column->addWidget(m_emails);
        auto *help = plainLabel(l10n.videoInviteEmailsHelp());
        help->setFont(videoFont(11.5));
        help->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::textFaint().name()));
        column->addWidget(help);
    }
    column->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(false);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(l10n.videoCancel(), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("cancel"));
    m_confirm = buttons->addButton(confirmLabel, QDialogButtonBox::AcceptRole);
    m_confirm->setObjectName(QStringLiteral("confirm"));
    m_confirm->setDefault(true);
    m_confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                            " padding: 7px 16px; font-weight: 600; }")
                                 .arg(AppColors::brand().name()));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(scroll, 1);
    outer->addWidget(buttons);
    resize(500, 640);
    // Needs the controls built and placed in their layouts. By now the schedule box has a parent;
    // making it visible without one would open it as a separate window.
    sync();
    m_name->setFocus();
}

// Finds a box by the field name given in optionSpecs(), such as "lobbyEnabled". Returns null for
// an unknown name, and the match is case-sensitive.
QCheckBox *RoomFormDialog::optionBox(const QString &field) const
{
    for (QCheckBox *box : m_options) {
        if (box->objectName() == field) {
            return box;
        }
    }
    return nullptr;
}

// Changes the type alone. Start, end and repeat stay in the form when the schedule box is hidden,
// so going to another type and back to "scheduled" shows them again.
void RoomFormDialog::setRoomType(const QString &type)
{
    m_form->roomType = type;
    sync();
}

void RoomFormDialog::setStart(const QDateTime &local)
{
    m_form->start = local;
    sync();
}

void RoomFormDialog::setEnd(const QDateTime &local)
{
    m_form->end = local;
    sync();
}

// Copies from the form to the controls, never the other way, and may be called again at any time.
// The controls it changes are connected through signals that ignore changes made by code, which is
// what keeps it from looping. Name, maximum, password and check boxes are left alone, so text
// being typed isn't disturbed.
void RoomFormDialog::sync()
{
    const AppLocalizations l10n = AppLocalizations::current();
    for (QAbstractButton *button : m_types->buttons()) {
        // The group is exclusive, so Qt ignores an attempt to uncheck the current segment; it is
        // released when the matching one gets checked. The order of the buttons therefore doesn't
        // matter.
        button->setChecked(button->property("value").toString() == m_form->roomType);
    }
    m_schedule->setVisible(m_form->scheduled());
    m_startButton->setText(m_form->start ? videoDateTime(*m_form->start) : l10n.videoPickDateTime());
    m_endButton->setText(m_form->end ? videoDateTime(*m_form->end) : l10n.videoPickDateTime());
    // findData() gives -1 for a value not in the list, and qMax turns that into the first row.
    // Only the display changes; the form keeps its value.
    m_repeat->setCurrentIndex(qMax(0, m_repeat->findData(m_form->repeat)));
    m_quality->setCurrentIndex(qMax(0, m_quality->findData(m_form->videoQuality)));
    // Audio-only turns the choice off but keeps the chosen quality in the form, so it is still
    // there when the option is cleared.
    m_quality->setEnabled(!m_form->audioOnly);
}

// Start times are offered from now, end times from the chosen start, or from now if there is none.
// With a start of 10 June 14:00 and no end yet, the end picker opens on 10 June at 14:00 and
// offers no earlier date. An already chosen time is shown again.
void RoomFormDialog::pickTime(bool start)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime reference = start ? now : m_form->start.value_or(now);
    const std::optional<QDateTime> value = start ? m_form->start : m_form->end;
    const QDateTime shown = value.value_or(reference);
    auto *picker = new VideoDateTimePicker(shown, reference, this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<RoomFormDialog> self(this);
    // open() returns at once, so the choice arrives through this signal. It must be read here,
    // since the picker deletes itself after closing. Cancelling leaves the form as it was.
    connect(picker, &QDialog::accepted, this, [self, picker, start] {
        if (self) {
            start ? self->setStart(picker->picked()) : self->setEnd(picker->picked());
        }
    });
    picker->open();
}

// Reads the typed fields once more, since text set by code doesn't pass through the textEdited
// handlers. The name loses its outer spaces, so " Team " becomes "Team", while the password is
// kept exactly as typed. All of this must precede QDialog::accept(), whose signals let the waiting
// code go on to read the form.
void RoomFormDialog::accept()
{
    m_form->name = m_name->text().trimmed();
    m_form->password = m_password->text();
    m_form->maxParticipants = parseVideoMax(m_max->text());
    QDialog::accept();
}

// The form and the e-mail text live in the coroutine's frame, which stays alive while it waits, so
// the dialog can safely point to them. Each step after a wait has to allow for the anchor having
// been destroyed meanwhile, hence the QPointer.
QCoro::Task<> createVideoRoom(QWidget *anchor)
{
    QPointer<QWidget> host(anchor);
    const AppLocalizations l10n = AppLocalizations::current();
    kit::ProviderContainer &container = *kit::ProviderScope::current();
    VideoRoomForm form;
    auto *dialog = new RoomFormDialog(l10n.videoNewRoom(), l10n.videoCreate(), &form, true, anchor->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<RoomFormDialog> guard(dialog);
    dialog->open();
    QString emails;
    // The address text isn't part of the form, and the dialog deletes itself on closing, so the
    // text is copied out while the field still exists. The connection has to be made before the
    // wait below.
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, &emails] { emails = dialog->emailsField()->toPlainText(); });
    const int result = co_await DialogResult(dialog);
    // A cancelled dialog, a name of nothing but spaces or a vanished anchor ends the action
    // without a message and before any request.
    if (result != QDialog::Accepted || form.name.trimmed().isEmpty() || !host) {
        co_return;
    }
    // A scheduled room needs a start time, so nothing is sent without one. The end time may be
    // missing.
    if (form.scheduled() && !form.start) {
        showVideoNotice(host, l10n.videoPickStart());
        co_return;
    }
    const QStringList addresses = parseVideoEmails(emails);
    // Holding the shared pointer here keeps the repository alive across both waits below.
    const std::shared_ptr<VideoRepository> repository = container.read(videoRepositoryProvider);
    QString notice;
    try {
        const auto createOptions = form.createOptions();
        const VideoRoom room = co_await repository->create(createOptions);
        // The list is refreshed and the new room selected before the invitations go out, so
        // neither depends on how the invitations turn out.
        container.invalidate(videoRoomsProvider);
        container.set(selectedVideoProvider, std::optional<QString>(room.id));
        container.set(drillInProvider, true);
        if (!addresses.isEmpty()) {
            QList<VideoInvitee> invitees;
            for (const QString &address : addresses) {
                invitees.append(VideoInvitee {address, QString()});
            }
            qint64 sent = 0;
            // Caught separately because the room already exists at this point: letting the error
            // reach the outer handler would report that the creation had failed. A failed call
            // counts every address as not sent.
            try {
                sent = co_await repository->inviteBulk(room.id, invitees);
            } catch (...) {
                sent = 0;
            }
            container.invalidate(videoInvitationsProvider(room.id));
            // The second number is what is left over: 5 addresses with 3 sent gives 3 and 2, and a
            // failed call gives 0 and 5. qMax keeps it from going negative should the reported
            // count exceed the number of addresses.
            notice = l10n.videoInvitationsSent(sent, qMax<qint64>(0, addresses.size() - sent));
        }
    } catch (...) {
        notice = l10n.videoCreateFailed();
    }
    // A room created without any addresses leaves the notice empty, so success is then shown by
    // the selection alone.
    if (host && !notice.isEmpty()) {
        showVideoNotice(host, notice);
    }
}

// The room is taken by value because a coroutine keeps its own copy of such a parameter; a
// reference could be gone by the time room.id is used after the dialog closes. The dialog edits a
// form made from it, so cancelling changes nothing outside this function.
QCoro::Task<> editVideoRoom(QWidget *anchor, VideoRoom room)
{
    QPointer<QWidget> host(anchor);
    const AppLocalizations l10n = AppLocalizations::current();
    kit::ProviderContainer &container = *kit::ProviderScope::current();
    VideoRoomForm form = VideoRoomForm::fromRoom(room);
    auto *dialog = new RoomFormDialog(l10n.videoEditRoom(), l10n.videoSave(), &form, false, anchor->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    const int result = co_await DialogResult(dialog);
    if (result != QDialog::Accepted || form.name.trimmed().isEmpty() || !host) {
        co_return;
    }
    const std::shared_ptr<VideoRepository> repository = container.read(videoRepositoryProvider);
    QString notice;
    try {
        const auto updateOptions = form.updateOptions();
        co_await repository->updateRoom(room.id, updateOptions);
        // Reached only when the update succeeded; an exception skips it and leaves the room list
        // as it was.
        container.invalidate(videoRoomsProvider);
        notice = l10n.videoRoomUpdated();
    } catch (...) {
        notice = l10n.videoUpdateFailed();
    }
    // Both outcomes set a notice, so unlike creation only the anchor's survival has to be checked.
    if (host) {
        showVideoNotice(host, notice);
    }
}

} // namespace tervanis
