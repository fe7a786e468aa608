#pragma once

#include <QString>
#include <QStringList>
#include <QToolButton>

#include <functional>

class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QTextEdit;

namespace tervanis {

// The result of putting an emoji into a text: the new text and the caret, in UTF-16 code units.
struct EmojiInsertion
{
    QString text;
    int caret = 0;
};

// Replaces the selection [start, end) by the emoji and puts the caret right after it; with no selection
// (negative start or end) appends the emoji at the end.
EmojiInsertion insertEmoji(const QString &text, int start, int end, const QString &emoji);
void insertEmoji(QLineEdit *input, const QString &emoji);
void insertEmoji(QTextEdit *input, const QString &emoji);
void insertEmoji(QPlainTextEdit *input, const QString &emoji);

// A smiling-face button that opens a grid of emoji; choosing one calls the pick action and closes the grid.
class EmojiButton : public QToolButton
{
    Q_OBJECT
public:
    explicit EmojiButton(
        std::function<void(const QString &)> onPick, const QString &tooltip, QWidget *parent = nullptr);

    // The 60 emoji of the grid, in order.
    static const QStringList &emojis();

    // Opens the picker under the button and returns it (it deletes itself when closed).
    QMenu *openPicker();

Q_SIGNALS:
    void picked(const QString &emoji);

private:
    std::function<void(const QString &)> m_onPick;
};

} // namespace tervanis
