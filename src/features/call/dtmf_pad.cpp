#include "features/call/dtmf_pad.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "features/call/call_bar.h"
#include "features/call/call_line_guard.h"
#include "features/call/call_modal.h"
#include "kit/async/fire_and_forget.h"
#include "services/telephony/call_controller.h"
#include "shared/plain_label.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {
constexpr int kPadWidth = 260;
constexpr int kKeySize = 52;
const QString kKeys = QStringLiteral("123456789*0#");

QFont tabularFont(int pixels, QFont::Weight weight)
{
    QFont font(QString::fromLatin1(AppTheme::fontFamily));
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}
} // namespace

DtmfPad::DtmfPad(kit::ProviderContainer *container, CallModal *modal)
    : QWidget(modal->card()), m_container(container), m_line(plainLabel({}, this)), m_close(new QToolButton(this))
{
    setObjectName(QStringLiteral("DtmfPad"));
    setFocusPolicy(Qt::StrongFocus);
    auto *title = new QLabel(QStringLiteral("Teclado"), this);
    QFont titleFont(QString::fromLatin1(AppTheme::fontFamily));
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    m_close->setProperty("tvRole", QStringLiteral("iconButton"));
    m_close->setIcon(AppIcons::icon(AppIcons::close, AppColors::textMuted(), 20));
    m_close->setAccessibleName(QStringLiteral("Cerrar"));
    auto *header = new QHBoxLayout;
    header->addWidget(title, 1);
    header->addWidget(m_close);

    m_line->setObjectName(QStringLiteral("dtmfTyped"));
    m_line->setAlignment(Qt::AlignCenter);
    m_line->setFont(tabularFont(22, QFont::Medium));
    m_line->setMinimumHeight(32);

    auto *grid = new QGridLayout;
    grid->setSpacing(10);
    const QString keyStyle
        = QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3px; }"
                         "QPushButton:pressed { background: %4; }")
              .arg(AppColors::surfaceSunken().name(), AppColors::text().name())
              .arg(kKeySize / 2)
              .arg(AppColors::border().name());
    for (int i = 0; i < kKeys.size(); ++i) {
        const QChar key = kKeys.at(i);
        auto *button = new QPushButton(QString(key), this);
        button->setObjectName(QStringLiteral("dtmfKey_") + key);
        button->setFixedSize(kKeySize, kKeySize);
        button->setFont(tabularFont(20, QFont::Medium));
        button->setStyleSheet(keyStyle);
        button->setCursor(Qt::PointingHandCursor);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, key] { press(key); });
        grid->addWidget(button, i / 3, i % 3, Qt::AlignCenter);
        m_keys.append(button);
    }

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(10);
    column->addLayout(header);
    column->addWidget(m_line);
    column->addLayout(grid);

    auto *cardLayout = new QVBoxLayout(modal->card());
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->addWidget(this);
    connect(m_close, &QToolButton::clicked, modal, &CallModal::finish);
    m_guard = new CallLineGuard(container, modal);
}

QCoro::Task<> DtmfPad::show(kit::ProviderContainer *container, QWidget *host)
{
    QPointer<CallModal> modal = new CallModal(host, CallModal::Placement::bottomRight);
    modal->setCardWidth(kPadWidth);
    auto *pad = new DtmfPad(container, modal);
    modal->open();
    // Typing goes to the pad (see keyPressEvent).
    pad->setFocus();
    co_await CallModal::closed(modal);
}

DtmfPad *DtmfPad::openIn(QWidget *window)
{
    for (CallModal *modal : CallModal::openIn(window)) {
        if (auto *pad = modal->card()->findChild<DtmfPad *>()) {
            return pad;
        }
    }
    return nullptr;
}

QPushButton *DtmfPad::key(QChar key) const
{
    const qsizetype index = kKeys.indexOf(key);
    return index < 0 ? nullptr : m_keys.at(index);
}

// A key typed on the keyboard presses the pad's key of the same character, from the pad or from a key button that has
// the focus after a click. The character is what counts, not the key: "#" is Shift+3 on one layout and a key of its
// own on another, and the number pad types the same digits and "*".
void DtmfPad::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    if (text.size() == 1 && kKeys.contains(text.at(0))) {
        // A key held down sends its tone once, as a phone's key does.
        if (!event->isAutoRepeat()) {
            press(text.at(0));
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DtmfPad::press(QChar key)
{
    // Another line is current now: no tone may reach it (the guard closes the pad and says so).
    if (m_guard && !m_guard->holds()) {
        return;
    }
    m_typed += key;
    m_line->setText(m_typed);
    // Each key is its own tone request; without a call the controller sends nothing.
    kit::fireAndForget(runCallAction(this, m_container->notifier(callControllerProvider).sendDtmf(QString(key))));
}

} // namespace tervanis
