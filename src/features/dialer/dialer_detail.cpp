/*
 * Shows the contact that the dialled number reaches as a card, and below it the speed dials, which
 * can be called, edited, deleted and reordered. refresh() takes the state from the providers,
 * joins the speed dials with the directory and hands the finished rows to the model. User changes
 * take the opposite path: they go to the speed-dial controller inside CrashReporter::runGuarded(),
 * and the list follows from the provider. A drag differs in that the model also moves its own row,
 * once move() has reported success.
 */
#include "features/dialer/dialer_detail.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/local/app_database.h"
#include "data/providers/call_providers.h"
#include "data/providers/live_providers.h"
#include "data/providers/shell_selections.h"
#include "features/dialer/dialed_contact.h"
#include "features/dialer/speed_dial_list.h"
#include "features/dialer/speed_dials_controller.h"
#include "kit/async/fire_and_forget.h"
#include "services/observability/crash_reporter.h"
#include "services/telephony/call_controller.h"
#include "shared/avatar.h"
#include "shared/detail_widgets.h"
#include "shared/plain_label.h"
#include "shared/state_views.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

// The live-match avatar is a translucent white disc on the hero's gradient.
constexpr quint32 heroAvatarColor = 0x33FFFFFF;
constexpr int dialerDetailHeroAvatarSize = 54;
constexpr int dialogMinWidth = 360;

QLabel *wrappedLabel(const QString &role, QWidget *parent)
{
    auto *label = plainLabel({}, parent);
    label->setWordWrap(true);
    label->setProperty("tvRole", role);
    return label;
}

// Compares the fields that matter to the card. Presence and colour are left out because the card
// shows neither, so a contact who only changes presence does not cause a rebuild.
bool sameContact(const std::optional<Contact> &a, const std::optional<Contact> &b)
{
    if (a.has_value() != b.has_value()) {
        return false;
    }
    // At this point both are set or both are empty. Two empty values count as equal, and testing
    // !a first keeps the fields from being read without a contact.
    return !a
        || (a->id == b->id && a->name == b->name && a->subtitle == b->subtitle && a->number == b->number
            && a->extension == b->extension);
}

} // namespace

DialerDetail::DialerDetail(QWidget *parent) : QWidget(parent), kit::Consumer(this)
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(24, 24, 24, 16);
    root->setSpacing(12);

    // Stays in the layout even when empty and marks the place of the card, so showHero() can add
    // one at the top without touching the widgets below.
    m_heroSlot = new QVBoxLayout;
    m_heroSlot->setContentsMargins(0, 0, 0, 0);
    root->addLayout(m_heroSlot);

    auto *captionRow = new QHBoxLayout;
    captionRow->setContentsMargins(0, 0, 0, 0);
    m_caption = new Eyebrow(QString(), this);
    captionRow->addWidget(m_caption, 1, Qt::AlignVCenter);
    m_add = new QToolButton(this);
    m_add->setObjectName(QStringLiteral("speedDialAdd"));
    m_add->setProperty("tvRole", QStringLiteral("iconButton"));
    m_add->setCursor(Qt::PointingHandCursor);
    m_add->setFont(AppIcons::font(20));
    m_add->setText(AppIcons::glyph(AppIcons::add));
    m_add->setFixedSize(32, 32);
    connect(m_add, &QToolButton::clicked, this, [this] { editSpeedDial(std::nullopt); });
    captionRow->addWidget(m_add, 0, Qt::AlignVCenter);
    root->addLayout(captionRow);

    m_storageError = wrappedLabel(QStringLiteral("danger"), this);
    m_storageError->setObjectName(QStringLiteral("speedDialStorageError"));
    root->addWidget(m_storageError);
    m_emptyHint = wrappedLabel(QStringLiteral("muted"), this);
    m_emptyHint->setObjectName(QStringLiteral("speedDialEmptyHint"));
    root->addWidget(m_emptyHint);

    m_list = new SpeedDialListView(this);
    // The list is the parent of the model and the delegate, because setModel() and
    // setItemDelegate() take no ownership. Both go when the list goes.
    m_model = new SpeedDialListModel(m_list);
    // The model calls this during a drop, before it changes its own rows; false cancels the move.
    m_model->setMover([this](int from, int to) { return move(from, to); });
    m_list->setModel(m_model);
    auto *delegate = new SpeedDialTileDelegate(m_list);
    m_list->setItemDelegate(delegate);
    connect(delegate, &SpeedDialTileDelegate::callClicked, this, &DialerDetail::callRow);
    connect(delegate, &SpeedDialTileDelegate::optionsClicked, this, &DialerDetail::showOptions);
    root->addWidget(m_list, 1);
    // Keeps the footer at the bottom while the list is hidden.
    m_filler = new QWidget(this);
    m_filler->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    root->addWidget(m_filler, 1);

    m_footer = wrappedLabel(QStringLiteral("faint"), this);
    m_footer->setAlignment(Qt::AlignCenter);
    m_footer->setFont(AppTheme::bodySmall().font());
    root->addWidget(m_footer);

    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] {
        retranslate();
        // The card's texts are fixed when it is built: build it again in the new language.
        m_heroContact.reset();
        if (m_hero) {
            m_hero->hide();
            m_hero->deleteLater();
            // With m_hero null, showHero() skips its comparison, so the refresh requested below
            // builds a card even for the same contact.
            m_hero = nullptr;
        }
        widgetRef().scheduleRefresh();
    });
    retranslate();
    // Comes last because refresh() uses the widgets and the model without null checks.
    startWatching();
}

DialerDetail::~DialerDetail() = default;

void DialerDetail::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    m_caption->setCaption(l10n.speedDialCaption());
    setControlText(m_add, l10n.speedDialAdd());
    m_storageError->setText(l10n.speedDialStorageError());
    m_emptyHint->setText(l10n.speedDialEmpty());
    m_footer->setText(l10n.dialerFooterHint());
}

// Builds one row for each speed dial, in stored order. An extension that is not in the directory
// keeps its row without a contact and then shows its own label.
void DialerDetail::refresh(kit::WidgetRef &ref)
{
    const QString dialled = ref.watch(dialedProvider);
    const QList<Contact> contacts = ref.watch(contactsProvider).valueOr({});
    const kit::AsyncValue<QList<Contact>> live = ref.watch(directoryLiveProvider);
    // Reading the speed dials opens the local database, so its failure is known after this line.
    const QList<SpeedDial> dials = ref.watch(speedDialsProvider);
    const bool storageFailed = AppDatabase::failed();

    showHero(dialedContact(contacts, dialled));

    // The rows prefer the live directory and use the ordinary contacts while it has no value. The
    // card above is matched against the ordinary contacts in both cases.
    const QList<Contact> directory = live.valueOr(contacts);
    QList<SpeedDialRow> rows;
    rows.reserve(dials.size());
    for (const SpeedDial &dial : dials) {
        SpeedDialRow row {dial, std::nullopt};
        // The contact is found by id, not by number, so the link holds when the contact is renamed
        // or gets another number. Entries with a plain number are not looked up.
        if (dial.isExtension()) {
            for (const Contact &contact : directory) {
                if (contact.id == dial.extensionId) {
                    row.contact = contact;
                    break;
                }
            }
        }
        rows.append(row);
    }
    // Safe to repeat on every refresh, as the model compares the rows and announces nothing when
    // they are equal.
    m_model->setRows(rows);
    m_storageError->setVisible(storageFailed);
    // After a storage failure only the error is shown, since an empty list then does not mean that
    // the user has no speed dials.
    m_emptyHint->setVisible(!storageFailed && dials.isEmpty());
    m_list->setVisible(!storageFailed && !dials.isEmpty());
    // isHidden() tells whether the list itself was hidden. isVisible() would also be false while
    // the whole pane is off screen, and the filler would then share the height with a list that
    // has entries.
    m_filler->setVisible(m_list->isHidden());
}

// Replaces the card only when the contact differs. refresh() also runs for changes that do not
// concern the card, such as a new speed dial, and rebuilding it then could remove the button while
// it is being pressed.
void DialerDetail::showHero(const std::optional<Contact> &match)
{
    if (m_hero && sameContact(m_heroContact, match)) {
        return;
    }
    if (m_hero) {
        // deleteLater() keeps the card alive until control is back in the event loop, in case a
        // click on its own button led here. Hiding it first avoids showing the old card beside the
        // new one.
        m_hero->hide();
        m_hero->deleteLater();
        m_hero = nullptr;
    }
    // Stored even when empty, so it agrees with m_hero: no contact, no card.
    m_heroContact = match;
    if (!match) {
        return;
    }
    const AppLocalizations &l10n = AppLocalizations::current();
    auto *avatar = new Avatar(match->initials(), heroAvatarColor, dialerDetailHeroAvatarSize);
    // The button's handler runs long after the reference passed in has ended, so it captures this
    // copy.
    const Contact contact = *match;
    // The dial is not awaited here; a failure goes to the application's error record.
    auto *call = new MiniButton(l10n.dialerCall(), AppIcons::call, BtnKind::go,
        [this, contact] { kit::fireAndForget(widgetRef().notifier(callControllerProvider).dialContact(contact)); });
    m_hero = new DetailHero(match->name,
        match->subtitle + QStringLiteral(" · ") + AppLocalizations::speedDialExtensionPrefix() + match->number,
        l10n.dialerLiveMatch(), avatar, call, this);
    m_hero->setObjectName(QStringLiteral("dialerLiveMatch"));
    m_heroSlot->addWidget(m_hero);
}

void DialerDetail::callRow(int row)
{
    // A row outside the model is ignored, which also covers an empty list.
    if (row < 0 || row >= m_model->rows().size()) {
        return;
    }
    // A copy, so the entry stays usable even if the rows are replaced while the call is being
    // started.
    const SpeedDialRow entry = m_model->rows().at(row);
    CallController &controller = widgetRef().notifier(callControllerProvider);
    // A linked entry is dialled as a contact. One without a contact, including an extension
    // missing from the directory, is dialled by its stored number.
    if (entry.contact) {
        kit::fireAndForget(controller.dialContact(*entry.contact));
    } else {
        kit::fireAndForget(controller.dialNumber(entry.dial.number));
    }
}

void DialerDetail::showOptions(int row, QPoint anchor)
{
    if (row < 0 || row >= m_model->rows().size()) {
        return;
    }
    // The menu's handlers run after this function has returned. They hold a copy of the entry and
    // go by its id, because by then the row number could belong to another entry.
    const SpeedDial dial = m_model->rows().at(row).dial;
    const AppLocalizations &l10n = AppLocalizations::current();
    // popup() returns while the menu is still open, so the menu lives on the heap and
    // WA_DeleteOnClose frees it after closing.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("speedDialOptions"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *edit = menu->addAction(l10n.speedDialEditAction());
    connect(edit, &QAction::triggered, this, [this, dial] { editSpeedDial(dial); });
    // Deleting asks for no confirmation: the entry goes at once.
    QAction *remove = menu->addAction(l10n.speedDialDeleteAction());
    connect(remove, &QAction::triggered, this, [this, dial] {
        CrashReporter::runGuarded([this, &dial] { widgetRef().notifier(speedDialsProvider).remove(dial.id); });
    });
    menu->popup(anchor);
}

// "from" is a row and "to" the place to insert before, counted with the entry still in the list.
// Dragging the first of three entries to the end gives from 0 and to 3.
bool DialerDetail::move(int from, int to)
{
    bool moved = false;
    // A failed reorder is rolled back by the store; the list keeps its order and the error is recorded.
    CrashReporter::runGuarded([this, from, to, &moved] {
        widgetRef().notifier(speedDialsProvider).move(from, to);
        // Reached only if the controller's move() did not throw; otherwise the flag stays false
        // and the model keeps its order.
        moved = true;
    });
    // Whatever the controller did, the list is drawn again from its state.
    widgetRef().scheduleRefresh();
    // true lets the model move its row straight away. If the stored order agrees, the later
    // refresh brings equal rows and the list is not reset.
    return moved;
}

// Returns while the dialog is still open; the input is handled when the dialog is accepted. The
// returned pointer must not be kept past closing, because the dialog then deletes itself.
QDialog *DialerDetail::editSpeedDial(const std::optional<SpeedDial> &existing)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("speedDialDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumWidth(dialogMinWidth);
    const QString title = existing ? l10n.speedDialEdit() : l10n.speedDialAdd();
    dialog->setWindowTitle(title);

    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(8);
    auto *heading = plainLabel(title, dialog);
    heading->setFont(AppTheme::titleLarge().font());
    column->addWidget(heading);
    column->addSpacing(8);

    auto addField = [dialog, column](const QString &caption, const QString &objectName) {
        auto *label = plainLabel(caption, dialog);
        label->setProperty("tvRole", QStringLiteral("muted"));
        label->setFont(AppTheme::labelLarge().font());
        auto *field = new QLineEdit(dialog);
        field->setObjectName(objectName);
        field->setProperty("tvRole", QStringLiteral("authField"));
        // Ties the caption to its field, so assistive tools can name the field.
        label->setBuddy(field);
        column->addWidget(label);
        column->addWidget(field);
        return field;
    };
    QLineEdit *name = addField(l10n.speedDialName(), QStringLiteral("speedDialName"));
    QLineEdit *number = addField(l10n.speedDialNumber(), QStringLiteral("speedDialNumber"));
    number->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    name->setText(existing ? existing->label : QString());
    // A number typed on the pad becomes a speed dial with one click on "+".
    number->setText(existing ? existing->number : widgetRef().read(dialedProvider));

    column->addSpacing(12);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(l10n.speedDialCancel(), dialog);
    cancel->setObjectName(QStringLiteral("speedDialCancel"));
    cancel->setProperty("tvRole", QStringLiteral("textButton"));
    // Buttons in a dialog are auto-default unless told otherwise, and Enter in a field could press
    // one. With this off for both, the returnPressed connections below decide: Enter in the name
    // moves to the number, Enter in the number saves.
    cancel->setAutoDefault(false);
    auto *save = new QPushButton(l10n.speedDialSave(), dialog);
    save->setObjectName(QStringLiteral("speedDialSave"));
    save->setProperty("tvRole", QStringLiteral("primary"));
    save->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(save, &QPushButton::clicked, dialog, &QDialog::accept);
    connect(number, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    connect(name, &QLineEdit::returnPressed, number, [number] { number->setFocus(Qt::TabFocusReason); });

    // Decides between the two ways of saving: with an id that entry is edited, without one a new
    // entry is added.
    const std::optional<qint64> id = existing ? std::optional<qint64>(existing->id) : std::nullopt;
    // The dialog checks nothing itself: the controller trims, fills in the label and ignores a blank number.
    connect(dialog, &QDialog::accepted, this, [this, id, name, number] {
        // The fields can still be read here, since WA_DeleteOnClose defers the deletion of the
        // dialog until after its signals.
        const QString label = name->text();
        const QString target = number->text();
        CrashReporter::runGuarded([this, id, &label, &target] {
            SpeedDialsController &controller = widgetRef().notifier(speedDialsProvider);
            if (id) {
                controller.edit(*id, label, target);
            } else {
                controller.add(label, target);
            }
        });
    });
    name->setFocus(Qt::OtherFocusReason);
    // open() makes the dialog modal to its window and returns at once, whereas exec() would wait
    // here in a nested event loop.
    dialog->open();
    return dialog;
}

} // namespace tervanis
