#pragma once

#include <QCoroTask>
#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tervanis {

// A deal value as typed: empty reads as 0; a number with a decimal point reads as that number; anything else
// (such as "1,500") does not read, and gives nothing.
std::optional<double> parseDealValue(const QString &text);
// The value field's first text: the number when it is not 0, else empty.
QString dealValueText(double value);

struct DealFormResult
{
    QString title;
    double value = 0;
};

// The small form that creates or edits a deal: a required title and a value.
class DealForm : public QDialog
{
    Q_OBJECT
public:
    DealForm(const QString &heading, const QString &initialTitle, double initialValue, QWidget *parent = nullptr);
    static QCoro::Task<std::optional<DealFormResult>> ask(
        QWidget *parent, QString heading, QString initialTitle = {}, double initialValue = 0);

    QLineEdit *titleField() const { return m_title; }
    QLineEdit *valueField() const { return m_value; }
    QPushButton *saveButton() const { return m_save; }
    bool showsRequired() const;
    bool showsValueError() const;
    std::optional<DealFormResult> result() const { return m_result; }

private:
    void save();

    QLineEdit *m_title;
    QLineEdit *m_value;
    QLabel *m_required;
    QLabel *m_valueError;
    QPushButton *m_save;
    std::optional<DealFormResult> m_result;
};

} // namespace tervanis
