#pragma once

#include <QWidget>

namespace tervanis {

class EmptyDetail;

// What both panes of the contacts section show in CRM mode: this version has no CRM directory.
class CrmUnavailableView : public QWidget
{
    Q_OBJECT
public:
    explicit CrmUnavailableView(QWidget *parent = nullptr);

private:
    void retranslate();

    EmptyDetail *m_notice;
};

} // namespace tervanis
