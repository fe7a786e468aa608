/*
 * Asks the user for a title and a number in a modal dialog and hands both back to an awaiting
 * coroutine. ask() creates the form, opens it and resumes once it closes; in between, save()
 * checks the fields, fills m_result and accepts, so a result exists only after both checks pass.
 * parseDealValue and dealValueText are the two directions of the value field: zero is written as
 * empty text and empty text reads as zero. Each error label starts hidden, is shown by save() and
 * goes away when its field is edited.
 */
#include "features/leads/deal_form.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "shared/dialog_result.h"
#include "shared/plain_label.h"

#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace tervanis {

namespace {

// The label is rich text so that the asterisk can have its own colour, which is why the caller's
// text is escaped first: a "<" in a translation would otherwise be read as markup.
QLabel *dealFormLabel(const QString &text, bool required, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    QString html = text.toHtmlEscaped();
    if (required) {
        html += QStringLiteral("<span style='color:%1'> *</span>").arg(AppColors::danger().name());
    }
    label->setText(html);
    QFont font = AppTheme::labelLarge().font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

// Starts hidden, and the explicit hide() is also what showsRequired() and showsValueError() rely
// on when they ask isHidden().
QLabel *dealFormError(const QString &text, const char *name, QWidget *parent)
{
    auto *error = plainLabel(text, parent);
    error->setObjectName(QLatin1String(name));
    error->setProperty("tvRole", QStringLiteral("danger"));
    error->setFont(AppTheme::bodySmall().font());
    error->hide();
    return error;
}

QLineEdit *dealFormField(const char *name, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px; "
                                        "padding: 6px 8px; }")
                             .arg(AppColors::surfaceSunken().name(), AppColors::border().name()));
    return field;
}

} // namespace

std::optional<double> parseDealValue(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return 0.0;
    }
    bool ok = false;
    // C-locale reading: a decimal point and no group separators, so "1,500" is not silently read as 1.5 or 0.
    const double value = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Fifteen significant digits keep 0.1 as "0.1" instead of exposing its binary rounding. 1500 gives
// "1500", and a very large value may come out with an exponent, which parseDealValue can read
// back.
QString dealValueText(double value)
{
    // A negative value is shown too, so saving an unchanged form keeps it.
    return value == 0 ? QString() : QString::number(value, 'g', 15);
}

DealForm::DealForm(const QString &heading, const QString &initialTitle, double initialValue, QWidget *parent)
    : QDialog(parent)
{
    const auto &l10n = AppLocalizations::current();
    setObjectName(QStringLiteral("dealForm"));
    setWindowTitle(heading);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(6);
    auto *title = plainLabel(heading, this);
    QFont titleFont = AppTheme::titleLarge().font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    column->addWidget(title);
    column->addSpacing(6);
    column->addWidget(dealFormLabel(l10n.leadsDealTitle(), true, this));
    m_title = dealFormField("title", this);
    m_title->setText(initialTitle);
    column->addWidget(m_title);
    m_required = dealFormError(l10n.leadsRequired(), "required", this);
    column->addWidget(m_required);
    column->addSpacing(6);
    column->addWidget(dealFormLabel(l10n.leadsDealValue(), false, this));
    m_value = dealFormField("value", this);
    m_value->setPlaceholderText(QStringLiteral("0"));
    m_value->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_value->setText(dealValueText(initialValue));
    column->addWidget(m_value);
    m_valueError = dealFormError(l10n.leadsValueNotNumber(), "valueError", this);
    column->addWidget(m_valueError);
    column->addSpacing(8);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto *cancel = new QPushButton(l10n.leadsCancel(), this);
    cancel->setProperty("tvRole", QStringLiteral("textButton"));
    m_save = new QPushButton(l10n.leadsSave(), this);
    m_save->setObjectName(QStringLiteral("save"));
    m_save->setProperty("tvRole", QStringLiteral("primary"));
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &DealForm::save);
    // Editing a field clears its own message at once, but the new text is not checked until the
    // next save.
    connect(m_title, &QLineEdit::textChanged, this, [this] { m_required->hide(); });
    connect(m_value, &QLineEdit::textChanged, this, [this] { m_valueError->hide(); });
    setMinimumWidth(360);
    m_title->setFocus();
}

// Tests isHidden() rather than isVisible(), so the answer depends on the label itself and not on
// whether the dialog is on screen.
bool DealForm::showsRequired() const
{
    return !m_required->isHidden();
}

bool DealForm::showsValueError() const
{
    return !m_valueError->isHidden();
}

// Stops at the first failing check and leaves the dialog open. A title made only of spaces counts
// as empty, and the trimmed title is the one stored.
void DealForm::save()
{
    const QString title = m_title->text().trimmed();
    if (title.isEmpty()) {
        m_required->show();
        return;
    }
    const std::optional<double> value = parseDealValue(m_value->text());
    if (!value) {
        m_valueError->show();
        m_value->setFocus();
        return;
    }
    // The result must be set before accept(), because ask() reads it once the dialog has finished.
    m_result = DealFormResult {title, *value};
    accept();
}

QCoro::Task<std::optional<DealFormResult>> DealForm::ask(
    QWidget *parent, QString heading, QString initialTitle, double initialValue)
{
    // The parent may be destroyed while the form is open and takes the form with it; the QPointer
    // then turns null and the caller gets no result.
    QPointer<DealForm> form = new DealForm(heading, initialTitle, initialValue, parent);
    form->open();
    const int answer = co_await DialogResult(form.data());
    if (!form) {
        co_return std::nullopt;
    }
    std::optional<DealFormResult> result;
    if (answer == QDialog::Accepted) {
        result = form->m_result;
    }
    // Closing a dialog does not delete it, so it is released here. The deletion is deferred
    // because the coroutine may be resumed from within one of the form's own signals.
    form->deleteLater();
    co_return result;
}

} // namespace tervanis
