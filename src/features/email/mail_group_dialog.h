#pragma once

#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tervanis {

class ProgressRing;

// Creates a mail group (a contact list on the server) with a name, an optional description and, optionally,
// a first set of addresses imported into it. When the import fails the group exists: the dialog stays open
// with the addresses not yet imported, and the next try imports them into that same group.
class MailGroupDialog : public QDialog, public kit::Consumer
{
    Q_OBJECT
public:
    // Addresses go to the server in uploads of at most this many, so a failure part-way loses none of them.
    static constexpr qsizetype importBatch = 500;

    explicit MailGroupDialog(QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *descriptionField() const { return m_description; }
    QPlainTextEdit *addressesField() const { return m_addresses; }
    QPushButton *createButton() const { return m_create; }
    QPushButton *cancelButton() const { return m_cancel; }
    bool isCreating() const { return m_creating; }
    // The group made by an earlier try whose import failed; empty before.
    QString createdListId() const { return m_listId; }

    void done(int result) override;

protected:
    void refresh(kit::WidgetRef &) override { }

private:
    QCoro::Task<> create();
    void setCreating(bool creating);

    QLineEdit *m_name;
    QLineEdit *m_description;
    QPlainTextEdit *m_addresses;
    QPushButton *m_cancel;
    QPushButton *m_create;
    ProgressRing *m_ring;
    QString m_listId;
    QString m_createdName;
    bool m_creating = false;
    bool m_closed = false;
};

// Opens the mail group dialog over context's window and returns at once.
void showCreateGroupDialog(QWidget *context);

} // namespace tervanis
