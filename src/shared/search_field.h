#pragma once

#include <QLineEdit>

#include <functional>

class QLabel;

namespace tervanis {

// The search input of list panes: a magnifier, a hint, and the whole text handed on at every change.
class SearchField : public QLineEdit
{
    Q_OBJECT
public:
    explicit SearchField(
        const QString &hint, std::function<void(const QString &)> onChanged = {}, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_icon;
};

} // namespace tervanis
