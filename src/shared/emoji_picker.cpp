/*
 * Inserts emoji into text fields and offers a popup grid to pick them from. The overload on a
 * plain string works out the new text and caret, and the editor overloads wrap it for their widget
 * type. EmojiButton knows no editor: a click opens the grid, and a chosen emoji goes to the
 * callback and then to the picked signal, where the caller can insert it.
 */
#include "shared/emoji_picker.h"

#include "core/theme/app_fonts.h"
#include "core/theme/app_icons.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidgetAction>

namespace tervanis {

namespace {

constexpr int columns = 10;
constexpr int cellSize = 34;
constexpr int emojiPixelSize = 20;
constexpr int buttonIconSize = 20;

// Applies the same rule to the rich and plain editors: QTextCursor positions count UTF-16 code units.
template<typename Edit>
void insertIntoTextEdit(Edit *input, const QString &emoji)
{
    QTextCursor cursor = input->textCursor();
    // Just result.caret is used here: the emoji itself goes in through the cursor below, which
    // also replaces a selection.
    const EmojiInsertion result
        = insertEmoji(input->toPlainText(), cursor.selectionStart(), cursor.selectionEnd(), emoji);
    // Inserting through the cursor keeps the editor's undo history and formatting.
    cursor.insertText(emoji);
    cursor.setPosition(result.caret);
    input->setTextCursor(cursor);
}

} // namespace

EmojiInsertion insertEmoji(const QString &text, int start, int end, const QString &emoji)
{
    if (start >= 0 && end >= 0) {
        // Reversed ends are swapped and ends past the text are cut to its length. In a text of 5
        // units, start 4 and end 2 with a two-unit emoji replace units 2 and 3 and put the caret
        // at 4.
        const int from = qMin(qMin(start, end), int(text.size()));
        const int to = qMin(qMax(start, end), int(text.size()));
        QString next = text;
        next.replace(from, to - from, emoji);
        return {next, from + int(emoji.size())};
    }
    return {text + emoji, int(text.size() + emoji.size())};
}

void insertEmoji(QLineEdit *input, const QString &emoji)
{
    int start = input->cursorPosition();
    int end = start;
    // With a selection the cursor may stand at either end of it, so the real bounds are read.
    if (input->hasSelectedText()) {
        start = input->selectionStart();
        end = input->selectionEnd();
    }
    const EmojiInsertion result = insertEmoji(input->text(), start, end, emoji);
    input->setText(result.text);
    // setText() moves the cursor to the end, so the caret is set after it.
    input->setCursorPosition(result.caret);
}

void insertEmoji(QTextEdit *input, const QString &emoji)
{
    insertIntoTextEdit(input, emoji);
}

void insertEmoji(QPlainTextEdit *input, const QString &emoji)
{
    insertIntoTextEdit(input, emoji);
}

EmojiButton::EmojiButton(std::function<void(const QString &)> onPick, const QString &tooltip, QWidget *parent)
    : QToolButton(parent), m_onPick(std::move(onPick))
{
    setProperty("tvRole", QStringLiteral("iconButton"));
    setFont(AppIcons::font(buttonIconSize));
    setText(AppIcons::glyph(AppIcons::sentimentSatisfied));
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, [this] { openPicker(); });
}

const QStringList &EmojiButton::emojis()
{
    // Split at the spaces, so each literal but the last must end in one; without it two emoji
    // would share a cell.
    static const QStringList list = QStringLiteral(
        "😀 😁 😂 🤣 😊 😇 🙂 😉 😍 😘 😜 🤔 🤗 🤩 😎 😴 😢 😭 😅 😳 👍 👎 👌 🙏 👏 "
        "🙌 "
        "💪 🤝 👋 ✌️ ❤️ 🧡 💛 💚 💙 💜 "
        "🔥 ⭐ ✨ 🎉 ✅ ❌ ⚠️ ❓ ❗ 💯 📌 📎 📞 📱 💬 📩 🕐 ⏰ 📅 💡 🚀 🎯 💰 "
        "🛒")
                                        .split(QLatin1Char(' '));
    return list;
}

QMenu *EmojiButton::openPicker()
{
    auto *menu = new QMenu(this);
    menu->setProperty("tvRole", QStringLiteral("emojiMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);

    auto *grid = new QWidget(menu);
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    QFont emojiFont(registerAppFonts().emoji);
    emojiFont.setPixelSize(emojiPixelSize);
    const QStringList &all = emojis();
    for (int i = 0; i < all.size(); ++i) {
        auto *cell = new QToolButton(grid);
        cell->setProperty("tvRole", QStringLiteral("emoji"));
        cell->setFont(emojiFont);
        cell->setText(all.at(i));
        cell->setFixedSize(cellSize, cellSize);
        cell->setAutoRaise(true);
        const QString emoji = all.at(i);
        connect(cell, &QToolButton::clicked, this, [this, menu, emoji] {
            // WA_DeleteOnClose deletes through the event loop, so closing here does not destroy
            // the cell while its clicked signal is still running.
            menu->close();
            if (m_onPick) {
                m_onPick(emoji);
            }
            Q_EMIT picked(emoji);
        });
        // Index 23 lands in row 2, column 3.
        layout->addWidget(cell, i / columns, i % columns);
    }
    // One entry that holds the grid and cannot be chosen as a whole.
    auto *action = new QWidgetAction(menu);
    action->setDefaultWidget(grid);
    menu->addAction(action);
    // popup() returns at once, so the caller gets the menu while it is open.
    menu->popup(mapToGlobal(QPoint(0, height())));
    return menu;
}

} // namespace tervanis
