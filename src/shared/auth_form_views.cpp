/*
 * Builds the parts of the sign-in forms: a card, a brand header, a text field, an error box, a
 * main button and a footer. They do not know each other; a form places them in the card's layout
 * and connects them through callbacks. Styling is tagged on the widgets with "tvRole" properties,
 * while fonts and sizes are set in code. The field checks its text only when validate() is called,
 * and the button is enabled only while it has an action. The field's trailing control and the
 * button's ring sit outside any layout and are placed again on resize.
 */
#include "shared/auth_form_views.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "shared/brand_image.h"
#include "shared/plain_label.h"
#include "shared/progress_ring.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int cardPadding = 28;
constexpr int authFormViewsRingSize = 18;
constexpr int trailingInset = 6;

} // namespace

AuthCard::AuthCard(QWidget *parent) : QFrame(parent), m_layout(new QVBoxLayout(this))
{
    setProperty("tvRole", QStringLiteral("card"));
    // With 28 of padding on both sides, a width of 380 leaves 324 for the form's content, before
    // any border.
    setFixedWidth(cardWidth);
    m_layout->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    m_layout->setSpacing(14);
}

AuthBrandHeader::AuthBrandHeader(const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent), m_title(plainLabel(title, this)), m_subtitle(plainLabel(subtitle, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(
        new BrandImage(QStringLiteral("assets/icons/app_icon.png"), 44, 44, 11, this), 0, Qt::AlignHCenter);
    // Comes on top of the column's spacing of 6, so the title sits 14 below the icon.
    column->addSpacing(8);
    m_title->setFont(themeFont(20, 600));
    m_title->setAlignment(Qt::AlignHCenter);
    m_subtitle->setFont(themeFont(12.5, 400));
    m_subtitle->setProperty("tvRole", QStringLiteral("faint"));
    m_subtitle->setAlignment(Qt::AlignHCenter);
    m_subtitle->setWordWrap(true);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
}

void AuthBrandHeader::setTitle(const QString &title)
{
    m_title->setText(title);
}

void AuthBrandHeader::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
}

AuthField::AuthField(const QString &label, QWidget *parent)
    : QWidget(parent), m_label(plainLabel({}, this)), m_input(new QLineEdit(this)), m_message(plainLabel({}, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    QFont labelFont = themeFont(11, 600);
    labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    m_label->setFont(labelFont);
    m_label->setProperty("tvRole", QStringLiteral("faint"));
    // Goes through the setter so the first label gets the same upper-casing as later ones.
    setLabel(label);
    m_input->setProperty("tvRole", QStringLiteral("authField"));
    m_input->setProperty("tvError", false);
    // The trailing control is a child of the input, outside the layout, so the field has to watch
    // the input's resizes to keep it in place.
    m_input->installEventFilter(this);
    m_message->setProperty("tvRole", QStringLiteral("danger"));
    m_message->setFont(themeFont(12, 400));
    m_message->setWordWrap(true);
    // A hidden widget takes no room in the layout, so the message line costs no height until
    // validate() has something to show.
    m_message->hide();
    column->addWidget(m_label);
    column->addWidget(m_input);
    column->addWidget(m_message);
    // Enter hands over the current text without running validate(); that is left to the submit
    // callback.
    connect(m_input, &QLineEdit::returnPressed, this, [this] {
        if (m_submit) {
            m_submit(m_input->text());
        }
    });
}

QString AuthField::text() const
{
    return m_input->text();
}

void AuthField::setLabel(const QString &label)
{
    m_label->setText(label.toUpper());
}

void AuthField::setHint(const QString &hint)
{
    m_input->setPlaceholderText(hint);
}

void AuthField::setObscured(bool obscured)
{
    m_input->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
}

void AuthField::setKeyboard(Keyboard keyboard)
{
    // These are hints for input methods such as on-screen keyboards. They do not filter what is
    // typed, so a number field still needs a validator to reject letters.
    switch (keyboard) {
    case Keyboard::text:
        m_input->setInputMethodHints(Qt::ImhNone);
        break;
    case Keyboard::email:
        m_input->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
        break;
    case Keyboard::number:
        m_input->setInputMethodHints(Qt::ImhDigitsOnly);
        break;
    }
}

void AuthField::setValidator(Validator validator)
{
    // Storing a validator does not run it; a message already shown stays until the next
    // validate().
    m_validator = std::move(validator);
}

void AuthField::setTrailing(QWidget *control)
{
    // The previous control is deleted at once, not later, so this must not be called from one of
    // that control's own signal handlers. Deleting null is harmless when there was none.
    delete m_trailing;
    m_trailing = control;
    if (control) {
        control->setParent(m_input);
        // Needed because setParent() hides a widget.
        control->show();
        // Keeps typed text from running under the control: one 24 wide reserves 30 with the inset.
        m_input->setTextMargins(0, 0, control->sizeHint().width() + trailingInset, 0);
        // Changing the margins does not resize the input, so the filter cannot be relied on for
        // the first placement.
        placeTrailing();
    } else {
        m_input->setTextMargins(0, 0, 0, 0);
    }
}

void AuthField::setAutofillHints(const QStringList &hints)
{
    // The desktop has no autofill service; the hints stay available to accessibility tools.
    m_input->setAccessibleDescription(hints.join(QLatin1Char(' ')));
}

void AuthField::setSubmit(std::function<void(const QString &)> submit)
{
    m_submit = std::move(submit);
}

bool AuthField::validate()
{
    // No validator means valid. The validator reports an error by returning a string, so even an
    // empty string marks the text as invalid; only nullopt accepts it.
    const std::optional<QString> message = m_validator ? m_validator(m_input->text()) : std::nullopt;
    m_message->setText(message.value_or(QString()));
    m_message->setVisible(message.has_value());
    // Restyles only when the error state flips, since validate() may run often with the same
    // outcome. The property has to change before restyle() is called.
    if (m_input->property("tvError").toBool() != message.has_value()) {
        m_input->setProperty("tvError", message.has_value());
        restyle(m_input);
    }
    return !message.has_value();
}

QString AuthField::validationMessage() const
{
    // Measured relative to the field, so a message counts even while the form itself is not on
    // screen.
    return m_message->isVisibleTo(this) ? m_message->text() : QString();
}

bool AuthField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_input && event->type() == QEvent::Resize) {
        placeTrailing();
    }
    // The resize is only observed; passing it to the base class lets the input handle it as usual.
    return QWidget::eventFilter(watched, event);
}

void AuthField::placeTrailing()
{
    // The input is also resized while there is no control, for example during the first layout.
    if (!m_trailing) {
        return;
    }
    // Right-aligned with the inset and centred vertically: in an input of 324 by 40, a control of
    // 24 by 24 lands at x 294, y 8.
    const QSize size = m_trailing->sizeHint();
    m_trailing->setGeometry(m_input->width() - size.width() - trailingInset, (m_input->height() - size.height()) / 2,
        size.width(), size.height());
}

AuthError::AuthError(const QString &message, QWidget *parent) : QFrame(parent), m_message(plainLabel(message, this))
{
    setProperty("tvRole", QStringLiteral("authError"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    auto *icon = plainLabel(AppIcons::glyph(AppIcons::errorOutline), this);
    icon->setFont(AppIcons::font(18));
    m_message->setWordWrap(true);
    m_message->setFont(themeFont(13, 400));
    // Ignoring the label's own width hint keeps a long message from widening the box; it wraps in
    // whatever width the row leaves.
    m_message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Top alignment keeps the icon beside the first line when the message wraps.
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(m_message, 1);
}

void AuthError::setMessage(const QString &message)
{
    m_message->setText(message);
}

QString AuthError::message() const
{
    return m_message->text();
}

AuthPrimaryButton::AuthPrimaryButton(const QString &label, QWidget *parent)
    : QPushButton(label, parent), m_label(label), m_ring(new ProgressRing(authFormViewsRingSize, this))
{
    setProperty("tvRole", QStringLiteral("primary"));
    setCursor(Qt::PointingHandCursor);
    m_ring->setColour(Qt::white);
    m_ring->hide();
    // Starts disabled because there is no action yet; setAction() enables it.
    setEnabled(false);
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_action) {
            m_action();
        }
    });
}

void AuthPrimaryButton::setLabel(const QString &label)
{
    m_label = label;
    // While busy the text must stay empty under the ring. The new label is only stored, and
    // setBusy(false) brings it out.
    if (!m_busy) {
        setText(label);
    }
}

void AuthPrimaryButton::setAction(std::function<void()> action)
{
    m_action = std::move(action);
    // The enabled state follows the action: passing an empty function disables the button again.
    setEnabled(static_cast<bool>(m_action));
}

// Swaps the label for the ring and back, using the stored label to restore the text. It leaves the
// enabled state alone, which depends on setAction().
void AuthPrimaryButton::setBusy(bool busy)
{
    m_busy = busy;
    setText(busy ? QString() : m_label);
    m_ring->setVisible(busy);
}

void AuthPrimaryButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    // The ring is a plain child without a layout, so it is centred by hand whenever the button's
    // size changes.
    m_ring->move((width() - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
}

// The texts are read once here and not updated on a language change. Equal stretches at both ends
// keep the mark and the two labels centred as one group.
BrevaltFooter::BrevaltFooter(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *mark = new QLabel(this);
    // A label without text, fixed at 8 by 8; its look is left to the role.
    mark->setProperty("tvRole", QStringLiteral("lime"));
    mark->setFixedSize(8, 8);
    auto *madeBy = plainLabel(AppLocalizations::footerMadeBy(), this);
    madeBy->setProperty("tvRole", QStringLiteral("faint"));
    madeBy->setFont(themeFont(12, 400));
    auto *maker = plainLabel(AppLocalizations::footerMaker(), this);
    maker->setProperty("tvRole", QStringLiteral("brandGreen"));
    maker->setFont(themeFont(12, 600));
    row->addStretch(1);
    row->addWidget(mark, 0, Qt::AlignVCenter);
    row->addSpacing(6);
    row->addWidget(madeBy);
    row->addWidget(maker);
    row->addStretch(1);
}

} // namespace tervanis
