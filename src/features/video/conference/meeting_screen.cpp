/*
 * Holds what the meeting pages share: the dark base page, the device picker and small text
 * helpers. A page is opened over a window with openOver(), may hand that window on through
 * replaceWith(), and deletes itself when closed. The picker is fed by setDevices(), which lists
 * the devices and uses validDeviceChoice() to select the stored one, and it reports only what the
 * user picks.
 */
#include "features/video/conference/meeting_screen.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_icons.h"
#include "features/video/video_widgets.h"
#include "shared/plain_label.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace tervanis {

MeetingScreen::MeetingScreen(QWidget *parent) : WindowCoverFrame(parent)
{
    setObjectName(QStringLiteral("meetingScreen"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, MeetingColors::page());
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
    // The selector carries the object name set above, so the two must agree; a bare QFrame rule
    // would also reach child frames such as labels.
    setStyleSheet(QStringLiteral("QFrame#meetingScreen { background: %1; }").arg(MeetingColors::page().name()));
    setAttribute(Qt::WA_DeleteOnClose);
}

void MeetingScreen::openOver(QWidget *anchor)
{
    WindowCoverFrame::openOver(anchor);
    // With the focus here, key presses reach the page's keyPressEvent(), where Escape is handled.
    setFocus();
}

// The next page is opened before this one closes, so the window beneath is not uncovered in
// between.
void MeetingScreen::replaceWith(MeetingScreen *next)
{
    if (QWidget *host = parentWidget()) {
        next->openOver(host);
    }
    close();
}

// A stored id whose device has been unplugged gives nothing, which the picker shows as the
// default.
std::optional<QString> validDeviceChoice(const std::optional<QString> &selected, const QList<AudioDevice> &devices)
{
    if (!selected) {
        return std::nullopt;
    }
    for (const AudioDevice &device : devices) {
        if (device.id == *selected) {
            return selected;
        }
    }
    return std::nullopt;
}

QList<AudioDevice> devicesOfKind(const QList<AudioDevice> &devices, MediaKind kind)
{
    QList<AudioDevice> out;
    for (const AudioDevice &device : devices) {
        if (device.kind == kind) {
            out << device;
        }
    }
    return out;
}

MeetingDevicePicker::MeetingDevicePicker(
    char16_t icon, const QString &label, std::function<void(QString)> onChoice, QWidget *parent)
    : QWidget(parent), m_combo(new QComboBox), m_onChoice(std::move(onChoice))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    row->addWidget(videoGlyph(icon, QColor(255, 255, 255, 190), 20));
    auto *field = new QVBoxLayout;
    field->setSpacing(3);
    field->addWidget(meetingText(label, 11.5, 500, QColor(255, 255, 255, 170)));
    // The width follows the minimum length of 10 characters, not the longest device name, which
    // would otherwise widen the page.
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo->setMinimumContentsLength(10);
    m_combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_combo->setAccessibleName(label);
    m_combo->setStyleSheet(QStringLiteral(
        "QComboBox { background: rgba(255,255,255,0.08); color: white; border: 1px solid rgba(255,255,255,0.18);"
        " border-radius: 8px; padding: 6px 10px; font-size: 13px; }"
        " QComboBox:disabled { color: rgba(255,255,255,0.4); }"
        " QComboBox QAbstractItemView { background: #1A2230; color: white; selection-background-color: #1E63D6; }"));
    field->addWidget(m_combo);
    row->addLayout(field, 1);
    // activated comes only from the user's choice, so setDevices() moving the index does not call
    // back.
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && m_onChoice) {
            m_onChoice(m_combo->itemData(index).toString());
        }
    });
}

void MeetingDevicePicker::setDevices(const QList<AudioDevice> &devices, const std::optional<QString> &stored)
{
    const AppLocalizations l10n = AppLocalizations::current();
    const QSignalBlocker blocker(m_combo);
    // The system's default comes first, as an item of its own, whenever there is something to choose.
    const qsizetype items = devices.isEmpty() ? 0 : devices.size() + 1;
    // An unchanged list keeps its items, and only the selection below is renewed. Two devices make
    // three items, as the default is added in front.
    if (devices != m_devices || m_combo->count() != items) {
        m_devices = devices;
        m_combo->clear();
        if (!devices.isEmpty()) {
            m_combo->addItem(l10n.confDefaultDevice(), QString());
        }
        for (const AudioDevice &device : devices) {
            m_combo->addItem(device.label, device.id);
            m_combo->setItemData(m_combo->count() - 1, device.label, Qt::ToolTipRole);
        }
    }
    m_combo->setPlaceholderText(devices.isEmpty() ? l10n.confNoDevices() : l10n.confDefaultDevice());
    const std::optional<QString> shown = validDeviceChoice(stored, devices);
    // With devices a and b the items are default 0, a 1 and b 2: a stored b selects 2, a stored c
    // selects 0. Without devices, -1 brings up the placeholder text.
    m_combo->setCurrentIndex(devices.isEmpty() ? -1 : shown ? int(m_combo->findData(*shown)) : 0);
    m_combo->setEnabled(!devices.isEmpty());
}

// " anna maria lee" gives "AM"; a name of spaces alone leaves no parts and gives "?".
QString meetingInitials(const QString &name)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QStringList parts = name.trimmed().split(spaces, Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        return QStringLiteral("?");
    }
    QString initials;
    for (qsizetype i = 0; i < qMin<qsizetype>(2, parts.size()); ++i) {
        // A whole first character, also when it is outside the basic plane.
        const QString &part = parts.at(i);
        initials += part.at(0).isHighSurrogate() && part.size() > 1 ? part.left(2) : part.left(1);
    }
    return initials.toUpper();
}

QLabel *meetingText(const QString &text, qreal pixels, int weight, const QColor &colour)
{
    auto *label = plainLabel(text);
    // Titles and device labels are shown literally, even when they contain markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(videoFont(pixels, weight));
    // HexArgb keeps the transparency: white with alpha 180 becomes #b4ffffff, where the default
    // format would drop the alpha.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name(QColor::HexArgb)));
    return label;
}

} // namespace tervanis
