/*
 * Builds a rich-text mail body editor: a toolbar stacked over a QTextEdit subclass that holds the
 * document. A toolbar click runs an action on the text and then gives the keyboard focus back to
 * it. Character styles are merged in through mergeFormat, while headings, lists, quotes and
 * plain-paragraph indents rewrite the format of the blocks that selectedBlocks returns, inside one
 * edit block so that a single undo reverts them. Formatting state lives in the document, and
 * toggles read it at the cursor to decide their direction. In the other direction, cursor and
 * format changes reach syncToolbar, which brings the heading box up to date.
 */
#include "features/email/email_editor.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int kIconPx = 18;
constexpr int kEditorHeight = 240;
constexpr int kEditorPadding = 10;
// Left margin given to a block when it becomes a quote; toggleQuote sets it back to 0 when the
// quote is removed.
constexpr int kQuoteMargin = 16;
// Heading sizes in points, by level.
constexpr qreal kHeadingPoints[] = {0, 20, 17, 15};

// The palette shared by the text and background colour menus, built on first use. QColor's QRgb
// constructor ignores the alpha byte, so the entries are opaque whatever their leading byte says.
const QList<QColor> &swatches()
{
    static const QList<QColor> colours {QColor(0xFF10151C), QColor(0xFFE5484F), QColor(0xFFE8A33D),
        QColor(0xFF10A76D), QColor(0xFF005FFF), QColor(0xFF7C3AED), QColor(0xFF8A93A1), QColor(0xFFFFF3B0)};
    return colours;
}

QIcon swatchIcon(const QColor &colour)
{
    QPixmap pixmap(14, 14);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

QFrame *divider(Qt::Orientation orientation, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Vertical ? QFrame::VLine : QFrame::HLine);
    line->setProperty("tvRole", QStringLiteral("divider"));
    return line;
}

// Every block the cursor's selection touches, or the cursor's block.
QList<QTextBlock> selectedBlocks(const QTextCursor &cursor)
{
    QList<QTextBlock> blocks;
    const QTextDocument *document = cursor.document();
    // selectionStart and selectionEnd are ordered by position, not by drag direction, so walking
    // forward from the first always reaches the second. Without a selection both equal the cursor
    // position and the loop yields one block.
    QTextBlock block = document->findBlock(cursor.selectionStart());
    const QTextBlock last = document->findBlock(cursor.selectionEnd());
    while (block.isValid()) {
        blocks.append(block);
        // Tested after the append so that the last block is included, even when the selection ends
        // right at its start.
        if (block == last) {
            break;
        }
        block = block.next();
    }
    return blocks;
}

// Turns a list or check item back into an unindented paragraph. The block format must be read
// after the removal: a copy taken earlier would still name the list and put the block back into it
// when set. The indent is zeroed because QTextList::remove adds the list's indent to the block.
void leaveList(const QTextBlock &block)
{
    if (QTextList *list = block.textList()) {
        list->remove(block);
    }
    QTextBlockFormat format = block.blockFormat();
    format.setIndent(0);
    format.setMarker(QTextBlockFormat::MarkerType::NoMarker);
    QTextCursor(block).setBlockFormat(format);
}

} // namespace

EmailBodyEdit::EmailBodyEdit(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(true);
    // Tab moves on to the next widget instead of inserting a tab character.
    setTabChangesFocus(true);
}

// Flips a check item when its box is clicked. cursorForPosition returns the nearest text position,
// so a click in the margin beside an item still finds that item's block.
void EmailBodyEdit::mousePressEvent(QMouseEvent *event)
{
    const QTextCursor hit = cursorForPosition(event->position().toPoint());
    const QTextBlock block = hit.block();
    const auto marker = block.blockFormat().marker();
    // A box needs both a marker and a list, so a block with only one of them gets the normal click
    // handling.
    if (event->button() == Qt::LeftButton && marker != QTextBlockFormat::MarkerType::NoMarker && block.textList()) {
        // The box is drawn left of the item's first character.
        const QRect start = cursorRect(QTextCursor(block));
        const QPoint at = event->position().toPoint();
        // The rectangle covers only the item's first line. With a left edge of 40 and a vertical
        // range of 10 to 28, a click at (25, 15) flips the box, while (25, 35), beside a wrapped
        // second line, is an ordinary click.
        if (at.x() < start.left() && at.y() >= start.top() && at.y() <= start.bottom()) {
            QTextBlockFormat format = block.blockFormat();
            format.setMarker(marker == QTextBlockFormat::MarkerType::Checked ? QTextBlockFormat::MarkerType::Unchecked
                                                                             : QTextBlockFormat::MarkerType::Checked);
            QTextCursor(block).setBlockFormat(format);
            // Returning without the base handler keeps the caret and selection where they were.
            event->accept();
            return;
        }
    }
    QTextEdit::mousePressEvent(event);
}

EmailEditor::EmailEditor(QWidget *parent)
    : QFrame(parent), m_edit(new EmailBodyEdit(this)), m_heading(new QComboBox(this)), m_toolbar(new QWidget(this))
{
    const AppLocalizations l10n = AppLocalizations::current();
    setObjectName(QStringLiteral("emailEditor"));
    // The object name in the selector confines the border to this frame; a bare rule would also
    // reach the child widgets. HexArgb keeps the colour's alpha.
    setStyleSheet(QStringLiteral("#emailEditor { border: 1px solid %1; border-radius: 8px; }")
                      .arg(AppColors::border().name(QColor::HexArgb)));

    auto *bar = new QHBoxLayout(m_toolbar);
    bar->setContentsMargins(6, 4, 6, 4);
    bar->setSpacing(2);
    bar->addWidget(addButton(QStringLiteral("undo"), AppIcons::undo, l10n.emailUndo(), [this] { m_edit->undo(); }));
    bar->addWidget(addButton(QStringLiteral("redo"), AppIcons::redo, l10n.emailRedo(), [this] { m_edit->redo(); }));
    bar->addWidget(addButton(QStringLiteral("bold"), AppIcons::formatBold, l10n.emailBold(), [this] { toggleBold(); }));
    bar->addWidget(
        addButton(QStringLiteral("italic"), AppIcons::formatItalic, l10n.emailItalic(), [this] { toggleItalic(); }));
    bar->addWidget(addButton(
        QStringLiteral("underline"), AppIcons::formatUnderline, l10n.emailUnderline(), [this] { toggleUnderline(); }));
    bar->addWidget(addButton(QStringLiteral("strikethrough"), AppIcons::strikethroughS, l10n.emailStrikethrough(),
        [this] { toggleStrikethrough(); }));
    bar->addWidget(addColourButton(QStringLiteral("textColour"), AppIcons::formatColorText, l10n.emailTextColour(),
        [this](std::optional<QColor> colour) { setTextColour(colour); }));
    bar->addWidget(addColourButton(QStringLiteral("backgroundColour"), AppIcons::formatColorFill,
        l10n.emailBackgroundColour(), [this](std::optional<QColor> colour) { setBackgroundColour(colour); }));
    bar->addWidget(addButton(QStringLiteral("clearFormatting"), AppIcons::formatClear, l10n.emailClearFormatting(),
        [this] { clearFormatting(); }));
    bar->addWidget(divider(Qt::Vertical, m_toolbar));

    m_heading->setObjectName(QStringLiteral("heading"));
    m_heading->setToolTip(l10n.emailHeadingStyle());
    // The item data holds the heading level, 0 for normal text. setHeading receives that value and
    // syncToolbar searches by it, so neither depends on the items' order.
    m_heading->addItem(l10n.emailNormalText(), 0);
    for (int level = 1; level <= 3; ++level) {
        m_heading->addItem(l10n.emailHeading(level), level);
    }
    // activated fires on a user's choice only. With currentIndexChanged, syncToolbar moving the
    // box to match the cursor would call setHeading and reformat the text.
    connect(m_heading, &QComboBox::activated, this, [this](int index) {
        setHeading(m_heading->itemData(index).toInt());
        m_edit->setFocus();
    });
    bar->addWidget(m_heading);
    bar->addWidget(divider(Qt::Vertical, m_toolbar));

    bar->addWidget(addButton(QStringLiteral("numberedList"), AppIcons::formatListNumbered, l10n.emailNumberedList(),
        [this] { toggleList(QTextListFormat::ListDecimal); }));
    bar->addWidget(addButton(QStringLiteral("bulletedList"), AppIcons::formatListBulleted, l10n.emailBulletedList(),
        [this] { toggleList(QTextListFormat::ListDisc); }));
    bar->addWidget(addButton(
        QStringLiteral("checkList"), AppIcons::checkBox, l10n.emailCheckList(), [this] { toggleCheckList(); }));
    bar->addWidget(divider(Qt::Vertical, m_toolbar));

    bar->addWidget(addButton(
        QStringLiteral("blockQuote"), AppIcons::formatQuote, l10n.emailBlockQuote(), [this] { toggleQuote(); }));
    bar->addWidget(addButton(
        QStringLiteral("indentMore"), AppIcons::formatIndentIncrease, l10n.emailIndentMore(), [this] { indent(1); }));
    bar->addWidget(addButton(
        QStringLiteral("indentLess"), AppIcons::formatIndentDecrease, l10n.emailIndentLess(), [this] { indent(-1); }));
    bar->addWidget(divider(Qt::Vertical, m_toolbar));

    bar->addWidget(addButton(QStringLiteral("link"), AppIcons::link, l10n.emailLink(), [this] { editLink(); }));
    bar->addStretch(1);

    m_edit->setObjectName(QStringLiteral("emailBody"));
    m_edit->setFrameShape(QFrame::NoFrame);
    m_edit->setFixedHeight(kEditorHeight);
    m_edit->document()->setDocumentMargin(kEditorPadding);
    m_edit->setPlaceholderText(l10n.emailBodyHint());
    connect(m_edit, &QTextEdit::currentCharFormatChanged, this, [this] { syncToolbar(); });
    connect(m_edit, &QTextEdit::cursorPositionChanged, this, [this] { syncToolbar(); });

    auto *column = new QVBoxLayout(this);
    // The one-pixel margins leave room for the frame's border.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    column->addWidget(m_toolbar);
    column->addWidget(divider(Qt::Horizontal, this));
    column->addWidget(m_edit);

    // Kept as a replaceable function that editLink calls. A cancelled dialog gives nullopt, an
    // accepted empty field gives an empty string, and editLink treats the two differently: nothing
    // happens in the first case, the link is removed from the selection in the second.
    m_linkPrompt = [](QWidget *parent, const QString &current) -> std::optional<QString> {
        const AppLocalizations texts = AppLocalizations::current();
        bool ok = false;
        const QString address = QInputDialog::getText(
            parent, texts.emailLink(), texts.emailLinkAddress(), QLineEdit::Normal, current, &ok);
        return ok ? std::optional<QString>(address) : std::nullopt;
    };
    syncToolbar();
}

QToolButton *EmailEditor::addButton(
    const QString &name, char16_t icon, const QString &tip, std::function<void()> action)
{
    auto *button = new QToolButton(m_toolbar);
    button->setObjectName(name);
    button->setIcon(AppIcons::icon(icon, AppColors::textMuted(), kIconPx));
    setControlText(button, tip);
    button->setAutoRaise(true);
    // A click does not take the focus from the text; the setFocus call after the action covers
    // cases where it was elsewhere, such as after the link dialog.
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QToolButton::clicked, this, [this, action = std::move(action)] {
        action();
        m_edit->setFocus();
    });
    return button;
}

QToolButton *EmailEditor::addColourButton(
    const QString &name, char16_t icon, const QString &tip, std::function<void(std::optional<QColor>)> apply)
{
    auto *button = new QToolButton(m_toolbar);
    button->setObjectName(name);
    button->setIcon(AppIcons::icon(icon, AppColors::textMuted(), kIconPx));
    setControlText(button, tip);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    // The button has no action of its own: a click opens the menu at once.
    button->setPopupMode(QToolButton::InstantPopup);
    // Parented to the button because setMenu does not take ownership.
    auto *menu = new QMenu(button);
    for (const QColor &colour : swatches()) {
        QAction *pick = menu->addAction(swatchIcon(colour), colour.name(QColor::HexRgb).toUpper());
        // apply is copied into each swatch's handler, since every one of them needs its own
        // callable after this method returns.
        connect(pick, &QAction::triggered, this, [this, apply, colour] {
            apply(colour);
            m_edit->setFocus();
        });
    }
    button->setMenu(menu);
    return button;
}

// Only properties set in the given format change, so callers start from an empty QTextCharFormat
// and set just what they mean to alter.
void EmailEditor::mergeFormat(const QTextCharFormat &format)
{
    // Applies to the selection, or to what is typed next; one undo step either way.
    m_edit->mergeCurrentCharFormat(format);
}

void EmailEditor::toggleBold()
{
    QTextCharFormat format;
    // The weight at the cursor decides for the whole selection, so mixed text ends up uniform.
    // DemiBold and heavier count as bold and go to Normal; Medium, being lighter, goes to Bold.
    format.setFontWeight(m_edit->fontWeight() >= QFont::DemiBold ? QFont::Normal : QFont::Bold);
    mergeFormat(format);
}

void EmailEditor::toggleItalic()
{
    QTextCharFormat format;
    format.setFontItalic(!m_edit->fontItalic());
    mergeFormat(format);
}

void EmailEditor::toggleUnderline()
{
    QTextCharFormat format;
    format.setFontUnderline(!m_edit->fontUnderline());
    mergeFormat(format);
}

void EmailEditor::toggleStrikethrough()
{
    QTextCharFormat format;
    // Read from the full character format because QTextEdit has no strikeout getter like
    // fontItalic or fontUnderline.
    format.setFontStrikeOut(!m_edit->currentCharFormat().fontStrikeOut());
    mergeFormat(format);
}

void EmailEditor::setTextColour(const std::optional<QColor> &colour)
{
    QTextCharFormat format;
    // The empty brush is set explicitly to clear a colour: a merge skips properties that are
    // absent, so leaving it out would keep the old one.
    format.setForeground(colour ? QBrush(*colour) : QBrush());
    mergeFormat(format);
}

void EmailEditor::setBackgroundColour(const std::optional<QColor> &colour)
{
    QTextCharFormat format;
    format.setBackground(colour ? QBrush(*colour) : QBrush());
    mergeFormat(format);
}

// Replaces the character format instead of merging, which drops weight, colours, links and sizes
// together. Block properties such as list membership, quote level and heading level stay.
void EmailEditor::clearFormatting()
{
    QTextCursor cursor = m_edit->textCursor();
    if (cursor.hasSelection()) {
        cursor.setCharFormat(QTextCharFormat());
    }
    m_edit->setCurrentCharFormat(QTextCharFormat());
}

// Sets the heading level on the block and the matching look on its characters, because the level
// alone does not change the font. Level 2, for example, gives bold 17 point text, and level 0
// returns to normal weight at the document's default size.
void EmailEditor::setHeading(int level)
{
    QTextCursor cursor = m_edit->textCursor();
    cursor.beginEditBlock();
    for (const QTextBlock &block : selectedBlocks(cursor)) {
        QTextBlockFormat blockFormat = block.blockFormat();
        blockFormat.setHeadingLevel(level);
        QTextCursor blockCursor(block);
        blockCursor.setBlockFormat(blockFormat);
        // A cursor made from a block starts at the block's beginning, so keeping the anchor there
        // selects its whole text for the merge below.
        blockCursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextCharFormat look;
        look.setFontWeight(level > 0 ? QFont::Bold : QFont::Normal);
        look.setFontPointSize(level > 0 ? kHeadingPoints[qBound(1, level, 3)] : m_edit->document()->defaultFont().pointSizeF());
        blockCursor.mergeCharFormat(look);
    }
    cursor.endEditBlock();
    // Changing formats need not move the cursor, so the heading box is updated here directly.
    syncToolbar();
}

// Leaves the list when the cursor's item already has this style, otherwise puts the selected
// blocks into a new list of that style.
void EmailEditor::toggleList(int style)
{
    QTextCursor cursor = m_edit->textCursor();
    const QTextList *current = cursor.currentList();
    // Check items are ListDisc items with a marker. Without this test the bullet button would take
    // a check item out of its list instead of turning it into a plain bullet.
    const bool plainItem = cursor.blockFormat().marker() == QTextBlockFormat::MarkerType::NoMarker;
    cursor.beginEditBlock();
    if (current && current->format().style() == style && plainItem) {
        for (const QTextBlock &block : selectedBlocks(cursor)) {
            leaveList(block);
        }
    } else {
        for (const QTextBlock &block : selectedBlocks(cursor)) {
            QTextBlockFormat format = block.blockFormat();
            format.setMarker(QTextBlockFormat::MarkerType::NoMarker);
            QTextCursor(block).setBlockFormat(format);
        }
        QTextListFormat format;
        format.setStyle(QTextListFormat::Style(style));
        // Changing the style keeps the depth: a numbered list at indent 2 becomes a bulleted one
        // at indent 2. Blocks outside a list start at 1.
        format.setIndent(current ? current->format().indent() : 1);
        cursor.createList(format);
    }
    cursor.endEditBlock();
}

// The marker on the cursor's block decides the direction for the whole selection. New items start
// unchecked, and mousePressEvent flips them afterwards.
void EmailEditor::toggleCheckList()
{
    QTextCursor cursor = m_edit->textCursor();
    const bool checkItem = cursor.blockFormat().marker() != QTextBlockFormat::MarkerType::NoMarker;
    cursor.beginEditBlock();
    if (checkItem) {
        for (const QTextBlock &block : selectedBlocks(cursor)) {
            leaveList(block);
        }
    } else {
        QTextListFormat listFormat;
        listFormat.setStyle(QTextListFormat::ListDisc);
        listFormat.setIndent(1);
        // The list has to exist before the loop reads the block formats. setBlockFormat replaces
        // the whole format, so a copy read earlier would take the block out of the new list again.
        cursor.createList(listFormat);
        for (const QTextBlock &block : selectedBlocks(cursor)) {
            QTextBlockFormat format = block.blockFormat();
            format.setMarker(QTextBlockFormat::MarkerType::Unchecked);
            QTextCursor(block).setBlockFormat(format);
        }
    }
    cursor.endEditBlock();
}

void EmailEditor::toggleQuote()
{
    QTextCursor cursor = m_edit->textCursor();
    // The cursor's block decides for all selected blocks, so a mixed selection ends up uniform.
    // Levels are not nested: a block at level 2 goes to 0 or 1.
    const bool quoted = cursor.blockFormat().intProperty(QTextFormat::BlockQuoteLevel) > 0;
    cursor.beginEditBlock();
    for (const QTextBlock &block : selectedBlocks(cursor)) {
        QTextBlockFormat format = block.blockFormat();
        format.setProperty(QTextFormat::BlockQuoteLevel, quoted ? 0 : 1);
        format.setLeftMargin(quoted ? 0 : kQuoteMargin);
        QTextCursor(block).setBlockFormat(format);
    }
    cursor.endEditBlock();
}

// In a list the indent belongs to the list's format, so all its items move, selected or not.
// Elsewhere only the selected blocks move.
void EmailEditor::indent(int delta)
{
    QTextCursor cursor = m_edit->textCursor();
    cursor.beginEditBlock();
    if (QTextList *list = cursor.currentList()) {
        QTextListFormat format = list->format();
        // A list stays at 1 or deeper: at indent 1, a delta of -1 gives max(1, 0) = 1. Plain
        // blocks below may go down to 0.
        format.setIndent(qMax(1, format.indent() + delta));
        list->setFormat(format);
    } else {
        for (const QTextBlock &block : selectedBlocks(cursor)) {
            QTextBlockFormat format = block.blockFormat();
            format.setIndent(qMax(0, format.indent() + delta));
            QTextCursor(block).setBlockFormat(format);
        }
    }
    cursor.endEditBlock();
}

// Adds, changes or removes a link. The prompt starts with the address at the cursor, and an empty
// answer unlinks the selection or, without one, does nothing.
void EmailEditor::editLink()
{
    QTextCursor cursor = m_edit->textCursor();
    const QString current = cursor.charFormat().anchorHref();
    const std::optional<QString> answer = m_linkPrompt ? m_linkPrompt(this, current) : std::nullopt;
    if (!answer) {
        return;
    }
    QString address = answer->trimmed();
    if (!address.isEmpty() && !address.contains(QLatin1Char(':'))) {
        address = (address.contains(QLatin1Char('@')) ? QStringLiteral("mailto:") : QStringLiteral("https://"))
            + address;
    }
    QTextCharFormat format;
    // All four properties are set even for an empty address, since the merge must overwrite the
    // old link's target, underline and colour.
    format.setAnchor(!address.isEmpty());
    format.setAnchorHref(address);
    format.setFontUnderline(!address.isEmpty());
    format.setForeground(address.isEmpty() ? QBrush() : QBrush(AppColors::brand()));
    if (cursor.hasSelection()) {
        // Merging keeps the selection's other formatting, such as bold or size.
        cursor.mergeCharFormat(format);
    } else if (!address.isEmpty()) {
        // Without a selection the address itself becomes the linked text.
        cursor.insertText(*answer, format);
    }
}

void EmailEditor::syncToolbar()
{
    const int level = m_edit->textCursor().blockFormat().headingLevel();
    // Levels outside the box's range are clamped, so a block at heading level 5 shows as level 3.
    // Only the display changes; the block keeps its own level.
    const int index = m_heading->findData(qBound(0, level, 3));
    if (index >= 0 && m_heading->currentIndex() != index) {
        m_heading->setCurrentIndex(index);
    }
}

} // namespace tervanis
