#pragma once

#include "kit/reactive/reactive.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace tervanis {

class Avatar;

// The layer over the whole main window that offers Accept and Reject while an inbound call rings. It follows the
// current call and keeps no state of its own; its texts are Spanish in both languages. While it rings nothing of
// the window covers it: the call's dialogs step aside until it has been dealt with, and it holds the keyboard.
class IncomingCallOverlay : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit IncomingCallOverlay(kit::ProviderContainer *container = nullptr, QWidget *parent = nullptr);
    ~IncomingCallOverlay() override;

    // "?" when the name gives no initials.
    static QString badgeInitials(const QString &remoteName);

    QWidget *card() const { return m_card; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *numberLabel() const { return m_number; }
    QLabel *initialsLabel() const { return m_initials; }
    QPushButton *acceptButton() const { return m_accept; }
    QPushButton *rejectButton() const { return m_reject; }

protected:
    void refresh(kit::WidgetRef &ref) override;
    void paintEvent(QPaintEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void takeOver();
    void giveBack();

    bool m_ringing = false;
    // Where the keyboard was when the call started ringing, and the window whose dialogs stepped aside.
    QPointer<QWidget> m_focusBefore;
    QPointer<QWidget> m_asideIn;
    QWidget *m_card;
    QLabel *m_caption;
    QLabel *m_initials;
    QLabel *m_name;
    QLabel *m_number;
    QPushButton *m_reject;
    QPushButton *m_accept;
};

} // namespace tervanis
