/*
 * Asks the agent to classify a finished call and files the answer. show() puts the dialog into the
 * card of a CallModal and completes once that modal closes, while refresh() fills the disposition
 * box and the subject from the watched providers. save() takes a snapshot of the code and the
 * note, files the disposition first and the CRM note second, and closes the modal when the steps
 * went through. After a failure the dialog stays open, and m_filed remembers a disposition that
 * was already stored so that the next attempt can skip it.
 */
#include "features/call/wrap_up_dialog.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/providers/call_providers.h"
#include "data/providers/current_extension_providers.h"
#include "data/providers/repository_providers.h"
#include "domain/contracts/wrapup_repository.h"
#include "features/call/call_modal.h"
#include "kit/async/fire_and_forget.h"
#include "services/observability/crash_reporter.h"
#include "shared/plain_label.h"
#include "shared/progress_ring.h"
#include "shared/snack_bar.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>
#include <utility>

namespace tervanis {

namespace {

constexpr int kDialogWidth = 440;

// A chosen disposition that could not be filed is a failed save, not a skipped step.
class DispositionNotFiled : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The text stays empty here: the constructor sets the disposition caption, and refresh() sets the
// note caption because its wording depends on whether a contact was found.
QLabel *caption(QWidget *parent)
{
    auto *label = plainLabel({}, parent);
    label->setProperty("tvRole", QStringLiteral("faint"));
    QFont font(QString::fromLatin1(AppTheme::fontFamily));
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    label->setFont(font);
    return label;
}

} // namespace

// modal must not be null, as its card becomes the parent and so the Qt owner of the dialog. The
// widgets on m_dispositionPages take it as their parent, so it has to stay declared before them in
// the class: members are initialised in declaration order.
WrapUpDialog::WrapUpDialog(kit::ProviderContainer *container, QString number, CallModal *modal)
    : QWidget(modal->card())
    , kit::Consumer(this, container)
    , m_modal(modal)
    , m_number(std::move(number))
    , m_title(plainLabel({}, this))
    , m_close(new QToolButton(this))
    , m_subject(plainLabel({}, this))
    , m_dispositionCaption(caption(this))
    , m_dispositionPages(new QStackedWidget(this))
    , m_loading(new QProgressBar(m_dispositionPages))
    , m_catalogFailed(plainLabel({}, m_dispositionPages))
    , m_dispositions(new QComboBox(m_dispositionPages))
    , m_noteCaption(caption(this))
    , m_note(new QPlainTextEdit(this))
    , m_skip(new QPushButton(this))
    , m_save(new QPushButton(this))
{
    setObjectName(QStringLiteral("WrapUpDialog"));
    const AppLocalizations &l10n = AppLocalizations::current();

    auto *icon = new QLabel(AppIcons::glyph(AppIcons::factCheck), this);
    icon->setFont(AppIcons::font(22));
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::brand().name()));
    m_title->setText(l10n.callWrapUpTitle());
    QFont titleFont(QString::fromLatin1(AppTheme::fontFamily));
    titleFont.setPixelSize(16);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_close->setProperty("tvRole", QStringLiteral("iconButton"));
    m_close->setIcon(AppIcons::icon(AppIcons::close, AppColors::textMuted(), 20));
    setControlText(m_close, AppLocalizations::close());
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(icon);
    header->addWidget(m_title, 1);
    header->addWidget(m_close);
    m_subject->setProperty("tvRole", QStringLiteral("muted"));
    m_subject->setText(m_number);

    m_dispositionCaption->setText(l10n.callWrapUpDisposition());
    // A range of 0 to 0 turns QProgressBar into a busy indicator without a percentage.
    m_loading->setRange(0, 0);
    m_loading->setTextVisible(false);
    m_loading->setFixedHeight(3);
    m_catalogFailed->setWordWrap(true);
    m_catalogFailed->setProperty("tvRole", QStringLiteral("danger"));
    m_catalogFailed->setText(l10n.callWrapUpCatalogFailed());
    m_dispositions->setPlaceholderText(l10n.callWrapUpSelectHint());
    // The box takes its width from the minimum of 20 characters set next and not from its longest
    // entry, so a long disposition name does not widen it.
    m_dispositions->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_dispositions->setMinimumContentsLength(20);
    m_dispositionPages->addWidget(m_loading);
    m_dispositionPages->addWidget(m_catalogFailed);
    m_dispositionPages->addWidget(m_dispositions);
    // One height for the three pages keeps the fields below from jumping when the progress bar
    // gives way to the list or the error text.
    m_dispositionPages->setFixedHeight(40);

    m_note->setPlaceholderText(l10n.callWrapUpNoteHint());
    m_note->setTabChangesFocus(true);
    const int lineHeight = m_note->fontMetrics().lineSpacing();
    // Three lines of text plus 18 pixels: a line spacing of 16 gives a height of 66.
    m_note->setFixedHeight(lineHeight * 3 + 18);

    m_skip->setText(l10n.callWrapUpSkip());
    m_skip->setProperty("tvRole", QStringLiteral("outlined"));
    m_save->setText(l10n.callWrapUpSave());
    m_save->setProperty("tvRole", QStringLiteral("primary"));
    for (QPushButton *button : {m_skip, m_save}) {
        button->setMinimumHeight(38);
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
    }
    auto *ring = new ProgressRing(18, m_save);
    ring->setColour(Qt::white);
    m_spinner = ring;
    m_spinner->hide();
    // The spinner sits in a layout on the button itself; setSaving() blanks the button's text
    // while it shows, so the two do not overlap.
    auto *saveLayout = new QHBoxLayout(m_save);
    saveLayout->setContentsMargins(0, 0, 0, 0);
    saveLayout->addWidget(m_spinner, 0, Qt::AlignCenter);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(m_skip, 1);
    buttons->addWidget(m_save, 1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 18);
    column->setSpacing(8);
    column->addLayout(header);
    column->addWidget(m_subject);
    column->addSpacing(6);
    column->addWidget(m_dispositionCaption);
    column->addWidget(m_dispositionPages);
    column->addSpacing(4);
    column->addWidget(m_noteCaption);
    column->addWidget(m_note);
    column->addSpacing(8);
    column->addLayout(buttons);

    // A widget holds one layout at a time, so the card must arrive here without one.
    auto *cardLayout = new QVBoxLayout(modal->card());
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->addWidget(this);

    connect(m_close, &QToolButton::clicked, modal, &CallModal::finish);
    connect(m_skip, &QPushButton::clicked, modal, &CallModal::finish);
    connect(m_save, &QPushButton::clicked, this, [this] { kit::fireAndForget(save()); });
    // activated fires only for a choice made by the user, unlike currentIndexChanged. refresh()
    // relies on this: it clears and refills the box, and m_code must survive that to restore the
    // selection. For the same reason selectCode() has to set m_code itself.
    connect(m_dispositions, &QComboBox::activated, this, [this](int index) {
        const QString code = m_dispositions->itemData(index).toString();
        m_code = code.isEmpty() ? std::nullopt : std::optional<QString>(code);
    });
    // Comes after the widgets are set up, since refresh() writes to them.
    startWatching();
}

QCoro::Task<> WrapUpDialog::show(kit::ProviderContainer *container, QWidget *host, QString number)
{
    QPointer<CallModal> modal = new CallModal(host, CallModal::Placement::center);
    modal->setCardWidth(kDialogWidth);
    auto *dialog = new WrapUpDialog(container, std::move(number), modal);
    // What the agent chose (a disposition picked, a note typed) is not thrown away by a click beside the card (on
    // the call behind, say) or Escape: Skip or × are the way out. While saving, the choice is already on its way.
    modal->setKeepWhile([dialog = QPointer<WrapUpDialog>(dialog)] {
        // A note of spaces alone counts as empty, so it does not hold the dialog open.
        return dialog && !dialog->isSaving()
            && (dialog->selectedCode() || !dialog->noteField()->toPlainText().trimmed().isEmpty());
    });
    modal->open();
    // Completes for a save, a skip and a close alike; the caller is not told which it was.
    co_await CallModal::closed(modal);
}

// Passes over modals whose card holds no WrapUpDialog and returns the first one found, or null.
WrapUpDialog *WrapUpDialog::openIn(QWidget *window)
{
    for (CallModal *modal : CallModal::openIn(window)) {
        if (auto *dialog = modal->card()->findChild<WrapUpDialog *>()) {
            return dialog;
        }
    }
    return nullptr;
}

// An unknown code gives index -1, which clears the box, and m_code is emptied with it, so the two
// agree after the call.
void WrapUpDialog::selectCode(const QString &code)
{
    const int index = m_dispositions->findData(code);
    m_dispositions->setCurrentIndex(index);
    m_code = index >= 0 ? std::optional<QString>(code) : std::nullopt;
}

void WrapUpDialog::refresh(kit::WidgetRef &ref)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    const kit::AsyncValue<QList<wrapup::Disposition>> catalogue = ref.watch(dispositionsProvider);
    // The value is tested before the error, so the failure page appears only when there are no
    // entries to offer.
    if (catalogue.hasValue()) {
        const QList<wrapup::Disposition> &entries = catalogue.value();
        QStringList codes;
        for (const wrapup::Disposition &entry : entries) {
            codes.append(entry.code);
        }
        QStringList shown;
        for (int i = 0; i < m_dispositions->count(); ++i) {
            shown.append(m_dispositions->itemData(i).toString());
        }
        const bool same = codes == shown;
        // Refilling only when the codes or their order differ leaves the box alone on unrelated
        // refreshes, such as the contact lookup completing. Codes A, B against a shown A, B skip
        // this block; B, A refills the box.
        if (!same) {
            m_dispositions->clear();
            for (const wrapup::Disposition &entry : entries) {
                m_dispositions->addItem(entry.name, entry.code);
            }
            m_dispositions->setCurrentIndex(m_code ? m_dispositions->findData(*m_code) : -1);
        }
        m_dispositionPages->setCurrentWidget(m_dispositions);
    } else if (catalogue.hasError()) {
        m_dispositionPages->setCurrentWidget(m_catalogFailed);
    } else {
        m_dispositionPages->setCurrentWidget(m_loading);
    }

    const kit::AsyncValue<std::optional<CrmContactBrief>> contact = ref.watch(crmScreenPopProvider(m_number));
    // A lookup that is loading counts as not found even if it still holds a value, so the number
    // is shown until the answer is in. save() applies the same test before it uses the contact.
    const bool found = contact.hasValue() && !contact.isLoading() && contact.value().has_value();
    m_subject->setText(found ? contact.value()->name : m_number);
    m_noteCaption->setText(found ? l10n.callWrapUpNote() : l10n.callWrapUpNoteNoCrm());
}

void WrapUpDialog::setSaving(bool saving)
{
    m_saving = saving;
    // The inputs are locked as well as the buttons, so what is on screen stays what save() has
    // taken its copy of.
    for (QWidget *control : std::initializer_list<QWidget *> {m_close, m_skip, m_save, m_dispositions, m_note}) {
        control->setEnabled(!saving);
    }
    m_save->setText(saving ? QString() : AppLocalizations::current().callWrapUpSave());
    m_spinner->setVisible(saving);
}

QCoro::Task<> WrapUpDialog::save()
{
    // save() is public and can be called without the button that setSaving() disables; this check
    // keeps two saves from running side by side.
    if (m_saving) {
        co_return;
    }
    setSaving(true);
    // The dialog can be destroyed while the repository calls are pending. What the save needs is
    // therefore copied into locals before the first co_await, and afterwards members are reached
    // only through self.
    QPointer<WrapUpDialog> self(this);
    kit::ProviderContainer *container = &widgetRef().container();
    QPointer<QWidget> window = this->window();

    const QString extensionId = container->read(currentExtensionIdProvider).value_or(QString());
    // A lookup still running counts as no contact.
    const kit::AsyncValue<std::optional<CrmContactBrief>> lookup = container->read(crmScreenPopProvider(m_number));
    const std::optional<CrmContactBrief> contact
        = lookup.hasValue() && !lookup.isLoading() ? lookup.value() : std::optional<CrmContactBrief>();
    const std::optional<QString> code = m_code;
    const QString note = m_note->toPlainText().trimmed();
    const std::optional<std::pair<QString, QString>> filed = m_filed;
    const std::shared_ptr<WrapUpRepository> repository = container->read(wrapUpRepositoryProvider);

    bool saved = false;
    std::optional<std::pair<QString, QString>> nowFiled = filed;
    try {
        // Skips a disposition that an earlier attempt stored with the same note. If code A with
        // note "x" was filed and addNote() then failed, a retry goes straight to the note; a note
        // changed to "y" no longer matches the pair, and the disposition is filed again.
        if (code && !(filed && filed->first == *code && filed->second == note)) {
            // A missing extension and a missing call record are raised as exceptions so that they
            // end like a failed request: logged below, with saved still false.
            if (extensionId.isEmpty()) {
                throw DispositionNotFiled("sin id de extensión: la tipificación no se puede guardar");
            }
            const std::optional<QString> recordId = co_await repository->latestCdrId(extensionId);
            if (!recordId) {
                throw DispositionNotFiled("sin registro de llamada para la extensión " + extensionId.toStdString());
            }
            co_await repository->applyDisposition(*recordId, *code, note);
            // Recorded before the note is tried, so it survives a failure of addNote().
            nowFiled = std::make_pair(*code, note);
        }
        // A missing contact or an empty note skips this step and does not count as a failure.
        if (contact && !note.isEmpty()) {
            co_await repository->addNote(contact->id, note);
        }
        saved = true;
    } catch (...) {
        CrashReporter::logException(QStringLiteral("wrapUp"), std::current_exception());
    }

    // Closed meanwhile (barrier or Escape): the save ran on, and nothing is shown.
    if (!self || !self->m_modal || self->m_modal->isClosed()) {
        // saveFinished is not emitted on this path, so a listener cannot count on one signal per
        // call.
        co_return;
    }
    const AppLocalizations &l10n = AppLocalizations::current();
    // Kept on failure too, because the next attempt is what reads it.
    self->m_filed = nowFiled;
    if (saved) {
        self->m_modal->finish();
        if (window) {
            SnackBar::show(window, l10n.callWrapUpSaved());
        }
    } else {
        // The dialog stays so the agent can try again; nothing is reported as stored that was not.
        self->setSaving(false);
        if (window) {
            SnackBar::show(window, l10n.callWrapUpSaveFailed());
        }
    }
    Q_EMIT self->saveFinished(saved);
}

} // namespace tervanis

namespace tervanis {
QCoro::Task<> showWrapUpDialog(kit::ProviderContainer *container, QWidget *host, QString number)
{
    co_await WrapUpDialog::show(container, host, std::move(number));
}
} // namespace tervanis
