/*
 * Shares one line edit among conversations: leaving an id stores its text, and arriving takes the
 * stored draft out of the map.
 */
#include "features/chat/composer_drafts.h"

#include <QLineEdit>

namespace tervanis {

void ComposerDrafts::switchTo(const std::optional<QString> &id, QLineEdit *field)
{
    // Re-selecting the shown id would otherwise reset the cursor and undo history through setText.
    if (id == m_current) {
        return;
    }
    if (m_current) {
        if (field->text().isEmpty()) {
            m_drafts.remove(*m_current);
        } else {
            m_drafts.insert(*m_current, field->text());
        }
    }
    m_current = id;
    field->setText(id ? m_drafts.take(*id) : QString());
}

void ComposerDrafts::sent(const QString &id, const QString &sentText, QLineEdit *field)
{
    if (m_current == id) {
        field->clear();
    } else if (m_drafts.value(id).trimmed() == sentText) {
        m_drafts.remove(id);
    }
}

} // namespace tervanis
