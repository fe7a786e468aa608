#pragma once

#include "domain/entities/crm_directory_contact.h"

#include <QCoroTask>
#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tervanis {

// What the new-contact dialog returns: the two texts as typed.
struct NewCrmContactInput
{
    QString name;
    QString phone;
};

// A name and a phone for a new CRM contact. The phone takes only digits, "*", "#" and "+".
class NewCrmContactDialog : public QDialog
{
    Q_OBJECT
public:
    explicit NewCrmContactDialog(QWidget *parent = nullptr);
    static QCoro::Task<std::optional<NewCrmContactInput>> ask(QWidget *parent);

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *phoneField() const { return m_phone; }
    QPushButton *saveButton() const { return m_save; }

    // The text with every character but 0-9, "*", "#" and "+" removed.
    static QString dialableOnly(const QString &text);

private:
    QLineEdit *m_name;
    QLineEdit *m_phone;
    QPushButton *m_save;
};

// Edits the six editable fields of a CRM contact. Save hands the edited contact to the save action and closes
// only when it succeeded; a failure keeps the dialog, and what was typed, open with the failure shown.
class EditCrmContactDialog : public QDialog
{
    Q_OBJECT
public:
    using SaveAction = std::function<QCoro::Task<bool>(CrmDirectoryContact)>;

    EditCrmContactDialog(const CrmDirectoryContact &contact, SaveAction save, QWidget *parent = nullptr);

    QLineEdit *firstNameField() const { return m_firstName; }
    QLineEdit *lastNameField() const { return m_lastName; }
    QLineEdit *emailField() const { return m_email; }
    QLineEdit *phoneField() const { return m_phone; }
    QLineEdit *jobTitleField() const { return m_jobTitle; }
    QCheckBox *vipBox() const { return m_vip; }
    QPushButton *saveButton() const { return m_save; }
    bool showsRequired() const;
    QString failureText() const;

private:
    QCoro::Task<> save();

    CrmDirectoryContact m_contact;
    SaveAction m_saveAction;
    QLineEdit *m_firstName;
    QLineEdit *m_lastName;
    QLineEdit *m_email;
    QLineEdit *m_phone;
    QLineEdit *m_jobTitle;
    QCheckBox *m_vip;
    QLabel *m_required;
    QLabel *m_failure;
    QPushButton *m_save;
    bool m_busy = false;
};

} // namespace tervanis
