#pragma once

#include <QHash>
#include <QString>

#include <optional>

class QLineEdit;

namespace tervanis {

// The unsent text of each conversation or room: what is typed for one stays with it and never shows in
// another's composer.
class ComposerDrafts
{
public:
    // Keeps the field's text for the current id and puts the draft of id into the field.
    void switchTo(const std::optional<QString> &id, QLineEdit *field);
    // A message from id's draft went out: clears the field when id is still shown, else drops the kept draft
    // when it is still the text that was sent.
    void sent(const QString &id, const QString &sentText, QLineEdit *field);
    std::optional<QString> current() const { return m_current; }

private:
    QHash<QString, QString> m_drafts;
    std::optional<QString> m_current;
};

} // namespace tervanis
