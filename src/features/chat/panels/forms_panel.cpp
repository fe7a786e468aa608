/*
 * Shows the forms of a conversation's team as foldable cards, sends what is filled in and lists
 * the responses already stored. FormsPanel::refresh watches two providers, keeps one FormCard per
 * form id and rebuilds the response list. A card holds its answers in two places: text-like fields
 * in their edit widgets, the other types in m_values. missingRequired() and answers() read both,
 * and submit() hands the result to the sender the panel supplied. After a successful send, a
 * callback invalidates the responses provider so that the list is loaded again.
 */
#include "features/chat/panels/forms_panel.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/repositories/api_conversation_form_repository.h"
#include "features/chat/panels/side_panel_kit.h"
#include "kit/async/fire_and_forget.h"
#include "shared/flow_layout.h"
#include "shared/dialog_result.h"
#include "shared/progress_ring.h"
#include "shared/snack_bar.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

// Types whose answer is held in m_values; for a type outside this list the answer is read from its
// edit widget. The branches in FormCard::buildField must agree with it: a new type with its own
// control needs an entry here too, or missingRequired() and answers() would ask answerText() and
// get an empty string.
const QStringList formControlTypes {
    QStringLiteral("boolean"), QStringLiteral("select"), QStringLiteral("multiselect"), QStringLiteral("date")};

// Fields of a type the panel does not know are typed into like text fields.
bool formIsTextual(const QString &type)
{
    return !formControlTypes.contains(type);
}

// Returned by reference because setFormDatePicker() writes the slot and chooseDate() reads it. An
// empty function in it stands for systemDatePicker.
FormDatePicker &formDatePicker()
{
    static FormDatePicker picker;
    return picker;
}

// Shows a calendar dialog and suspends until it closes. Ok or activating a day yields the selected
// date; Cancel, or deletion of the dialog, yields nullopt. The dialog has no parent, so this
// coroutine has to dispose of it.
QCoro::Task<std::optional<QDate>> systemDatePicker(QDate initial, QDate first, QDate last)
{
    QPointer<QDialog> dialog = new QDialog(nullptr);
    auto *column = new QVBoxLayout(dialog);
    auto *calendar = new QCalendarWidget(dialog);
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(initial);
    column->addWidget(calendar);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    column->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    dialog->open();
    const int result = co_await DialogResult(dialog.data());
    // The pointer is null if the dialog was deleted during the wait. The calendar is its child and
    // would be gone too, so it must not be read before this test.
    if (!dialog) {
        co_return std::nullopt;
    }
    const std::optional<QDate> chosen = result == QDialog::Accepted ? std::optional(calendar->selectedDate()) : std::nullopt;
    dialog->deleteLater();
    co_return chosen;
}

// Bare declarations without a selector: the edits take them as they are, and the date box wraps
// them in a selector of its own.
QString formFieldCss()
{
    return QStringLiteral("background: %1; border: 1px solid %2; border-radius: 6px; padding: 6px 10px;")
        .arg(AppColors::surfaceSunken().name(), AppColors::border().name());
}

// A widget that runs an action on a left click.
class FormTapArea : public QWidget
{
public:
    FormTapArea(std::function<void()> onTap, QWidget *parent) : QWidget(parent), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release must fall inside the widget, so pressing and then dragging off cancels the
        // tap. An empty m_onTap is skipped because calling an empty std::function throws.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
            m_onTap();
        }
    }

private:
    std::function<void()> m_onTap;
};

QLabel *formRequiredBadge(const QString &text, QWidget *parent)
{
    auto *badge = panelText(text.toUpper(), 8.5, parent, QFont::Bold);
    badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 4px; padding: 1px 5px;")
                             .arg(cssColour(AppColors::danger()), cssColour(AppColors::danger(), 0.12)));
    badge->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return badge;
}

} // namespace

// Takes effect at the next chooseDate(); a choice already under way keeps the copy it took.
void setFormDatePicker(FormDatePicker picker)
{
    formDatePicker() = std::move(picker);
}

// Tries an integer first, then a double, then gives the text back. "42" becomes 42 and "1.5e3"
// becomes 1500, but an exponent needs a decimal point, so "1e5" matches neither pattern and stays
// text. Nothing is trimmed here; answerText() has already done that for answers().
QJsonValue formNumberValue(const QString &text)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?\\d+$"));
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (integer.match(text).hasMatch()) {
        bool ok = false;
        const qlonglong value = text.toLongLong(&ok);
        // Digits beyond 64 bits fail here and go on to the double branch: "12345678901234567890"
        // is above the limit of about 9.22e18 and becomes roughly 1.23e19.
        if (ok) {
            return QJsonValue(qint64(value));
        }
    }
    if (decimal.match(text).hasMatch() || integer.match(text).hasMatch()) {
        bool ok = false;
        const double value = text.toDouble(&ok);
        // A number too large for a double, such as "1.0e999", fails this test and stays text,
        // since JSON has no infinity.
        if (ok && std::isfinite(value)) {
            return QJsonValue(value);
        }
    }
    return QJsonValue(text);
}

// Arrays are handled by recursion, so [1, [2, 3]] reads "1, 2, 3". Null and undefined give an
// empty string, which FormsPanel::refresh uses to leave the entry out.
QString formValueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Whole numbers print without decimals or exponent: 3.0 gives "3", 2.5 gives "2.5". The
        // bound is tested before the cast, so the value fits qint64; 1e15 itself takes the other
        // branch and prints "1e+15".
        return number == std::floor(number) && std::abs(number) < 1e15 ? QString::number(qint64(number))
                                                                      : QString::number(number, 'g', 15);
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QStringList parts;
        for (const QJsonValue &each : value.toArray()) {
            parts.append(formValueText(each));
        }
        return parts.join(QStringLiteral(", "));
    }
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

// ---- FormCard

FormCard::FormCard(ConversationForm form, Sender send, std::function<void()> onSubmitted, QWidget *parent)
    : QWidget(parent)
    , m_form(std::move(form))
    , m_send(std::move(send))
    , m_onSubmitted(std::move(onSubmitted))
    , m_header(nullptr)
    , m_chevron(nullptr)
    , m_shortDescription(nullptr)
    , m_fields(new QWidget(this))
    , m_submit(new QPushButton(m_fields))
    , m_ring(new ProgressRing(16, m_submit))
{
    // Defaults of the non-text types are stored before buildField() runs, because it sets up those
    // controls from m_values. Text-like fields are skipped, as their default goes straight into
    // the edit.
    const AppLocalizations &l10n = AppLocalizations::current();
    for (const FormField &field : m_form.fields) {
        if (!field.defaultValue.isEmpty() && !formIsTextual(field.type)) {
            QVariant value = field.defaultValue;
            const QString lowered = field.defaultValue.trimmed().toLower();
            if (field.type == u"boolean" && (lowered == u"true" || lowered == u"false")) {
                value = lowered == u"true";
            } else if (field.type == u"multiselect") {
                QStringList chosen;
                // Keeps known options only, trimmed and without repeats: with the options A, B and
                // C, the default "B, A, B, X" gives [B, A].
                for (const QString &piece : field.defaultValue.split(QLatin1Char(','))) {
                    if (field.options.contains(piece.trimmed()) && !chosen.contains(piece.trimmed())) {
                        chosen.append(piece.trimmed());
                    }
                }
                value = chosen;
            }
            m_values.insert(field.name, value);
        }
    }
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);
    m_header = new FormTapArea([this] { setExpanded(!m_expanded); }, this);
    auto *headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    auto *name = panelText(m_form.name, 12.5, m_header, QFont::DemiBold);
    // Ignored takes the text's width out of the layout's demands, so a long name does not force
    // the card wider.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    nameRow->addWidget(name, 1);
    if (m_form.isRequired) {
        nameRow->addWidget(formRequiredBadge(l10n.pnlRequired(), m_header));
    }
    titles->addLayout(nameRow);
    // simplified() turns line breaks and runs of spaces into single spaces, which makes a one-line
    // preview of the description.
    m_shortDescription = panelText(m_form.description.simplified(), 11, m_header);
    m_shortDescription->setProperty("tvRole", QStringLiteral("muted"));
    m_shortDescription->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(m_shortDescription);
    headerRow->addLayout(titles, 1);
    m_chevron = new QLabel(m_header);
    m_chevron->setFont(AppIcons::font(18));
    m_chevron->setProperty("tvRole", QStringLiteral("muted"));
    headerRow->addWidget(m_chevron, 0, Qt::AlignTop);
    column->addWidget(m_header);

    auto *fields = new QVBoxLayout(m_fields);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(6);
    auto *rule = new QFrame(m_fields);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::border().name()));
    fields->addWidget(rule);
    if (!m_form.description.isEmpty()) {
        auto *description = panelText(m_form.description, 11.5, m_fields);
        description->setWordWrap(true);
        fields->addWidget(description);
    }
    for (const FormField &field : m_form.fields) {
        fields->addWidget(buildField(field));
    }
    fields->addSpacing(12);
    m_submit->setText(l10n.pnlSubmit());
    m_submit->setProperty("tvRole", QStringLiteral("primary"));
    m_submit->setCursor(Qt::PointingHandCursor);
    m_submit->setMinimumHeight(34);
    m_ring->setColour(Qt::white);
    m_ring->hide();
    fields->addWidget(m_submit);
    column->addWidget(m_fields);
    connect(m_submit, &QPushButton::clicked, this, [this] { kit::fireAndForget(submit()); });
    // Has to follow the creation of the chevron and the short description, since setExpanded()
    // writes to both.
    setExpanded(false);
}

// Builds the label and control of one field and registers the control in m_controls, where
// answerText() and showDate() look it up. A type without a branch of its own ends as a line edit,
// in step with formIsTextual(). The handlers capture the field name by value, not the reference
// parameter.
QWidget *FormCard::buildField(const FormField &field)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    auto *box = new QWidget(m_fields);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(4);
    auto *label = new QLabel(box);
    label->setTextFormat(Qt::RichText);
    label->setFont(themeFont(11.5, QFont::DemiBold));
    // The label is rich text for the sake of the coloured asterisk, so the name must be escaped;
    // "a<b" would otherwise be read as markup.
    label->setText((field.label.isEmpty() ? field.name : field.label).toHtmlEscaped()
        + (field.required ? QStringLiteral(" <span style=\"color:%1\">*</span>").arg(AppColors::danger().name())
                          : QString()));
    column->addWidget(label);
    const QString name = field.name;
    QWidget *control = nullptr;
    if (field.type == u"boolean") {
        auto *toggle = new QCheckBox(box);
        // The type test is needed because QVariant converts most non-empty strings to true: a
        // default of "no" is still a string and leaves the box unticked.
        toggle->setChecked(m_values.value(name).typeId() == QMetaType::Bool && m_values.value(name).toBool());
        // Only a toggle writes here, so an untouched box without a default has no entry and counts
        // as missing when required. Ticking and unticking it stores false, which is an answer.
        connect(toggle, &QCheckBox::toggled, this, [this, name](bool on) { m_values.insert(name, on); });
        control = toggle;
    } else if (field.type == u"select") {
        auto *choice = new QComboBox(box);
        choice->addItems(field.options);
        choice->setPlaceholderText(field.placeholder.isEmpty() ? l10n.pnlSelect() : field.placeholder);
        // addItems() makes the first option current by itself, so the index is set explicitly.
        // With nothing stored, indexOf() gives -1 unless an option is empty, and the placeholder
        // shows.
        choice->setCurrentIndex(int(field.options.indexOf(m_values.value(name).toString())));
        // activated reports choices made by the user and not setCurrentIndex(), so the initial
        // selection stores nothing.
        connect(choice, &QComboBox::activated, this, [this, name, choice](int index) {
            if (index >= 0) {
                m_values.insert(name, choice->itemText(index));
            }
        });
        control = choice;
    } else if (field.type == u"multiselect") {
        auto *chips = new QWidget(box);
        auto *flow = new FlowLayout(chips, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        const QStringList selected = m_values.value(name).toStringList();
        for (const QString &option : field.options) {
            auto *chip = new QToolButton(chips);
            chip->setText(option);
            chip->setCheckable(true);
            // Ticked before the handler is connected, which leaves the stored order of the
            // defaults alone; the handler moves a ticked option to the end.
            chip->setChecked(selected.contains(option));
            chip->setCursor(Qt::PointingHandCursor);
            chip->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: 1px solid %2; border-radius: 12px; "
                                               "padding: 2px 10px; background: transparent; }"
                                               "QToolButton:checked { color: %3; background: %4; border-color: %3; }")
                                    .arg(AppColors::text().name(), AppColors::border().name(), AppColors::brand().name(),
                                        AppColors::brandSoft().name()));
            connect(chip, &QToolButton::toggled, this, [this, name, option](bool on) {
                // The list is read afresh because other chips change it too. Removing before
                // appending keeps an option unique, and the list follows the order of ticking: B,
                // then A, gives [B, A].
                QStringList list = m_values.value(name).toStringList();
                list.removeAll(option);
                if (on) {
                    list.append(option);
                }
                m_values.insert(name, list);
            });
            flow->addWidget(chip);
        }
        control = chips;
    } else if (field.type == u"date") {
        auto *dateBox = new FormTapArea([this, name] { kit::fireAndForget(chooseDate(name)); }, box);
        dateBox->setObjectName(QStringLiteral("formDateBox"));
        dateBox->setStyleSheet(QStringLiteral("QWidget#formDateBox { %1 }").arg(formFieldCss()));
        // A plain QWidget subclass needs this attribute to draw a stylesheet background. The
        // object name in the selector keeps the frame off the labels inside.
        dateBox->setAttribute(Qt::WA_StyledBackground);
        auto *row = new QHBoxLayout(dateBox);
        row->setContentsMargins(10, 7, 10, 7);
        auto *icon = new QLabel(AppIcons::glyph(AppIcons::calendarToday), dateBox);
        icon->setFont(AppIcons::font(16));
        icon->setProperty("tvRole", QStringLiteral("muted"));
        auto *text = panelText(QString(), 12, dateBox);
        text->setObjectName(QStringLiteral("formDateText"));
        row->addWidget(icon);
        row->addWidget(text, 1);
        control = dateBox;
        // Registered already here because showDate() finds the box through m_controls; the insert
        // at the end of the method repeats it harmlessly.
        m_controls.insert(name, control);
        showDate(name);
    } else if (field.type == u"textarea") {
        auto *area = new QPlainTextEdit(box);
        area->setPlainText(field.defaultValue);
        area->setPlaceholderText(field.placeholder);
        area->setTabChangesFocus(true);
        area->setStyleSheet(formFieldCss());
        const int line = area->fontMetrics().lineSpacing();
        // Room for three to five lines plus 16 pixels: a line spacing of 15 gives 61 to 91 pixels.
        area->setMinimumHeight(line * 3 + 16);
        area->setMaximumHeight(line * 5 + 16);
        control = area;
    } else {
        auto *edit = new QLineEdit(box);
        edit->setText(field.defaultValue);
        edit->setPlaceholderText(field.placeholder);
        edit->setStyleSheet(formFieldCss());
        // The hints steer on-screen keyboards and do not validate, so other text can still be
        // entered; formNumberValue() copes with that for numbers.
        if (field.type == u"number") {
            edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        } else if (field.type == u"email") {
            edit->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        } else if (field.type == u"phone") {
            edit->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        } else if (field.type == u"url") {
            edit->setInputMethodHints(Qt::ImhUrlCharactersOnly);
        }
        control = edit;
    }
    m_controls.insert(name, control);
    column->addWidget(control);
    return box;
}

// Puts the stored date, or a prompt when there is none, into the date box. The name must be that
// of a date field already in m_controls, as the label is looked up inside its box.
void FormCard::showDate(const QString &fieldName)
{
    auto *text = m_controls.value(fieldName)->findChild<QLabel *>(QStringLiteral("formDateText"));
    const QString value = m_values.value(fieldName).toString();
    text->setText(value.isEmpty() ? AppLocalizations::current().pnlSelectDate() : value);
    text->setProperty("tvRole", value.isEmpty() ? QStringLiteral("muted") : QString());
    // Stylesheet rules that select on tvRole are not applied again when the property changes.
    // Without this pair the text would keep its earlier look.
    text->style()->unpolish(text);
    text->style()->polish(text);
}

// Takes the same route as a tap on the date box and does not wait for the choice. It needs the
// name of a date field.
void FormCard::pickDate(const QString &fieldName)
{
    kit::fireAndForget(chooseDate(fieldName));
}

// The card may be deleted while the picker is open, so the name is a copy owned by the coroutine
// and self is tested before members are used again. A cancelled or invalid choice leaves the
// stored date as it was.
QCoro::Task<> FormCard::chooseDate(QString fieldName)
{
    QPointer<FormCard> self(this);
    const QDate today = QDate::currentDate();
    // Ten characters cut off a time part: "2024-05-06T10:00:00Z" is read as 6 May 2024. A missing
    // or unreadable value is invalid, and today is used instead.
    const QDate stored = QDate::fromString(m_values.value(fieldName).toString().left(10), Qt::ISODate);
    const QDate initial = stored.isValid() ? stored : today;
    // In 2024 the range runs from 1 January 2019 to 1 January 2029.
    const QDate first(today.year() - 5, 1, 1);
    const QDate last(today.year() + 5, 1, 1);
    // Copied so that the function object outlives the wait even if setFormDatePicker() replaces it
    // meanwhile.
    const FormDatePicker picker = formDatePicker() ? formDatePicker() : FormDatePicker(systemDatePicker);
    auto picking = picker(initial, first, last);
    const std::optional<QDate> chosen = co_await std::move(picking);
    if (!self || !chosen || !chosen->isValid()) {
        co_return;
    }
    m_values.insert(fieldName, chosen->toString(Qt::ISODate));
    showDate(fieldName);
}

// The preview shows only while folded, since the full description is among the fields. update() is
// needed because paintEvent() picks the border colour from m_expanded.
void FormCard::setExpanded(bool expanded)
{
    m_expanded = expanded;
    m_fields->setVisible(expanded);
    m_chevron->setText(AppIcons::glyph(expanded ? AppIcons::expandLess : AppIcons::expandMore));
    m_shortDescription->setVisible(!expanded && !m_form.description.isEmpty());
    update();
}

// Reads the widget itself, so the text is current without any change handler. For other controls
// it gives an empty string, which is why callers test formIsTextual() first.
QString FormCard::answerText(const FormField &field) const
{
    QWidget *control = m_controls.value(field.name);
    if (const auto *edit = qobject_cast<QLineEdit *>(control)) {
        return edit->text().trimmed();
    }
    if (const auto *area = qobject_cast<QPlainTextEdit *>(control)) {
        return area->toPlainText().trimmed();
    }
    return {};
}

// A text-like field is missing when blank after trimming. The others are missing without an entry,
// or with an empty string or list; a stored false is none of these and satisfies a required
// boolean.
bool FormCard::missingRequired() const
{
    for (const FormField &field : m_form.fields) {
        if (!field.required) {
            continue;
        }
        if (formIsTextual(field.type)) {
            if (answerText(field).isEmpty()) {
                return true;
            }
            continue;
        }
        const QVariant value = m_values.value(field.name);
        if (!value.isValid() || (value.typeId() == QMetaType::QString && value.toString().isEmpty())
            || (value.typeId() == QMetaType::QStringList && value.toStringList().isEmpty())) {
            return true;
        }
    }
    return false;
}

// Fields without an answer are left out rather than sent empty. A multiselect becomes an array, a
// ticked or unticked box a bool, and a select choice or date a string such as "2024-05-06".
QJsonObject FormCard::answers() const
{
    QJsonObject out;
    for (const FormField &field : m_form.fields) {
        if (formIsTextual(field.type)) {
            const QString text = answerText(field);
            if (!text.isEmpty()) {
                out.insert(field.name, field.type == u"number" ? formNumberValue(text) : QJsonValue(text));
            }
            continue;
        }
        const QVariant value = m_values.value(field.name);
        if (!value.isValid()) {
            continue;
        }
        if (value.typeId() == QMetaType::QStringList) {
            if (!value.toStringList().isEmpty()) {
                out.insert(field.name, QJsonArray::fromStringList(value.toStringList()));
            }
        } else if (value.typeId() == QMetaType::Bool) {
            out.insert(field.name, value.toBool());
        } else {
            out.insert(field.name, value.toString());
        }
    }
    return out;
}

// A second call while one is under way returns through m_submitting. The card may be deleted
// during the wait, so the things needed afterwards are copied into the coroutine first. After a
// failure the card stays open with its answers, ready for another attempt.
QCoro::Task<> FormCard::submit()
{
    if (m_submitting) {
        co_return;
    }
    const AppLocalizations l10n = AppLocalizations::current();
    if (missingRequired()) {
        SnackBar::show(window(), l10n.pnlCompleteRequired());
        co_return;
    }
    QPointer<FormCard> self(this);
    const QPointer<QWidget> host = window();
    // Collected before the wait, so edits made while sending do not alter what is sent.
    const QJsonObject body = answers();
    const std::function<void()> onSubmitted = m_onSubmitted;
    m_submitting = true;
    m_submit->setEnabled(false);
    m_submit->setText(QString());
    // The ring is a child of the button outside any layout, so it is centred by hand: a button of
    // 200 by 34 puts it at (92, 9).
    m_ring->move((m_submit->width() - 16) / 2, (m_submit->height() - 16) / 2);
    m_ring->show();
    bool sent = false;
    // Catches errors from the call as well as from the wait. Letting them escape would leave the
    // button disabled and m_submitting set.
    try {
        auto sending = m_send(m_form.id, body);
        co_await std::move(sending);
        sent = true;
    } catch (...) {
    }
    // Runs before the test of self: the response has been sent even if the card is gone, and the
    // list still has to reload. That is why the callback was copied.
    if (sent && onSubmitted) {
        onSubmitted();
    }
    if (!self) {
        co_return;
    }
    m_submitting = false;
    m_ring->hide();
    m_submit->setText(l10n.pnlSubmit());
    m_submit->setEnabled(true);
    if (sent) {
        setExpanded(false);
    }
    if (host) {
        SnackBar::show(host, sent ? l10n.pnlFormSubmitted() : l10n.pnlFormFailed());
    }
}

void FormCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_expanded ? AppColors::brand() : AppColors::border(), 1));
    p.setBrush(AppColors::surface());
    // The pen is one pixel wide and centred on the path, so the half-pixel inset keeps the whole
    // border inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// ---- FormsPanel

FormsPanel::FormsPanel(AgentConversation conversation, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_conversation(std::move(conversation))
    , m_content(new QWidget(this))
    , m_formsColumn(new QVBoxLayout)
    , m_caption(nullptr)
    , m_responses(new QWidget(m_content))
    , m_responsesColumn(new QVBoxLayout(m_responses))
    , m_body(nullptr)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new SidePanelHeader(AppIcons::assignment, l10n.convForms(), this);
    const auto reload = [this] {
        widgetRef().invalidate(conversationFormsProvider(m_conversation.assignedTeamId));
        widgetRef().invalidate(conversationFormResponsesProvider(m_conversation.id));
    };
    header->addButton(AppIcons::refresh, l10n.retry(), reload);
    header->addButton(AppIcons::close, l10n.convClose(), std::move(onClose));
    column->addWidget(header);

    auto *content = new QVBoxLayout(m_content);
    content->setContentsMargins(12, 12, 12, 12);
    content->setSpacing(10);
    m_formsColumn->setSpacing(10);
    content->addLayout(m_formsColumn);
    QFont captionFont = themeFont(10.5, QFont::Bold);
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    m_caption = panelText(l10n.pnlSubmitted().toUpper(), 10.5, m_content, QFont::Bold);
    m_caption->setFont(captionFont);
    m_caption->setProperty("tvRole", QStringLiteral("muted"));
    content->addSpacing(4);
    content->addWidget(m_caption);
    m_responsesColumn->setContentsMargins(0, 0, 0, 0);
    m_responsesColumn->setSpacing(8);
    content->addWidget(m_responses);
    content->addStretch(1);
    m_body = new SidePanelBody(AppIcons::assignment, sidePanelScroll(m_content, this), reload, this);
    column->addWidget(m_body, 1);
    // Stays last, because refresh() uses m_body and m_caption, which are null until created above.
    startWatching();
}

// Walks the layout and not m_cards, since a QHash has no dependable order and the layout has the
// order on screen.
QList<FormCard *> FormsPanel::cards() const
{
    QList<FormCard *> out;
    for (int i = 0; i < m_formsColumn->count(); ++i) {
        if (auto *card = qobject_cast<FormCard *>(m_formsColumn->itemAt(i)->widget())) {
            out.append(card);
        }
    }
    return out;
}

QList<QStringList> FormsPanel::submittedTexts() const
{
    QList<QStringList> out;
    // children() also returns the layout, which the cast filters out. The form name carries no
    // formKey and is added bare; the values become "key: value".
    for (const QObject *child : m_responses->children()) {
        const auto *card = qobject_cast<const QWidget *>(child);
        if (!card) {
            continue;
        }
        QStringList texts;
        for (const QLabel *label : card->findChildren<QLabel *>(QStringLiteral("formResponseText"))) {
            const QString key = label->property("formKey").toString();
            texts.append(key.isEmpty() ? label->text() : key + QStringLiteral(": ") + label->text());
        }
        out.append(texts);
    }
    return out;
}

// Both providers are watched ahead of every early return, so a change in either leads back here.
// Responses that are loading or failed count as none and do not hold back the forms.
void FormsPanel::refresh(kit::WidgetRef &ref)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    const auto forms = ref.watch(conversationFormsProvider(m_conversation.assignedTeamId));
    const auto responsesValue = ref.watch(conversationFormResponsesProvider(m_conversation.id));
    const QList<ConversationFormResponse> responses
        = responsesValue.hasError() || responsesValue.isLoading() ? QList<ConversationFormResponse>()
                                                                  : responsesValue.valueOr({});
    // The loading view is for a load with nothing to show yet; a reload returns just below and
    // leaves the cards in place.
    if (forms.isLoading() && !forms.isRefreshing()) {
        m_body->showLoading();
        return;
    }
    if (forms.isLoading()) {
        return;
    }
    if (forms.hasError()) {
        m_body->showFailure(forms.error());
        return;
    }
    const QList<ConversationForm> &list = forms.value();
    if (list.isEmpty() && responses.isEmpty()) {
        m_body->showEmpty(l10n.pnlNoForms(), l10n.pnlNoFormsQueue());
        return;
    }
    // Cards keep their answers across reloads; only forms that are gone lose theirs.
    QHash<QString, QPointer<FormCard>> kept;
    // Deleting a layout item does not delete its widget. The cards live on as children of
    // m_content and are added again in the order of the new list.
    while (QLayoutItem *item = m_formsColumn->takeAt(0)) {
        delete item;
    }
    for (const ConversationForm &form : list) {
        QPointer<FormCard> card = m_cards.value(form.id);
        if (!card) {
            const QString conversationId = m_conversation.id;
            const auto repository = widgetRef().read(conversationFormRepositoryProvider);
            // The callback can run after the panel is gone, as submit() calls its own copy, so it
            // captures a weak container and the id instead of this.
            const kit::WeakContainer container(widgetRef().container());
            card = new FormCard(
                form,
                [repository, conversationId](QString formId, QJsonObject answers) {
                    return repository->submit(conversationId, formId, answers);
                },
                [container, conversationId] {
                    if (auto *live = container.get()) {
                        live->invalidate(conversationFormResponsesProvider(conversationId));
                    }
                },
                m_content);
        }
        kept.insert(form.id, card);
        m_formsColumn->addWidget(card);
    }
    // deleteLater() lets a handler of the card that is still running finish; a submit() in
    // progress notices the deletion through its QPointer.
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it) {
        if (!kept.contains(it.key()) && it.value()) {
            it.value()->deleteLater();
        }
    }
    m_cards = kept;

    // Response cards hold no input, so they are deleted along with their items and built anew.
    while (QLayoutItem *item = m_responsesColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_caption->setVisible(!responses.isEmpty());
    for (const ConversationFormResponse &response : responses) {
        auto *card = new SidePanelCard(m_responses, AppColors::surfaceSunken());
        auto *titleRow = new QHBoxLayout;
        auto *check = new QLabel(AppIcons::glyph(AppIcons::checkCircle), card);
        check->setFont(AppIcons::font(16));
        setTextColour(check, AppColors::brand());
        auto *name = panelText(response.formName.isEmpty() ? QStringLiteral("—") : response.formName, 12, card,
            QFont::DemiBold);
        name->setObjectName(QStringLiteral("formResponseText"));
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        titleRow->addWidget(check);
        titleRow->addWidget(name, 1);
        card->column()->addLayout(titleRow);
        for (auto it = response.responseData.constBegin(); it != response.responseData.constEnd(); ++it) {
            const QString text = formValueText(it.value());
            // Null and empty text get no line, whereas false and 0 do, as "false" and "0".
            if (text.isEmpty()) {
                continue;
            }
            auto *key = panelText(it.key(), 10, card);
            key->setProperty("tvRole", QStringLiteral("muted"));
            auto *value = panelText(text, 12, card);
            value->setWordWrap(true);
            value->setObjectName(QStringLiteral("formResponseText"));
            value->setProperty("formKey", it.key());
            card->column()->addWidget(key);
            card->column()->addWidget(value);
        }
        m_responsesColumn->addWidget(card);
    }
    m_body->showContent();
}

} // namespace tervanis
