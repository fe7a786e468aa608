/*
 * Lets the user pick where a call is transferred to: a typed number, a contact or a queue. The
 * static ask takes snapshots of both lists, opens the sheet in a modal and suspends until it
 * closes. Meanwhile rebuild turns each change of the search text into rows, kept both in m_rows
 * and in the list's model, which a delegate paints. A click or Enter stores a result and finishes
 * the modal; ask then resumes, checks that the line still holds, and returns the choice with its
 * line id, or nothing.
 */
#include "features/call/transfer_sheet.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "core/theme/call_state_colors.h"
#include "data/providers/call_providers.h"
#include "features/call/call_line_guard.h"
#include "features/call/call_modal.h"
#include "shared/avatar.h"
#include "shared/plain_label.h"
#include "shared/search_field.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int kTransferSheetSheetWidth = 380;
constexpr int kRowHeight = 52;
constexpr int kCaptionHeight = 28;
constexpr int kMaxListHeight = 320;

// The private channel between rebuild, which writes these roles, and the delegate, which reads
// them; they start above Qt::UserRole to stay clear of Qt's own roles.
enum Role { kindRole = Qt::UserRole + 1, subtitleRole, initialsRole, colourRole, presenceRole };

QFont transferSheetTextFont(int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font(QString::fromLatin1(AppTheme::fontFamily));
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// One painted row per result: a leading tile or avatar, title and subtitle, and a forward arrow.
class ResultDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The heights must match the ones rebuild adds up, or the list would be too short or too tall
    // for its rows.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        const auto kind = TransferSheet::RowKind(index.data(kindRole).toInt());
        return {kTransferSheetSheetWidth, kind == TransferSheet::RowKind::caption ? kCaptionHeight : kRowHeight};
    }

    // Draws a row purely from the item's roles. The painter is shared with the other rows, so
    // every way out has to restore what was saved at the start, the early return for captions
    // included.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        const auto kind = TransferSheet::RowKind(index.data(kindRole).toInt());
        const QString title = index.data(Qt::DisplayRole).toString();
        if (kind == TransferSheet::RowKind::caption) {
            painter->setPen(AppColors::textFaint());
            QFont font = transferSheetTextFont(11, QFont::DemiBold);
            font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
            painter->setFont(font);
            painter->drawText(r.adjusted(12, 0, -12, 0), Qt::AlignLeft | Qt::AlignBottom, title);
            painter->restore();
            return;
        }
        // Hover is the only highlight, since the list runs without selection. Captions have
        // returned by now and never light up, which fits that they cannot be chosen.
        if (option.state & QStyle::State_MouseOver) {
            painter->fillRect(r, AppColors::surfaceSunken());
        }
        // A 34 pixel square centred in the row: in a row 52 high it starts 9 below the top.
        const QRectF lead(r.left() + 12, r.top() + (r.height() - 34) / 2.0, 34, 34);
        if (kind == TransferSheet::RowKind::contact) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor::fromRgba(index.data(colourRole).toUInt()));
            painter->drawEllipse(lead);
            painter->setPen(Qt::white);
            painter->setFont(transferSheetTextFont(12, QFont::DemiBold));
            painter->drawText(lead, Qt::AlignCenter, index.data(initialsRole).toString());
            const QString presence = index.data(presenceRole).toString();
            // Without a presence there is no dot at all. The outline in the surface colour sets
            // the dot apart from the avatar it overlaps.
            if (!presence.isEmpty()) {
                const QRectF dot(lead.right() - 10, lead.bottom() - 10, 11, 11);
                painter->setBrush(callColors().forPresence(presence));
                painter->setPen(QPen(AppColors::surface(), 2));
                painter->drawEllipse(dot);
            }
        } else {
            painter->setPen(Qt::NoPen);
            painter->setBrush(AppColors::brandSoft());
            painter->drawRoundedRect(lead, 8, 8);
            painter->setPen(AppColors::brand());
            painter->setFont(AppIcons::font(18));
            painter->drawText(lead, Qt::AlignCenter,
                AppIcons::glyph(kind == TransferSheet::RowKind::dial ? AppIcons::phone : AppIcons::leaderboard));
        }
        const QString subtitle = index.data(subtitleRole).toString();
        // For a row that starts at x 0 and is 380 wide, the leading square ends at 46, the text
        // starts at 58, and 36 pixels on the right stay free for the arrow: 286 for the text.
        const QRect textArea(int(lead.right()) + 12, r.top(), r.width() - int(lead.right()) - 12 - 36, r.height());
        painter->setPen(AppColors::text());
        painter->setFont(transferSheetTextFont(13, QFont::Medium));
        const QFontMetrics titleMetrics(painter->font());
        if (subtitle.isEmpty()) {
            painter->drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft,
                titleMetrics.elidedText(title, Qt::ElideRight, textArea.width()));
        } else {
            // Two lines share the row around its middle: with a height of 52 the title sits at the
            // bottom of the band from 8 to 26, and the subtitle starts at 28.
            painter->drawText(textArea.adjusted(0, 8, 0, -r.height() / 2), Qt::AlignLeft | Qt::AlignBottom,
                titleMetrics.elidedText(title, Qt::ElideRight, textArea.width()));
            painter->setPen(AppColors::textMuted());
            painter->setFont(transferSheetTextFont(11));
            painter->drawText(textArea.adjusted(0, r.height() / 2 + 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                QFontMetrics(painter->font()).elidedText(subtitle, Qt::ElideRight, textArea.width()));
        }
        painter->setPen(AppColors::textFaint());
        painter->setFont(AppIcons::font(18));
        painter->drawText(
            QRect(r.right() - 32, r.top(), 24, r.height()), Qt::AlignCenter, AppIcons::glyph(AppIcons::chevronRight));
        painter->restore();
    }
};

// Auto-exclusive buttons exclude each other only under the same parent, so both segments must be
// created with the same one.
QToolButton *segment(const QString &text, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setCheckable(true);
    button->setAutoExclusive(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(30);
    return button;
}

} // namespace

// Accepts an optional leading plus and then at least two digits, stars or hashes, with nothing
// else: "+34" and "*9" pass, while "5", "+3" and "600 123" do not. Callers trim the query first,
// because a space at either end would fail it too.
bool isDialableQuery(const QString &query)
{
    static const QRegularExpression dialable(QStringLiteral("^\\+?[0-9*#]{2,}$"));
    return dialable.match(query).hasMatch();
}

// Takes the directory and queues by value and keeps them, so every search runs on the lists as
// they were at opening. The sheet is a child of the modal's card and installs the card's layout,
// which therefore must not exist yet.
TransferSheet::TransferSheet(
    const QString &title, bool showMode, QList<Contact> directory, QList<CallQueue> queues, CallModal *modal)
    : QWidget(modal->card())
    , m_modal(modal)
    , m_directory(std::move(directory))
    , m_queues(std::move(queues))
    , m_title(plainLabel(title, this))
    , m_close(new QToolButton(this))
    , m_search(new SearchField(AppLocalizations::current().callTransferSearchHint(), {}, this))
    , m_modes(new QWidget(this))
    , m_blind(segment(AppLocalizations::current().callTransferBlind(), m_modes))
    , m_attendedButton(segment(AppLocalizations::current().callTransferAttended(), m_modes))
    , m_list(new QListView(this))
    , m_model(new QStandardItemModel(this))
{
    setObjectName(QStringLiteral("TransferSheet"));
    m_title->setFont(transferSheetTextFont(15, QFont::DemiBold));
    m_close->setProperty("tvRole", QStringLiteral("iconButton"));
    m_close->setIcon(AppIcons::icon(AppIcons::close, AppColors::textMuted(), 20));
    setControlText(m_close, AppLocalizations::close());

    auto *header = new QHBoxLayout;
    header->addWidget(m_title, 1);
    header->addWidget(m_close);

    m_modes->setObjectName(QStringLiteral("transferModes"));
    m_modes->setStyleSheet(QStringLiteral(
        "QWidget#transferModes { background: %1; border-radius: 8px; }"
        "QToolButton { background: transparent; color: %2; border: none; border-radius: 6px; font-weight: 500; }"
        "QToolButton:checked { background: %3; color: %4; border: 1px solid %5; }")
                               .arg(AppColors::surfaceSunken().name(), AppColors::textMuted().name(),
                                   AppColors::surface().name(), AppColors::text().name(), AppColors::border().name()));
    m_modes->setAttribute(Qt::WA_StyledBackground);
    auto *modeRow = new QHBoxLayout(m_modes);
    modeRow->setContentsMargins(3, 3, 3, 3);
    modeRow->setSpacing(3);
    modeRow->addWidget(m_blind);
    modeRow->addWidget(m_attendedButton);
    m_blind->setChecked(true);
    // With the switch hidden the user has no way to leave the mode the sheet starts in.
    m_modes->setVisible(showMode);

    m_list->setModel(m_model);
    m_list->setItemDelegate(new ResultDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows are as wide as the sheet: the vertical bar must not turn its few pixels into a sideways scroll.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);
    column->addLayout(header);
    column->addWidget(m_search);
    column->addWidget(m_modes);
    column->addWidget(m_list);

    auto *cardLayout = new QVBoxLayout(modal->card());
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->addWidget(this);

    connect(m_close, &QToolButton::clicked, modal, &CallModal::finish);
    // Listens to clicked rather than toggled: setAttended checks a button itself, and a change
    // made in code does not emit clicked, so it cannot call itself again.
    connect(m_blind, &QToolButton::clicked, this, [this] { setAttended(false); });
    connect(m_attendedButton, &QToolButton::clicked, this, [this] { setAttended(true); });
    connect(m_search, &QLineEdit::textChanged, this, &TransferSheet::rebuild);
    connect(m_search, &QLineEdit::returnPressed, this, &TransferSheet::submit);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { chooseRow(index.row()); });
    // An empty query is contained in every name, so the sheet opens with the whole directory and
    // all queues listed.
    rebuild(QString());
}

// The title is taken by value because the coroutine outlives the call: a reference to a caller's
// temporary would dangle once it suspends.
QCoro::Task<std::optional<TransferChoice>> TransferSheet::ask(
    kit::ProviderContainer *container, QWidget *host, QString title, bool showMode)
{
    // Snapshots: a list that finishes loading later shows at the next opening.
    const kit::AsyncValue<QList<Contact>> contacts = container->read(contactsProvider);
    const kit::AsyncValue<QList<CallQueue>> queues = container->read(queuesProvider);
    QPointer<CallModal> modal = new CallModal(host, CallModal::Placement::bottomRight);
    modal->setCardWidth(kTransferSheetSheetWidth);
    auto *sheet = new TransferSheet(title.isEmpty() ? AppLocalizations::current().callCtrlTransfer() : title, showMode,
        contacts.hasValue() ? contacts.value() : QList<Contact>(),
        queues.hasValue() ? queues.value() : QList<CallQueue>(), modal);
    // The sheet can be destroyed along with the modal during the wait; this pointer then reads as
    // null instead of dangling.
    QPointer<TransferSheet> guard(sheet);
    QPointer<CallLineGuard> line = new CallLineGuard(container, modal);
    // A typed search is not thrown away by a stray click beside the card.
    modal->setKeepWhile([sheet = QPointer<TransferSheet>(sheet)] { return sheet && !sheet->m_search->text().trimmed().isEmpty(); });
    modal->open();
    // Typing can start at once, without a click into the field.
    sheet->m_search->setFocus();
    co_await CallModal::closed(modal);
    // No result means the sheet was closed without a choice. A missing sheet or guard ends the
    // same way, since neither the choice nor its line could then be confirmed.
    if (!guard || !guard->m_result || !line) {
        co_return std::nullopt;
    }
    // The call may have changed while the sheet was open, so a choice made for a line that no
    // longer holds is dropped. The notice is raised here only if the guard does not already count
    // the line as lost.
    if (!line->holds()) {
        if (!line->lost()) {
            CallLineGuard::tellLost(host ? host->window() : nullptr);
        }
        co_return std::nullopt;
    }
    TransferChoice choice = *guard->m_result;
    // The rows know nothing about lines; the id is added here so that the caller can tell which
    // line the choice was made for.
    choice.lineId = line->lineId();
    co_return choice;
}

// Also checks the matching button, so the switch shows the right mode when the change does not
// come from a click on it.
void TransferSheet::setAttended(bool attended)
{
    m_attended = attended;
    (attended ? m_attendedButton : m_blind)->setChecked(true);
}

// Rebuilds all rows in a fixed order: the typed number if it can be dialled, then matching
// contacts, then matching queues. The rows are collected in m_rows first and copied to the model
// afterwards.
void TransferSheet::rebuild(const QString &query)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    const QString q = query.trimmed();
    // The lowered copy is for matching only; the dial row uses the query as typed, apart from the
    // trimmed ends.
    const QString k = q.toLower();
    m_rows.clear();
    if (isDialableQuery(q)) {
        m_rows.append({RowKind::dial, l10n.callTransferDial(q), {}, TransferChoice {false, q, q}, {}});
    }
    bool captioned = false;
    for (const Contact &contact : std::as_const(m_directory)) {
        // The number goes first and the extension stands in when there is none.
        const QString dialable = contact.number.isEmpty() ? contact.extension : contact.number;
        // The extension is tested on its own as well: a contact with number 600123456 and
        // extension 214 is found by "214" although its row dials the number.
        if (!contact.name.toLower().contains(k) && !dialable.toLower().contains(k)
            && !contact.extension.toLower().contains(k)) {
            continue;
        }
        // The heading is added at the first match, so a group without matches leaves no empty
        // heading behind.
        if (!captioned) {
            m_rows.append({RowKind::caption, l10n.callTransferPeople().toUpper(), {}, std::nullopt, {}});
            captioned = true;
        }
        const QString target = dialable.isEmpty() ? contact.extension : dialable;
        m_rows.append({RowKind::contact, contact.name, QStringLiteral("Ext. ") + dialable,
            TransferChoice {false, contact.name, target}, contact});
    }
    captioned = false;
    for (const CallQueue &queue : std::as_const(m_queues)) {
        // Queues match by name alone, and the name is also what the choice carries as its target.
        if (!queue.name.toLower().contains(k)) {
            continue;
        }
        if (!captioned) {
            m_rows.append({RowKind::caption, l10n.callTransferQueues().toUpper(), {}, std::nullopt, {}});
            captioned = true;
        }
        m_rows.append({RowKind::queue, queue.name, l10n.callTransferQueueSubtitle(queue.waiting, queue.serviceLevel),
            TransferChoice {false, queue.name, queue.name}, {}});
    }

    // One item is appended for each entry of m_rows in the same order. chooseRow depends on this,
    // as it uses the clicked row number as an index into m_rows.
    m_model->clear();
    int height = 0;
    for (const Row &row : std::as_const(m_rows)) {
        auto *item = new QStandardItem(row.title);
        item->setEditable(false);
        item->setData(int(row.kind), kindRole);
        item->setData(row.subtitle, subtitleRole);
        if (row.kind == RowKind::contact) {
            item->setData(row.contact.initials(), initialsRole);
            // A contact colour of 0 counts as not set, and the palette then picks one from the
            // name.
            item->setData(
                row.contact.color ? row.contact.color : AvatarPalette::colorFor(row.contact.name), colourRole);
            item->setData(row.contact.presence, presenceRole);
        }
        m_model->appendRow(item);
        // One caption and three contacts make 28 + 3 * 52 = 184; one caption and seven contacts
        // make 392, which the limit below cuts to 320.
        height += row.kind == RowKind::caption ? kCaptionHeight : kRowHeight;
    }
    // As tall as its rows, up to a fixed maximum; it scrolls beyond that.
    m_list->setFixedHeight(qMin(height, kMaxListHeight) + 2);
}

// Row numbers outside the list and captions, which carry no choice, are ignored and leave the
// sheet open.
void TransferSheet::chooseRow(int row)
{
    if (row < 0 || row >= m_rows.size() || !m_rows.at(row).choice) {
        return;
    }
    TransferChoice choice = *m_rows.at(row).choice;
    // The rows are built with the mode set to false, so it is filled in at the moment of choosing;
    // switching the mode needs no rebuild.
    choice.attended = m_attended;
    // The result has to be stored before the modal finishes, because ask looks at it once the
    // modal has closed and takes an empty one as cancelled.
    m_result = choice;
    if (m_modal) {
        m_modal->finish();
    }
}

// Enter takes the typed number directly, with the same outcome as a click on the dial row. A query
// that cannot be dialled, such as a name, does nothing, so no contact is chosen by accident.
void TransferSheet::submit()
{
    const QString q = m_search->text().trimmed();
    if (!isDialableQuery(q)) {
        return;
    }
    m_result = TransferChoice {m_attended, q, q};
    if (m_modal) {
        m_modal->finish();
    }
}

} // namespace tervanis

namespace tervanis {
// A free function in front of the class, so that callers need only the choice type and not the
// sheet. The title is moved on into the next coroutine, which keeps its own copy.
QCoro::Task<std::optional<TransferChoice>> showTransferSheet(
    kit::ProviderContainer *container, QWidget *host, QString title, bool showMode)
{
    co_return co_await TransferSheet::ask(container, host, std::move(title), showMode);
}
} // namespace tervanis
