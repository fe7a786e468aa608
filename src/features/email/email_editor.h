#pragma once

#include <QFrame>
#include <QTextEdit>

#include <functional>
#include <optional>

class QComboBox;
class QToolButton;

namespace tervanis {

// The body field of the compose dialog; a click on the box of a check-list item ticks it.
class EmailBodyEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit EmailBodyEdit(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

// The rich-text body of a mail with its formatting toolbar: undo, redo, bold, italic, underline, strikethrough,
// text and background colour, clear formatting | heading style | numbered, bulleted and check list | quote,
// indent more and less | link. The toolbar's buttons are named after their action ("bold", "numberedList"...).
class EmailEditor : public QFrame
{
    Q_OBJECT
public:
    // Asks for a link address; nothing when the user cancels. Tests replace it.
    using LinkPrompt = std::function<std::optional<QString>(QWidget *parent, const QString &current)>;

    explicit EmailEditor(QWidget *parent = nullptr);

    QTextEdit *edit() const { return m_edit; }
    QTextDocument *document() const { return m_edit->document(); }
    void setLinkPrompt(LinkPrompt prompt) { m_linkPrompt = std::move(prompt); }

    // Toolbar actions, also reachable from tests.
    void toggleBold();
    void toggleItalic();
    void toggleUnderline();
    void toggleStrikethrough();
    void setTextColour(const std::optional<QColor> &colour);
    void setBackgroundColour(const std::optional<QColor> &colour);
    void clearFormatting();
    void setHeading(int level); // 0: normal text
    void toggleList(int style); // a QTextListFormat::Style
    void toggleCheckList();
    void toggleQuote();
    void indent(int delta);
    void editLink();

private:
    QToolButton *addButton(const QString &name, char16_t icon, const QString &tip, std::function<void()> action);
    QToolButton *addColourButton(
        const QString &name, char16_t icon, const QString &tip, std::function<void(std::optional<QColor>)> apply);
    void mergeFormat(const QTextCharFormat &format);
    void syncToolbar();

    EmailBodyEdit *m_edit;
    QComboBox *m_heading;
    QWidget *m_toolbar;
    LinkPrompt m_linkPrompt;
};

} // namespace tervanis
