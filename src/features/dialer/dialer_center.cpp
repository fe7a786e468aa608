/*
 * Draws the number pane of the dialer and turns key presses, clicks and pasted text into one
 * stored number. Edits from the pad, the keyboard and the field are written to dialedProvider,
 * which holds the number; the field only mirrors it. A change comes back in two ways: the listener
 * updates the field alone, and refresh() also updates the match line, the call disc and the
 * backspace button. Dialling reads the number and contacts from the providers, not from the
 * widgets, and runs as a coroutine that may outlive the pane.
 */
#include "features/dialer/dialer_center.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "core/theme/call_state_colors.h"
#include "data/providers/call_providers.h"
#include "data/providers/shell_selections.h"
#include "kit/async/fire_and_forget.h"
#include "shared/snack_bar.h"
#include "features/dialer/dialed_contact.h"
#include "services/telephony/call_controller.h"
#include "shared/elided_label.h"
#include "shared/state_views.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <exception>

namespace tervanis {

namespace {

struct PadEntry
{
    const char *digit;
    const char *letters;
};

// The order is that of the grid, row by row: index 10, the "0", goes to row 10 / 3 = 3 and column
// 10 % 3 = 1. The digit is also the text a click appends and the end of the key's object name.
constexpr std::array<PadEntry, 12> padTable {{{"1", ""}, {"2", "ABC"}, {"3", "DEF"}, {"4", "GHI"}, {"5", "JKL"},
    {"6", "MNO"}, {"7", "PQRS"}, {"8", "TUV"}, {"9", "WXYZ"}, {"*", ""}, {"0", "+"}, {"#", ""}}};

constexpr int fieldHeight = 40;
constexpr int matchHeight = 18;
constexpr int padMaxWidth = 264;
constexpr int padSpacing = 11;
// Width divided by height: a key 80 pixels wide becomes 52 high, since 80 / 1.55 = 51.6 is
// rounded.
constexpr qreal keyAspect = 1.55;
constexpr qreal keyRadius = 10;
constexpr int lettersLineHeight = 11;
constexpr int callDiameter = 60;
constexpr int sideSlot = 44;
constexpr int rowGap = 16;
constexpr qreal disabledOpacity = 0.4;

AppTextStyle textStyle(int pixelSize, int weight, qreal letterSpacing = 0)
{
    AppTextStyle style;
    style.pixelSize = pixelSize;
    style.weight = weight;
    style.letterSpacing = letterSpacing;
    return style;
}

// One key of the pad: the digit above its letters on a rounded card.
class PadKey : public QAbstractButton
{
public:
    PadKey(const QString &digit, const QString &letters, QWidget *parent)
        : QAbstractButton(parent), m_letters(letters)
    {
        setText(digit);
        setObjectName(QStringLiteral("padKey") + digit);
        setAccessibleName(digit);
        // Focus stays in the number field, so the keyboard keeps typing after a click on a key.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The vertical policy is Fixed, so the height follows from the width through
        // heightForWidth() and the key keeps its proportions when the pane gets narrower.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // Makes the key repaint when the pointer enters or leaves; the tint in paintEvent()
        // depends on underMouse() and would otherwise appear late or stay behind.
        setAttribute(Qt::WA_Hover);
    }

    QString letters() const { return m_letters; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return qRound(width / keyAspect); }
    QSize sizeHint() const override
    {
        // Three keys and two gaps fill the pad: (264 - 2 * 11) / 3 gives 80 in whole numbers.
        const int width = (padMaxWidth - 2 * padSpacing) / 3;
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return {40, heightForWidth(40)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the one-pixel outline on pixel centres. Without it
        // antialiasing would spread the line over two pixels and the outer half would be cut off.
        const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(AppColors::border(), 1));
        p.setBrush(isDown() ? AppColors::surfaceSunken() : AppColors::surface());
        p.drawRoundedRect(card, keyRadius, keyRadius);
        // The tint goes over the card but under the texts drawn later. A pressed key is left out,
        // as it already has the sunken colour.
        if (underMouse() && !isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppTheme::focusColour());
            p.drawRoundedRect(card, keyRadius, keyRadius);
        }

        const QFont digitFont = textStyle(21, 600).font();
        const QFontMetrics digitMetrics(digitFont);
        // Digit and letters are centred as one block. Keys without letters keep the empty second
        // line, so the digits of a row stand at the same height.
        const int blockHeight = digitMetrics.height() + lettersLineHeight;
        const int top = (height() - blockHeight) / 2;
        p.setFont(digitFont);
        p.setPen(AppColors::text());
        p.drawText(QRect(0, top, width(), digitMetrics.height()), Qt::AlignCenter, text());
        p.setFont(textStyle(9, 600, 1.5).font());
        p.setPen(AppColors::textMuted());
        p.drawText(QRect(0, top + digitMetrics.height(), width(), lettersLineHeight), Qt::AlignCenter, m_letters);
    }

private:
    QString m_letters;
};

// The green call disc; faded while there is nothing to dial.
class CallDisc : public QAbstractButton
{
public:
    explicit CallDisc(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("dialerCall"));
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(callDiameter, callDiameter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Set before both drawing steps, so the disc and its glyph fade together.
        p.setOpacity(isEnabled() ? 1.0 : disabledOpacity);
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? callColors().available.darker(115) : callColors().available);
        p.drawEllipse(rect());
        p.setFont(AppIcons::font(26));
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, AppIcons::glyph(AppIcons::call));
    }
};

// Keeps the characters that can be dialled, in their order: "+1 (23) 4" becomes "+1234". Text
// without such characters gives an empty string.
QString filtered(const QString &text)
{
    QString kept;
    for (const QChar c : text) {
        if (DialerCenter::isDialChar(c)) {
            kept.append(c);
        }
    }
    return kept;
}

} // namespace

// Takes the ASCII digits only, whereas QChar::isDigit() would also accept digits of other scripts.
// The position is not checked, so a plus passes anywhere in the number.
bool DialerCenter::isDialChar(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('*') || c == QLatin1Char('#')
        || c == QLatin1Char('+');
}

// Builds the widgets first and connects the providers last, because syncField() and refresh() use
// the widgets without a null check.
DialerCenter::DialerCenter(QWidget *parent) : QWidget(parent), kit::Consumer(this)
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_header = new PanelHeader(QString(), nullptr, this);
    root->addWidget(m_header);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(20, 24, 20, 20);
    body->setSpacing(0);
    root->addLayout(body, 1);

    m_number = new QLineEdit(this);
    m_number->setObjectName(QStringLiteral("dialerNumber"));
    m_number->setFrame(false);
    m_number->setAlignment(Qt::AlignCenter);
    m_number->setFixedHeight(fieldHeight);
    m_number->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // The number stands on the pane itself, without the box of ordinary fields.
    m_number->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    m_number->installEventFilter(this);
    // textEdited reports the user's edits but not setText(). That lets syncField() and onEdited()
    // write to the field without starting onEdited() again.
    connect(m_number, &QLineEdit::textEdited, this, &DialerCenter::onEdited);
    body->addWidget(m_number);

    m_match = new ElidedLabel(QString(), this);
    m_match->setObjectName(QStringLiteral("dialerMatch"));
    m_match->setAlignment(Qt::AlignCenter);
    // The fixed height keeps the pad from moving when the line gains or loses its text.
    m_match->setFixedHeight(matchHeight);
    m_match->setFont(textStyle(12, 500).font());
    // The green of the available status, the same in both colour modes.
    m_match->setStyleSheet(QStringLiteral("color: %1;").arg(callColors().available.name()));
    body->addWidget(m_match);
    body->addSpacing(16);

    auto *pad = new QWidget(this);
    pad->setMaximumWidth(padMaxWidth);
    auto *grid = new QGridLayout(pad);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(padSpacing);
    grid->setVerticalSpacing(padSpacing);
    for (int i = 0; i < int(padTable.size()); ++i) {
        const QString digit = QString::fromLatin1(padTable[i].digit);
        auto *key = new PadKey(digit, QString::fromLatin1(padTable[i].letters), pad);
        // The "0" key's "+" is only a label: a plus is typed from the keyboard.
        connect(key, &QAbstractButton::clicked, this, [this, digit] { append(digit); });
        grid->addWidget(key, i / 3, i % 3);
        m_keys.append(key);
    }
    body->addWidget(pad, 0, Qt::AlignHCenter);
    body->addSpacing(20);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(0);
    actions->addStretch(1);
    // Balances the backspace slot and its gap on the other side, 44 + 16 pixels each, so the call
    // disc stays in the middle.
    actions->addSpacing(sideSlot);
    actions->addSpacing(rowGap);
    m_callButton = new CallDisc(this);
    connect(m_callButton, &QAbstractButton::clicked, this, &DialerCenter::startCall);
    actions->addWidget(m_callButton);
    actions->addSpacing(rowGap);
    // A hidden widget gives up its place in a layout. refresh() hides only the button, while this
    // slot of fixed size stays and holds the disc in position.
    auto *backspaceSlot = new QWidget(this);
    backspaceSlot->setFixedSize(sideSlot, sideSlot);
    m_backspace = new QToolButton(backspaceSlot);
    m_backspace->setObjectName(QStringLiteral("dialerBackspace"));
    m_backspace->setProperty("tvRole", QStringLiteral("iconButton"));
    m_backspace->setFocusPolicy(Qt::NoFocus);
    m_backspace->setCursor(Qt::PointingHandCursor);
    m_backspace->setFont(AppIcons::font(20));
    m_backspace->setText(AppIcons::glyph(AppIcons::backspace));
    m_backspace->setFixedSize(sideSlot, sideSlot);
    connect(m_backspace, &QToolButton::clicked, this, &DialerCenter::removeLast);
    actions->addWidget(backspaceSlot);
    actions->addStretch(1);
    body->addLayout(actions);
    body->addStretch(1);

    // A click anywhere on the pad, a key included, leaves the keyboard typing into the number.
    setFocusPolicy(Qt::ClickFocus);
    setFocusProxy(m_number);
    installEventFilter(this);
    // Both steps are needed: retranslate() sets the fixed texts, while the no-match text is set in
    // refresh().
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] {
        retranslate();
        widgetRef().scheduleRefresh();
    });
    retranslate();
    // A digit added by a key, the keyboard or another view shows in the field at once.
    widgetRef().listen(dialedProvider, [this](const QString &, const QString &next) { syncField(next); });
    startWatching();
}

DialerCenter::~DialerCenter() = default;

// Compares with the text on the key, so "+" gives nullptr although it can be dialled: it is only
// drawn as the letters of "0".
QAbstractButton *DialerCenter::padKey(const QString &digit) const
{
    for (QAbstractButton *key : m_keys) {
        if (key->text() == digit) {
            return key;
        }
    }
    return nullptr;
}

void DialerCenter::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    m_header->setTitle(l10n.dialerTitle());
    m_number->setPlaceholderText(l10n.dialerNumberHint());
    m_callButton->setAccessibleName(l10n.dialerCall());
}

void DialerCenter::refresh(kit::WidgetRef &ref)
{
    const QString dialled = ref.watch(dialedProvider);
    // Without a value the contacts count as an empty list, and the number can still be typed and
    // dialled.
    const QList<Contact> contacts = ref.watch(contactsProvider).valueOr({});
    syncField(dialled);

    // The match is tested before the length, so the limit concerns only the no-match text. A
    // single digit that reaches nobody leaves the line empty; from two characters on, as with
    // "12", the text appears.
    const std::optional<Contact> match = dialedContact(contacts, dialled);
    if (match) {
        m_match->setFullText(match->name + QStringLiteral(" · ") + match->subtitle);
    } else if (dialled.size() >= 2) {
        m_match->setFullText(AppLocalizations::current().dialerNoMatch());
    } else {
        m_match->setFullText(QString());
    }
    // An empty number disables the disc, but Enter calls startCall() directly, and that is how the
    // redial in call() is reached from this pane.
    m_callButton->setEnabled(!dialled.isEmpty());
    m_backspace->setVisible(!dialled.isEmpty());
}

// Runs from the listener and again from refresh(), so one change can arrive twice. The comparisons
// make the repeated call do nothing.
void DialerCenter::syncField(const QString &dialled)
{
    // Equal text is left alone, because setText() and end() would throw the cursor to the end
    // after a paste or Delete in the middle of the number.
    if (m_number->text() != dialled) {
        m_number->setText(dialled);
        m_number->end(false);
    }
    // The hint is drawn in the field's font: regular while empty, semibold digits once typed.
    QFont font = AppTheme::displaySmall().font();
    if (dialled.isEmpty()) {
        font.setWeight(QFont::Normal);
    }
    if (m_number->font() != font) {
        m_number->setFont(font);
    }
}

// Gets the edits that onKey() did not take, such as paste, cut, the Delete key and input methods.
void DialerCenter::onEdited(const QString &text)
{
    // Typed or pasted text keeps only what can be dialled, in its order.
    const QString kept = filtered(text);
    if (kept != text) {
        // The new cursor position is the count of kept characters before the old one. With "12-34"
        // and the cursor at 3, "12-" keeps two characters, so the cursor goes to 2. It is worked
        // out before setText(), which moves the cursor.
        const int cursor = int(filtered(text.left(m_number->cursorPosition())).size());
        m_number->setText(kept);
        m_number->setCursorPosition(cursor);
    }
    // Stored after the field has the final text, so syncField() finds no difference and the cursor
    // stays.
    widgetRef().set(dialedProvider, kept);
}

// Adds at the end of the stored number, wherever the cursor stands; the field follows through the
// listener. Nothing is filtered here, so callers must pass characters that can be dialled.
void DialerCenter::append(const QString &text)
{
    kit::WidgetRef &ref = widgetRef();
    ref.set(dialedProvider, ref.read(dialedProvider) + text);
}

// Works on the stored number and ignores the cursor: "123" becomes "12". An empty number is left
// as it is.
void DialerCenter::removeLast()
{
    kit::WidgetRef &ref = widgetRef();
    const QString dialled = ref.read(dialedProvider);
    if (!dialled.isEmpty()) {
        ref.set(dialedProvider, dialled.chopped(1));
    }
}

bool DialerCenter::eventFilter(QObject *watched, QEvent *event)
{
    // Keys reaching the field or the pad itself are handled here first, so each press changes the number once.
    if ((watched == m_number || watched == this) && event->type() == QEvent::KeyPress) {
        // Returning true stops the event, so the field does not insert the same character a second
        // time. A key that onKey() declines goes on to its usual handling.
        if (onKey(static_cast<QKeyEvent *>(event))) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool DialerCenter::onKey(QKeyEvent *event)
{
    // Key presses and their auto-repeats arrive as KeyPress, so holding a digit repeats it.
    switch (event->key()) {
    // These keys are matched before the modifiers are looked at, so they act the same with Shift
    // or Ctrl held.
    case Qt::Key_Backspace:
        removeLast();
        return true;
    case Qt::Key_Return:
    // Qt reports the main key as Key_Return and the one on the numeric keypad as Key_Enter.
    case Qt::Key_Enter:
        startCall();
        return true;
    default:
        break;
    }
    // Shortcuts with Ctrl, Alt or Meta (paste, the application's own) are left to the field and the window.
    const Qt::KeyboardModifiers shortcutModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    const QString text = event->text();
    // Looks at the text produced, not the key code, so "#" and "*" work wherever the keyboard
    // layout puts them, with Shift or on the keypad. The size test must come before front(), which
    // needs a non-empty string.
    if ((event->modifiers() & shortcutModifiers) == 0 && text.size() == 1 && isDialChar(text.front())) {
        append(text);
        return true;
    }
    return false;
}

void DialerCenter::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Focus is taken on the first show only; a later show leaves it where it is.
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        m_number->setFocus(Qt::OtherFocusReason);
    }
}

void DialerCenter::startCall()
{
    kit::fireAndForget(call());
}

// Dials the matched contact, else the typed number, else the last target. With no number and no
// last target it does nothing.
QCoro::Task<> DialerCenter::call()
{
    // What the outcome needs is taken before the first wait: the view may be gone when the dial ends.
    QPointer<DialerCenter> self(this);
    // Both pointers become null when their widget is destroyed. After a co_await, members must not
    // be used unless self is still set.
    QPointer<QWidget> host(window());
    // A copy, so the error message keeps the language that was current when the call was started.
    const AppLocalizations l10n = AppLocalizations::current();
    kit::WidgetRef &ref = widgetRef();
    const QString dialled = ref.read(dialedProvider);
    const std::optional<Contact> match = dialedContact(ref.read(contactsProvider).valueOr({}), dialled);
    std::exception_ptr error;
    try {
        // Inside the try block, so an exception while getting the controller is reported like a
        // failed dial.
        CallController &controller = ref.notifier(callControllerProvider);
        if (match) {
            co_await controller.dialContact(*match);
        } else if (!dialled.isEmpty()) {
            co_await controller.dialNumber(dialled);
        } else if (controller.lastDialledTarget()) {
            co_await controller.redial();
        }
    } catch (...) {
        error = std::current_exception();
    }
    // Nothing is shown after a success, or when the pane or its window has gone in the meantime.
    if (!error || !self || !host) {
        co_return;
    }
    SnackBar::show(host, l10n.dialerCallFailed() + dialErrorText(l10n, error));
}

} // namespace tervanis
