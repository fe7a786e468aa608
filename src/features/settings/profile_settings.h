#pragma once

#include "kit/reactive/reactive.h"

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace tervanis {

class Avatar;
class ElidedLabel;

// Who is signed in, and the sign-out (after a confirmation).
class ProfileSettings : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit ProfileSettings(QWidget *parent = nullptr);

    // "?" for a blank name, else the upper-cased first characters of its first two words.
    static QString initials(const QString &name);
    // The role code's label; an unknown code (also one that differs in letter case) as it stands.
    static QString roleLabel(const QString &roleCode);

    QPushButton *signOutButton() const { return m_signOut; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    QWidget *profileRow(char16_t icon, const QString &label, ElidedLabel **value);

    QStackedLayout *m_pages;
    Avatar *m_avatar;
    QLabel *m_name;
    QLabel *m_role;
    ElidedLabel *m_email;
    ElidedLabel *m_tenant;
    ElidedLabel *m_extension;
    ElidedLabel *m_callerId;
    QWidget *m_extensionRow;
    QWidget *m_callerIdRow;
    QPushButton *m_signOut;
};

} // namespace tervanis
