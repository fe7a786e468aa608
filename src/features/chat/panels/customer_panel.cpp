/*
 * Shows one conversation's customer: a head that stays as built and, below it, a card and a
 * history list that are thrown away and rebuilt on each refresh. The constructor lays out the
 * lasting parts and then starts watching; refresh hands the reactive ref to showCard and
 * showHistory, and each clears its own column and shows one state: waiting, failed, empty or
 * filled. Adding a note runs apart from that path, as a coroutine that asks through the dialog,
 * sends the text to the conversation repository and keeps a refused text in the panel. It can
 * suspend twice, so it checks after each wait what still exists.
 */
#include "features/chat/panels/customer_panel.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/providers/conversation_providers.h"
#include "data/providers/repository_providers.h"
#include "domain/contracts/repositories.h"
#include "kit/async/fire_and_forget.h"
#include "shared/async_status.h"
#include "features/chat/channel_keys.h"
#include "features/chat/panels/side_panel_kit.h"
#include "shared/dialog_result.h"
#include "shared/elided_label.h"
#include "shared/plain_label.h"
#include "shared/progress_ring.h"
#include "shared/snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

// Half the avatar's side: 28 gives a 56 by 56 px label whose corners, rounded by 28 px, meet in a
// circle. The fixed size and the style sheet both use it, so the shape stays round when it
// changes.
constexpr int avatarRadius = 28;
const QColor avatarFill = QColor::fromRgba(0xFF7C4DBF);
const QColor vipInk = QColor::fromRgba(0xFF8A5A00);
const QColor vipFill = QColor::fromRgba(0xFFFDE68A);

// Empties a column so that a refresh can fill it again. Its widgets are deleted at once, so no
// pointer to a row may be kept from one refresh to the next.
void clearColumn(QVBoxLayout *column)
{
    // takeAt gives up ownership of the item, so both the item and its widget are deleted here. For
    // an item without a widget, widget() is null and that delete does nothing.
    while (QLayoutItem *item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// One detail of the card: a muted icon and the value on one line, cut with an ellipsis.
QWidget *customerDetailRow(char16_t icon, const QString &value, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto *glyph = new QLabel(AppIcons::glyph(icon), box);
    glyph->setFont(AppIcons::font(15));
    glyph->setProperty("tvRole", QStringLiteral("muted"));
    auto *text = new ElidedLabel(QString(), box);
    text->setFont(themeFont(12));
    text->setFullText(value);
    // The tool tip carries the uncut value, since a long company name or e-mail address may not
    // fit the line.
    text->setToolTip(value);
    line->addWidget(glyph);
    line->addWidget(text, 1);
    return box;
}

// Reads the texts back from the widgets themselves, so the result follows what the last refresh
// built and needs no second copy of the data.
QStringList labelTexts(const QWidget *section)
{
    QStringList out;
    for (const QLabel *label : section->findChildren<QLabel *>()) {
        const auto *elided = qobject_cast<const ElidedLabel *>(label);
        const QString text = elided ? elided->fullText() : label->text();
        // Visibility is asked relative to the section, so the answer does not depend on the window
        // being on screen. Icons are labels too and are told apart by their font family, so a text
        // set in the icon font would be left out as well.
        if (label->isVisibleTo(section) && !text.isEmpty() && label->font().family() != AppIcons::font(12).family()) {
            out.append(text);
        }
    }
    return out;
}

} // namespace

// Takes the first character of the first two words: "north sea trading" gives "NS" and "north"
// gives "N".
QString CustomerPanel::initials(const QString &name)
{
    const QStringList pieces = name.trimmed().split(QRegularExpression(QStringLiteral("\\s+")));
    // Splitting an empty string yields one empty piece, not an empty list, so a blank name is
    // caught by the test on the first piece.
    if (pieces.isEmpty() || pieces.first().isEmpty()) {
        return QStringLiteral("?");
    }
    QString out;
    for (qsizetype i = 0; i < pieces.size() && i < 2; ++i) {
        out += pieces.at(i).left(1);
    }
    return out.toUpper();
}

// The initializers rely on the order of the members in the class: each section widget is declared
// before the column that is built on it. The conversation is moved into its member, so the body
// must read m_conversation and not the parameter.
CustomerPanel::CustomerPanel(AgentConversation conversation, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_conversation(std::move(conversation))
    , m_avatar(plainLabel({}, this))
    , m_card(new QWidget(this))
    , m_cardColumn(new QVBoxLayout(m_card))
    , m_history(new QWidget(this))
    , m_historyColumn(new QVBoxLayout(m_history))
    , m_noteButton(new QToolButton(this))
{
    const AppLocalizations &l10n = AppLocalizations::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new SidePanelHeader(AppIcons::person, l10n.convCustomerCard(), this);
    header->addButton(AppIcons::close, l10n.convClose(), std::move(onClose));
    column->addWidget(header);

    auto *body = new QWidget(this);
    auto *content = new QVBoxLayout(body);
    content->setContentsMargins(14, 16, 14, 16);
    content->setSpacing(6);
    m_avatar->setFixedSize(avatarRadius * 2, avatarRadius * 2);
    m_avatar->setAlignment(Qt::AlignCenter);
    m_avatar->setFont(themeFont(18, QFont::DemiBold));
    m_avatar->setStyleSheet(
        QStringLiteral("color: white; background: %1; border-radius: %2px;").arg(avatarFill.name()).arg(avatarRadius));
    m_avatar->setText(initials(m_conversation.displayName()));
    content->addWidget(m_avatar, 0, Qt::AlignHCenter);
    auto *name = panelText(m_conversation.displayName(), 15, body, QFont::DemiBold);
    name->setAlignment(Qt::AlignHCenter);
    name->setWordWrap(true);
    content->addWidget(name);
    auto *identifier = panelText(m_conversation.customerIdentifier, 11.5, body);
    identifier->setAlignment(Qt::AlignHCenter);
    identifier->setProperty("tvRole", QStringLiteral("muted"));
    content->addWidget(identifier);
    m_cardColumn->setContentsMargins(0, 8, 0, 4);
    m_cardColumn->setSpacing(6);
    content->addWidget(m_card);
    auto *rule = new QFrame(body);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::border().name()));
    content->addWidget(rule);

    auto *heading = new QHBoxLayout;
    heading->setContentsMargins(0, 6, 0, 0);
    heading->addWidget(panelText(l10n.pnlHistory(), 12.5, body, QFont::DemiBold), 1);
    m_noteButton->setText(l10n.pnlNote());
    m_noteButton->setIcon(AppIcons::icon(AppIcons::add, AppColors::brand(), 16));
    m_noteButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_noteButton->setAutoRaise(true);
    m_noteButton->setCursor(Qt::PointingHandCursor);
    m_noteButton->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; }").arg(AppColors::brand().name()));
    // Both the history and the note need a customer id. Without one the button is hidden, and
    // addNote makes the same test for callers that do not come through the button.
    m_noteButton->setVisible(!m_conversation.customerId.isEmpty());
    heading->addWidget(m_noteButton);
    content->addLayout(heading);
    m_historyColumn->setContentsMargins(0, 4, 0, 0);
    m_historyColumn->setSpacing(10);
    content->addWidget(m_history);
    content->addStretch(1);
    column->addWidget(sidePanelScroll(body, this), 1);

    // The click cannot await the coroutine, so it is started detached; addNote itself deals with
    // the panel going away in the meantime.
    connect(m_noteButton, &QToolButton::clicked, this, [this] { kit::fireAndForget(addNote()); });
    startWatching();
}

// Rebuilds both sections whichever watched provider changed.
void CustomerPanel::refresh(kit::WidgetRef &ref)
{
    showCard(ref);
    showHistory(ref);
}

// Goes through the states in a fixed order, each with its own return: first load, failure, no
// value, unknown customer, known customer.
void CustomerPanel::showCard(kit::WidgetRef &ref)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    const auto card = ref.watch(conversationCustomerProvider(m_conversation));
    clearColumn(m_cardColumn);
    // The ring is for a load with nothing to show yet. During a reload that still holds an earlier
    // value, the code goes on and draws that value.
    if (card.isLoading() && !card.hasValue()) {
        m_cardColumn->addWidget(new ProgressRing(18, m_card), 0, Qt::AlignHCenter);
        return;
    }
    // Tested before the value, so a failed reload shows the failure even if an older card is still
    // held.
    if (card.hasError()) {
        // A lookup that failed is not the same as a customer the directory does not know.
        auto *failed = panelText(l10n.pnlCardFailed(), 11.5, m_card);
        failed->setProperty("tvRole", QStringLiteral("danger"));
        failed->setAlignment(Qt::AlignHCenter);
        failed->setWordWrap(true);
        m_cardColumn->addWidget(failed);
        return;
    }
    if (!card.hasValue()) {
        return;
    }
    const CustomerCard &value = card.value();
    if (!value.found) {
        auto *unknown = panelText(l10n.pnlNotInCrm(), 11.5, m_card);
        unknown->setProperty("tvRole", QStringLiteral("muted"));
        unknown->setAlignment(Qt::AlignHCenter);
        unknown->setWordWrap(true);
        m_cardColumn->addWidget(unknown);
        return;
    }
    if (value.vip) {
        auto *vip = panelText(l10n.pnlVipCustomer(), 10.5, m_card, QFont::Bold);
        vip->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 2px 8px;")
                               .arg(vipInk.name(), vipFill.name()));
        m_cardColumn->addWidget(vip, 0, Qt::AlignHCenter);
    }
    const std::pair<char16_t, QString> rows[] {{AppIcons::business, value.company}, {AppIcons::badge, value.title},
        {AppIcons::phone, value.phone}, {AppIcons::mail, value.email}};
    // Fields the directory left empty get no row, so a customer with just a phone number shows a
    // single line.
    for (const auto &[icon, text] : rows) {
        if (!text.isEmpty()) {
            m_cardColumn->addWidget(customerDetailRow(icon, text, m_card));
        }
    }
}

// Fills the history column with either one muted message, a ring or one row per interaction, in
// the order of the list received.
void CustomerPanel::showHistory(kit::WidgetRef &ref)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    clearColumn(m_historyColumn);
    const auto muted = [this](const QString &text) {
        auto *label = panelText(text, 11.5, m_history);
        label->setProperty("tvRole", QStringLiteral("muted"));
        label->setWordWrap(true);
        m_historyColumn->addWidget(label);
    };
    // Returns before the provider is watched, so no interactions are requested for an empty
    // customer id.
    if (m_conversation.customerId.isEmpty()) {
        muted(l10n.pnlNoHistory());
        return;
    }
    const auto interactions = ref.watch(conversationInteractionsProvider(m_conversation.customerId));
    if (interactions.isLoading() && !interactions.hasValue()) {
        auto *ring = new ProgressRing(14, m_history);
        auto *holder = new QWidget(m_history);
        holder->setFixedHeight(24);
        auto *line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        // The ring was created on m_history and moves into the holder, whose fixed 24 px height
        // keeps its place in the column. Deleting the holder then deletes the ring with it.
        ring->setParent(holder);
        line->addWidget(ring, 0, Qt::AlignLeft | Qt::AlignVCenter);
        m_historyColumn->addWidget(holder);
        return;
    }
    if (interactions.hasError()) {
        muted(l10n.pnlHistoryFailed());
        return;
    }
    const QList<CustomerInteraction> list = interactions.valueOr({});
    if (list.isEmpty()) {
        muted(l10n.pnlNoInteractions());
        return;
    }
    for (const CustomerInteraction &interaction : list) {
        auto *row = new QWidget(m_history);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto *glyph = new QLabel(AppIcons::glyph(channelIcon(interaction.channel)), row);
        glyph->setFont(AppIcons::font(14));
        glyph->setProperty("tvRole", QStringLiteral("muted"));
        line->addWidget(glyph, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // An interaction without a summary is named by its type, so the row still has a first
        // line.
        auto *summary = panelText(interaction.summary.isEmpty() ? interaction.type : interaction.summary, 11.5, row);
        summary->setWordWrap(true);
        // Caps the wrapped text at two lines plus 2 px: with a line spacing of 15 px that is 32
        // px. Longer summaries are clipped there.
        summary->setMaximumHeight(summary->fontMetrics().lineSpacing() * 2 + 2);
        texts->addWidget(summary);
        if (!interaction.createdAt.isEmpty()) {
            // Keeps what stands before the first T, which is the day of an ISO 8601 timestamp. A
            // text without a T is shown whole.
            auto *date = panelText(interaction.createdAt.section(QLatin1Char('T'), 0, 0), 10, row);
            date->setProperty("tvRole", QStringLiteral("muted"));
            texts->addWidget(date);
        }
        line->addLayout(texts, 1);
        m_historyColumn->addWidget(row);
    }
}

QStringList CustomerPanel::cardTexts() const
{
    return labelTexts(m_card);
}

QStringList CustomerPanel::historyTexts() const
{
    return labelTexts(m_history);
}

// Asks for the text, sends it and reports the outcome in a snack bar. A cancelled dialog or a
// blank text ends it without a message.
QCoro::Task<> CustomerPanel::addNote()
{
    if (m_conversation.customerId.isEmpty()) {
        co_return;
    }
    QPointer<CustomerPanel> self(this);
    const AppLocalizations l10n = AppLocalizations::current();
    // The window is held apart from the panel because it can outlive it: if the panel is closed
    // while the note is being sent, the outcome is still shown there.
    const QPointer<QWidget> host = window();
    auto asking = CustomerNoteDialog::ask(m_unsavedNote, window());
    const std::optional<QString> answer = co_await std::move(asking);
    // The panel may be gone after the wait, so self is tested first; widgetRef() would otherwise
    // be called on a deleted object.
    if (!self || !answer || !widgetRef().hasContainer()) {
        co_return;
    }
    const QString text = answer->trimmed();
    if (text.isEmpty()) {
        co_return;
    }
    // The local keeps the repository handle for the whole send, so nothing has to be read through
    // the panel after the next wait.
    const auto repository = widgetRef().read(conversationRepositoryProvider);
    bool saved = false;
    // Any exception from the send leaves saved false, and the code below turns that into the
    // failure message and the kept text.
    try {
        auto adding = repository->addNote(m_conversation.id, text);
        co_await std::move(adding);
        saved = true;
    } catch (...) {
    }
    if (self) {
        // A refused note is kept as typed, not trimmed, so the dialog opens with the same text
        // next time. A saved one clears it.
        m_unsavedNote = saved ? QString() : *answer;
    }
    if (host) {
        SnackBar::show(host, saved ? l10n.pnlNoteSaved() : l10n.pnlNoteSaveFailed());
    }
}

CustomerNoteDialog::CustomerNoteDialog(const QString &text, QWidget *parent)
    : QDialog(parent), m_field(new QPlainTextEdit(this)), m_save(new QPushButton(this))
{
    const AppLocalizations &l10n = AppLocalizations::current();
    setWindowTitle(l10n.pnlCustomerNote());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(12);
    column->addWidget(panelText(l10n.pnlCustomerNote(), 15, this, QFont::DemiBold));
    m_field->setPlaceholderText(l10n.pnlWriteNote());
    m_field->setPlainText(text);
    m_field->setTabChangesFocus(true);
    const int line = m_field->fontMetrics().lineSpacing();
    const auto fit = [this, line] {
        // The document of a plain text edit measures its height in lines, not pixels. The count is
        // held between 1 and 4, so with 16 px lines the field is 32 to 80 px high.
        const int lines = qBound(1, int(m_field->document()->size().height()), 4);
        m_field->setFixedHeight(line * lines + 16);
    };
    connect(m_field, &QPlainTextEdit::textChanged, this, fit);
    // The text was set before the signal was connected, so the first height has to be worked out
    // by hand.
    fit();
    column->addWidget(m_field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(l10n.convCancel(), this);
    cancel->setProperty("tvRole", QStringLiteral("textButton"));
    m_save->setText(l10n.convSave());
    m_save->setProperty("tvRole", QStringLiteral("primary"));
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumWidth(380);
    m_field->setFocus();
    m_field->moveCursor(QTextCursor::End);
}

// Opens the dialog without a nested event loop and waits for its result. The text is taken by
// value, so the coroutine owns it and does not depend on the caller's string.
QCoro::Task<std::optional<QString>> CustomerNoteDialog::ask(QString text, QWidget *parent)
{
    QPointer<CustomerNoteDialog> dialog = new CustomerNoteDialog(text, parent);
    dialog->open();
    const int result = co_await DialogResult(dialog.data());
    // The parent owns the dialog and can delete it during the wait; that counts as no answer, the
    // same as Cancel.
    if (!dialog) {
        co_return std::nullopt;
    }
    const std::optional<QString> answer
        = result == QDialog::Accepted ? std::optional<QString>(dialog->m_field->toPlainText()) : std::nullopt;
    // The text has been copied out by now. Deletion is left to the event loop, so the dialog is
    // not destroyed while one of its own signals may still be running.
    dialog->deleteLater();
    co_return answer;
}

} // namespace tervanis
