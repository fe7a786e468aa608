#pragma once

#include "features/video/video_text.h"

#include <QCoro/QCoroTask>
#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tervanis {

// The room dialog: name, type, schedule and repeat, quality and maximum, options, password and, when creating,
// the addresses to invite. It edits the form it is given; accept() fixes the typed fields into it.
class RoomFormDialog : public QDialog
{
    Q_OBJECT
public:
    RoomFormDialog(const QString &title, const QString &confirmLabel, VideoRoomForm *form, bool showEmails,
        QWidget *parent = nullptr);

    VideoRoomForm *form() const { return m_form; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *maxField() const { return m_max; }
    QLineEdit *passwordField() const { return m_password; }
    QPlainTextEdit *emailsField() const { return m_emails; }
    QComboBox *qualityBox() const { return m_quality; }
    QComboBox *repeatBox() const { return m_repeat; }
    QFrame *scheduleBox() const { return m_schedule; }
    QPushButton *startButton() const { return m_startButton; }
    QPushButton *confirmButton() const { return m_confirm; }
    QCheckBox *optionBox(const QString &field) const;
    void setRoomType(const QString &type);
    // Sets a schedule time as the pickers would.
    void setStart(const QDateTime &local);
    void setEnd(const QDateTime &local);

    void accept() override;

private:
    void sync();
    void pickTime(bool start);

    VideoRoomForm *m_form;
    QLineEdit *m_name;
    QButtonGroup *m_types;
    QFrame *m_schedule;
    QPushButton *m_startButton;
    QPushButton *m_endButton;
    QComboBox *m_repeat;
    QComboBox *m_quality;
    QLineEdit *m_max;
    QList<QCheckBox *> m_options;
    QLineEdit *m_password;
    QPlainTextEdit *m_emails = nullptr;
    QPushButton *m_confirm;
};

// The New room action: dialog, create, select, then the e-mail invitations.
QCoro::Task<> createVideoRoom(QWidget *anchor);
// The Edit room action.
QCoro::Task<> editVideoRoom(QWidget *anchor, VideoRoom room);

} // namespace tervanis
