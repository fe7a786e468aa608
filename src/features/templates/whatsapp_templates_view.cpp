/*
 * Lists WhatsApp templates in one pane and, in the other, lets the user fill in the chosen one and
 * send it. The panes do not call each other: a click in WhatsappTemplatesCenter writes
 * selectedTemplateIdProvider, and both panes watch it together with whatsappTemplatesProvider.
 * WhatsappTemplatesDetail builds a TemplateComposer for the selected id, whose fields feed a
 * TemplatePreviewBubble as they are edited. The composer's send() checks the input, awaits the
 * repository and reports the outcome in a snack bar. Deleting the composer is how a pane change or
 * reload abandons that outcome.
 */
#include "features/templates/whatsapp_templates_view.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/repositories/api_whatsapp_template_repository.h"
#include "kit/async/fire_and_forget.h"
#include "shared/async_view.h"
#include "shared/detail_widgets.h"
#include "shared/plain_label.h"
#include "shared/progress_ring.h"
#include "shared/snack_bar.h"
#include "shared/state_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int kTplBadgePx = 28;
constexpr int kTplIconPx = 16;

// Keeps the family and other traits of base and replaces its size and weight, so rows follow the
// view's font.
QFont tplFont(const QFont &base, int pixels, QFont::Weight weight)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// The label has no parent yet; the layout it is added to provides one.
QLabel *tplGlyph(char16_t glyph, const QColor &colour, int pixels)
{
    auto *label = new QLabel(AppIcons::glyph(glyph));
    label->setFont(AppIcons::font(pixels));
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(colour.name()));
    return label;
}

// A small pill with an icon and a text: category, language or status of the template.
QWidget *tplChip(char16_t glyph, const QString &text)
{
    auto *chip = new QFrame;
    chip->setObjectName(QStringLiteral("tplChip"));
    // The selector names the chip itself, so its background and radius do not spread to the labels
    // inside.
    chip->setStyleSheet(QStringLiteral("#tplChip { background: %1; border-radius: 11px; }")
                            .arg(AppColors::surfaceSunken().name()));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 3, 10, 3);
    row->setSpacing(4);
    row->addWidget(tplGlyph(glyph, AppColors::textMuted(), 13));
    auto *label = plainLabel(text);
    label->setStyleSheet(QStringLiteral("QLabel { font-size: 11.5px; background: transparent; }"));
    row->addWidget(label);
    return chip;
}

QLabel *tplEyebrow(const QString &caption)
{
    return new Eyebrow(caption);
}

} // namespace

// Joins just the parts that exist: language "de" with two variables gives "de  ·  2 variables",
// and a template with neither gives an empty string, on which the row delegate drops its second
// line.
QString whatsappTemplateSubtitle(const WhatsappTemplate &item)
{
    QStringList parts;
    if (!item.language.isEmpty()) {
        parts << item.language;
    }
    if (item.variableCount() > 0) {
        parts << QStringLiteral("%1 variables").arg(item.variableCount());
    }
    return parts.join(QStringLiteral("  ·  "));
}

WhatsappTemplateListModel::WhatsappTemplateListModel(QObject *parent) : SelectableListModel(SelectedRole, parent) { }

void WhatsappTemplateListModel::setTemplates(const QList<WhatsappTemplate> &templates)
{
    resetRows([&] { m_templates = templates; });
}

QVariant WhatsappTemplateListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index or a row past the end gives an empty QVariant, so the access below stays in
    // range.
    if (!index.isValid() || index.row() >= m_templates.size()) {
        return {};
    }
    const WhatsappTemplate &item = m_templates.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case NameRole:
        return item.name;
    case SubtitleRole:
        return whatsappTemplateSubtitle(item);
    case CategoryRole:
        return item.category;
    // Selection is judged by the template's id and not by its row, so the mark stays with its
    // template when a new list puts it elsewhere.
    case SelectedRole:
        return isSelectedId(item.id);
    case IdRole:
        return item.id;
    default:
        return {};
    }
}

// Paints from the outside in: background, badge on the left, pill or chevron on the right, and
// last the texts in the width that remains. Everything is centred on the row's middle, and all
// content comes from the model's roles.
void WhatsappTemplateRowDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    // Read from the model's role, because the list view's own selection is switched off and
    // option.state would not carry it. A selected row shows no hover background.
    const bool selected = index.data(WhatsappTemplateListModel::SelectedRole).toBool();
    if (selected) {
        painter->fillRect(rect, AppColors::brandSoft());
        painter->fillRect(QRect(rect.left(), rect.top(), SectionRow::barWidth, rect.height()), AppColors::brand());
    } else if (option.state & QStyle::State_MouseOver) {
        painter->fillRect(rect, AppColors::surfaceSunken());
    }
    const QRectF badge(rect.left() + 14, rect.center().y() - kTplBadgePx / 2.0, kTplBadgePx, kTplBadgePx);
    painter->setPen(Qt::NoPen);
    painter->setBrush(AppColors::brandSoft());
    painter->drawEllipse(badge);
    painter->setFont(AppIcons::font(kTplIconPx));
    painter->setPen(AppColors::brand());
    painter->drawText(badge, Qt::AlignCenter, AppIcons::glyph(AppIcons::description));

    // Trailing: the category pill, or a chevron without one.
    const QString category = index.data(WhatsappTemplateListModel::CategoryRole).toString();
    const QFont chipFont = tplFont(option.font, 10, QFont::DemiBold);
    const QFontMetrics chipMetrics(chipFont);
    // The pill is as wide as its text plus 14, up to 110. A text of 60 gives a pill of 74; one of
    // 130 gives 110 and is elided to 100 below. The chevron takes a fixed 18.
    const int trailingWidth = category.isEmpty() ? 18 : qMin(110, chipMetrics.horizontalAdvance(category) + 14);
    const QRectF trailing(rect.right() - 12 - trailingWidth, rect.center().y() - 9, trailingWidth, 18);
    if (category.isEmpty()) {
        painter->setFont(AppIcons::font(18));
        painter->setPen(AppColors::textFaint());
        painter->drawText(trailing, Qt::AlignCenter, AppIcons::glyph(AppIcons::chevronRight));
    } else {
        QPainterPath pill;
        pill.addRoundedRect(trailing, 9, 9);
        painter->fillPath(pill, AppColors::surfaceSunken());
        painter->setFont(chipFont);
        painter->setPen(AppColors::textMuted());
        painter->drawText(trailing, Qt::AlignCenter, chipMetrics.elidedText(category, Qt::ElideRight, trailingWidth - 10));
    }

    const int textLeft = int(badge.right()) + 10;
    // What is left between the badge and the trailing part, with gaps of 10 and 8. In a row 320
    // wide starting at 0 the badge ends at 42 and the text starts at 52; a chevron starts at 319 -
    // 12 - 18 = 289, which leaves 229.
    const int textWidth = int(trailing.left()) - 8 - textLeft;
    const QFont nameFont = tplFont(option.font, 13, QFont::DemiBold);
    const QFont subFont = tplFont(option.font, 11, QFont::Normal);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics subMetrics(subFont);
    const QString subtitle = index.data(WhatsappTemplateListModel::SubtitleRole).toString();
    // Without a subtitle the block is the name alone, so the name is centred in the row instead of
    // sitting in its upper half.
    const int blockHeight = nameMetrics.height() + (subtitle.isEmpty() ? 0 : subMetrics.height());
    int top = rect.center().y() - blockHeight / 2;
    painter->setFont(nameFont);
    painter->setPen(AppColors::text());
    painter->drawText(QRect(textLeft, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        nameMetrics.elidedText(index.data(WhatsappTemplateListModel::NameRole).toString(), Qt::ElideRight, textWidth));
    if (!subtitle.isEmpty()) {
        top += nameMetrics.height();
        painter->setFont(subFont);
        painter->setPen(AppColors::textMuted());
        painter->drawText(QRect(textLeft, top, textWidth, subMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            subMetrics.elidedText(subtitle, Qt::ElideRight, textWidth));
    }
    painter->restore();
}

QSize WhatsappTemplateRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The height must not depend on the index: the list is set to uniform item sizes and may
    // measure one row for them all.
    return QSize(option.rect.width(), rowHeight);
}

// Builds the header above an async view whose content switches between the list and the empty
// note. Texts that refresh() sets, such as the empty note's title, start out blank here.
WhatsappTemplatesCenter::WhatsappTemplatesCenter(QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_refresh(new QToolButton)
    , m_async(new AsyncView(nullptr, this))
    , m_pages(new QStackedWidget)
    , m_empty(new ListEmpty(AppIcons::description, QString()))
    , m_list(new QListView)
    , m_model(new WhatsappTemplateListModel(this))
{
    const AppLocalizations l10n = AppLocalizations::current();
    setObjectName(QStringLiteral("whatsappTemplatesCenter"));
    m_refresh->setObjectName(QStringLiteral("refreshTemplates"));
    m_refresh->setAutoRaise(true);
    m_refresh->setIcon(AppIcons::icon(AppIcons::refresh, AppColors::textMuted(), 20));
    setControlText(m_refresh, l10n.tplRetry());
    // The detail pane watches the same provider, so reloading here also makes it drop its
    // composer, along with whatever was typed there.
    connect(m_refresh, &QToolButton::clicked, this, [this] { widgetRef().invalidate(whatsappTemplatesProvider); });
    m_header = new PanelHeader(l10n.tplTitle(), m_refresh, this);

    m_list->setObjectName(QStringLiteral("templateList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new WhatsappTemplateRowDelegate(m_list));
    m_list->setUniformItemSizes(true);
    // The view keeps no selection of its own. The chosen id lives in selectedTemplateIdProvider
    // and reaches the rows through the model's SelectedRole, which leaves one place to say what is
    // selected.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { selectRow(index.row()); });
    m_pages->addWidget(m_list);
    m_pages->addWidget(m_empty);
    m_async->setContent(m_pages);
    m_async->setKeepData(false);
    m_async->setRetry([this] { widgetRef().invalidate(whatsappTemplatesProvider); });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_async, 1);
    // The header and the tooltip are updated on the spot. The empty note takes its title in
    // refresh(), so a refresh is scheduled for it.
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] {
        const AppLocalizations texts = AppLocalizations::current();
        m_header->setTitle(texts.tplTitle());
        m_refresh->setToolTip(texts.tplRetry());
        widgetRef().scheduleRefresh();
    });
    // Comes last because refresh() uses the model, the pages and the async view set up above.
    startWatching();
}

// Writes the id to the provider and does not touch the model: refresh() marks the row once the
// provider has changed, so a selection made elsewhere takes the same path. A row out of range,
// such as -1 from an invalid index, is ignored.
void WhatsappTemplatesCenter::selectRow(int row)
{
    if (row >= 0 && row < m_model->rowCount()) {
        widgetRef().set(selectedTemplateIdProvider, std::optional<QString>(m_model->templateAt(row).id));
    }
}

// Handles loading first, then an error, then data; value() is read only once the first two are
// ruled out.
void WhatsappTemplatesCenter::refresh(kit::WidgetRef &ref)
{
    // Both providers are watched before the first early return, so a pass that ends in loading or
    // error still depends on the selection too.
    m_model->setSelectedId(ref.watch(selectedTemplateIdProvider));
    const auto templates = ref.watch(whatsappTemplatesProvider);
    if (templates.isLoading()) {
        m_async->setStatus(AsyncStatus::loadingState());
        return;
    }
    if (templates.hasError()) {
        m_async->setStatus(AsyncStatus::error(failureKindOf(templates.error())));
        return;
    }
    m_model->setTemplates(templates.value());
    m_empty->setTitle(AppLocalizations::current().tplNoneApproved());
    // The cast gives both branches of the conditional a common type, as the two widget classes do
    // not convert to each other.
    m_pages->setCurrentWidget(templates.value().isEmpty() ? static_cast<QWidget *>(m_empty) : m_list);
    m_async->setStatus(AsyncStatus::data());
}

// Lays out header, body, footer and buttons from top to bottom. Footer and buttons are created
// once, and only if the template has them, because they do not depend on the typed values; header
// and body are permanent labels that setValues rewrites.
TemplatePreviewBubble::TemplatePreviewBubble(const WhatsappTemplate &item, QWidget *parent)
    : QWidget(parent), m_template(item), m_header(new QLabel), m_body(new QLabel)
{
    setObjectName(QStringLiteral("previewBubble"));
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("bubble"));
    frame->setStyleSheet(QStringLiteral("#bubble { border: 1px solid %1; border-radius: 12px; background: %2; }")
                             .arg(AppColors::border().name(), AppColors::surface().name()));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    for (QLabel *label : {m_header, m_body}) {
        // Template text and typed values are shown literally. Left to detect the format itself,
        // QLabel could take a value such as "<b>x</b>" for rich text and hide the tags.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(label);
    }
    m_header->setObjectName(QStringLiteral("previewHeader"));
    m_header->setStyleSheet(QStringLiteral("QLabel { font-weight: 700; background: transparent; }"));
    m_body->setObjectName(QStringLiteral("previewBody"));
    m_body->setStyleSheet(QStringLiteral("QLabel { font-size: 13.5px; background: transparent; }"));
    if (!item.footerText.isEmpty()) {
        auto *footer = plainLabel(item.footerText);
        footer->setObjectName(QStringLiteral("previewFooter"));
        footer->setWordWrap(true);
        footer->setStyleSheet(QStringLiteral("QLabel { font-size: 11.5px; color: %1; background: transparent; }")
                                  .arg(AppColors::textMuted().name()));
        column->addWidget(footer);
    }
    if (!item.buttons.isEmpty()) {
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(6);
        for (const QString &text : item.buttons) {
            auto *pill = plainLabel(text);
            pill->setObjectName(QStringLiteral("previewButton"));
            // A single arg() fills both places marked %1, so text and border share the brand
            // colour.
            pill->setStyleSheet(QStringLiteral("QLabel { color: %1; border: 1px solid %1; border-radius: 11px; "
                                               "padding: 2px 10px; font-size: 11.5px; background: transparent; }")
                                    .arg(AppColors::brand().name()));
            buttons->addWidget(pill);
        }
        buttons->addStretch(1);
        column->addLayout(buttons);
    }
    // Fills the labels for the first time. The composer calls setValues only when a field changes,
    // so without this the preview would stay blank until the first keystroke.
    setValues({}, {});
}

void TemplatePreviewBubble::setValues(const TemplateValues &header, const TemplateValues &body)
{
    const QString headerText = m_template.renderHeader(header);
    const QString bodyText = m_template.renderBody(body);
    m_header->setText(headerText);
    // An empty label is hidden so that the layout does not keep a line and its spacing for it.
    m_header->setVisible(!headerText.isEmpty());
    m_body->setText(bodyText);
    m_body->setVisible(!bodyText.isEmpty());
}

// Builds the form inside a scroll area: title, chips, preview, variable fields, recipient and send
// button. A composer serves one template for its whole life; the detail pane creates another when
// the selected id changes, so nothing here needs resetting for a new template.
TemplateComposer::TemplateComposer(const WhatsappTemplate &item, QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_template(item)
    , m_headerVars(item.headerVars())
    , m_bodyVars(item.bodyVars())
    , m_preview(new TemplatePreviewBubble(item))
    , m_phone(new QLineEdit)
    , m_ring(new ProgressRing(15))
{
    const AppLocalizations l10n = AppLocalizations::current();
    setObjectName(QStringLiteral("templateComposer"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(10);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto *badge = tplGlyph(AppIcons::description, AppColors::brand(), 20);
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 20px; }")
                             .arg(AppColors::brand().name(), AppColors::brandSoft().name()));
    titleRow->addWidget(badge, 0, Qt::AlignTop);
    auto *name = plainLabel(item.name);
    name->setObjectName(QStringLiteral("templateName"));
    name->setWordWrap(true);
    name->setMaximumHeight(2 * name->fontMetrics().lineSpacing() + 12);
    name->setStyleSheet(QStringLiteral("QLabel { font-size: 18px; font-weight: 700; }"));
    titleRow->addWidget(name, 1);
    column->addLayout(titleRow);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    if (!item.category.isEmpty()) {
        chips->addWidget(tplChip(AppIcons::category, item.category));
    }
    if (!item.language.isEmpty()) {
        chips->addWidget(tplChip(AppIcons::translate, item.language));
    }
    // Added without a check for empty text, unlike category and language, so this row has at least
    // one chip.
    chips->addWidget(tplChip(AppIcons::verifiedUser, item.status));
    chips->addStretch(1);
    column->addLayout(chips);

    column->addWidget(tplEyebrow(l10n.tplPreview()));
    column->addWidget(m_preview);

    // One field per distinct placeholder, header first, each in ascending order.
    if (item.variableCount() > 0) {
        m_variables = new QWidget;
        m_variables->setObjectName(QStringLiteral("variables"));
        auto *fields = new QVBoxLayout(m_variables);
        fields->setContentsMargins(0, 0, 0, 0);
        fields->setSpacing(6);
        fields->addWidget(tplEyebrow(l10n.tplVariables()));
        // Appends each field in the order of the placeholder numbers, so the field at index i
        // belongs to the number at index i. updatePreview() and send() rely on that. With body
        // numbers 1 and 3, the fields at 0 and 1 hold the values for 1 and 3.
        const auto addField = [&](const QString &label, QList<QLineEdit *> &into) {
            auto *caption = new QLabel(label);
            caption->setProperty("tvRole", QStringLiteral("muted"));
            caption->setStyleSheet(QStringLiteral("QLabel { font-size: 11.5px; }"));
            fields->addWidget(caption);
            auto *field = new QLineEdit;
            field->setPlaceholderText(label);
            field->setAccessibleName(label);
            field->setClearButtonEnabled(false);
            // Captures only this: the references held by addField end with the constructor, while
            // this connection lasts as long as the field.
            connect(field, &QLineEdit::textChanged, this, [this] { updatePreview(); });
            fields->addWidget(field);
            into.append(field);
        };
        for (const qint64 number : std::as_const(m_headerVars)) {
            addField(l10n.tplHeaderVariable(number), m_headerFields);
        }
        for (const qint64 number : std::as_const(m_bodyVars)) {
            addField(l10n.tplBodyVariable(number), m_bodyFields);
        }
        column->addWidget(m_variables);
    }

    column->addWidget(tplEyebrow(l10n.tplRecipient()));
    m_phone->setObjectName(QStringLiteral("recipient"));
    m_phone->setPlaceholderText(l10n.tplRecipientHint());
    m_phone->setAccessibleName(l10n.tplRecipient());
    // A hint for on-screen keyboards; it does not limit what the field accepts from other input.
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_phone->addAction(AppIcons::icon(AppIcons::phone, AppColors::textMuted(), kTplIconPx), QLineEdit::LeadingPosition);
    column->addWidget(m_phone);
    auto *note = new QLabel(l10n.tplNote());
    note->setWordWrap(true);
    note->setProperty("tvRole", QStringLiteral("muted"));
    note->setStyleSheet(QStringLiteral("QLabel { font-size: 11.5px; }"));
    column->addWidget(note);

    m_send = new MiniButton(l10n.tplSend(), AppIcons::send, BtnKind::primary);
    m_send->setObjectName(QStringLiteral("sendTemplate"));
    // The layout puts the ring inside the button, at its left edge, where it takes the place of
    // the send icon while a message is on its way.
    auto *sendLayout = new QHBoxLayout(m_send);
    sendLayout->setContentsMargins(8, 0, 0, 0);
    m_ring->setColour(Qt::white);
    m_ring->hide();
    sendLayout->addWidget(m_ring, 0, Qt::AlignVCenter);
    sendLayout->addStretch(1);
    // send() is a coroutine and a click handler cannot await it, so the task is handed to
    // fireAndForget.
    connect(m_send, &QPushButton::clicked, this, [this] { kit::fireAndForget(send()); });
    column->addWidget(m_send, 0, Qt::AlignLeft);
    column->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setWidget(content);
    // The content follows the width of the scroll area, so long texts wrap instead of running out
    // to the side, where there is no scroll bar to reach them.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    // Started after the whole form exists, as in the panes.
    startWatching();
}

void TemplateComposer::updatePreview()
{
    // Untrimmed, as typed: the preview shows exactly what the fields hold.
    TemplateValues header;
    TemplateValues body;
    // The placeholder number is the key and the index only links it to its field: for numbers 1
    // and 3 the map gets the keys 1 and 3, not 0 and 1. Header and body have maps of their own, so
    // both may use number 1.
    for (qsizetype i = 0; i < m_headerVars.size(); ++i) {
        header.insert(m_headerVars.at(i), m_headerFields.at(i)->text());
    }
    for (qsizetype i = 0; i < m_bodyVars.size(); ++i) {
        body.insert(m_bodyVars.at(i), m_bodyFields.at(i)->text());
    }
    m_preview->setValues(header, body);
}

// Keeps the flag, the button and the ring in step. The icon is removed while the ring is visible,
// so the two do not appear side by side; passing false restores the idle look.
void TemplateComposer::setSending(bool sending)
{
    m_sending = sending;
    m_send->setEnabled(!sending);
    m_send->setIcon(sending ? QIcon() : AppIcons::icon(AppIcons::send, Qt::white, 14));
    m_ring->setVisible(sending);
}

// Checks recipient, account and variables in that order and stops at the first that is missing,
// with a message. Nothing is changed until all have passed, so after a refusal the form can be
// corrected and sent again.
QCoro::Task<> TemplateComposer::send()
{
    // A call during a running send returns at once, so one composer has at most one message on its
    // way.
    if (m_sending) {
        co_return;
    }
    // Texts and recipient are taken before the await. The closing message therefore names the
    // number that was submitted, even if the field has been edited in the meantime.
    const AppLocalizations l10n = AppLocalizations::current();
    const QString recipient = m_phone->text().trimmed();
    if (recipient.isEmpty()) {
        SnackBar::show(window(), l10n.tplNeedRecipient());
        co_return;
    }
    if (m_template.accountId.isEmpty()) {
        SnackBar::show(window(), l10n.tplNoAccount());
        co_return;
    }
    QStringList headerValues;
    QStringList bodyValues;
    for (const QLineEdit *field : std::as_const(m_headerFields)) {
        // Values are trimmed here, unlike in the preview, so a field holding only spaces counts as
        // empty in the check below.
        headerValues << field->text().trimmed();
    }
    for (const QLineEdit *field : std::as_const(m_bodyFields)) {
        bodyValues << field->text().trimmed();
    }
    // A null QString equals an empty one, so this finds any blank value. A template without
    // variables has two empty lists, which contain nothing, and passes.
    if (headerValues.contains(QString()) || bodyValues.contains(QString())) {
        SnackBar::show(window(), l10n.tplFillVariables());
        co_return;
    }
    // The detail pane may delete this composer while the send is suspended. The pointer lives in
    // the coroutine and turns null then, which is the one thing that can be checked afterwards
    // without touching a member.
    QPointer<TemplateComposer> self(this);
    const auto repository = widgetRef().read(whatsappTemplateRepositoryProvider);
    // Set after the last check and before the await: a refused send leaves the button enabled, and
    // a second click while waiting finds it disabled.
    setSending(true);
    bool sent = false;
    try {
        // Body values go before header values. Both are string lists, and the remaining arguments
        // are all strings, so a swapped pair would still compile.
        co_await repository->sendTemplate(
            m_template.accountId, bodyValues, headerValues, m_template.language, m_template.name, recipient);
        sent = true;
    } catch (...) {
        // Whatever is thrown becomes a plain failure, so control gets past the handler to the
        // check of self and, if the composer still exists, to setSending(false).
        sent = false;
    }
    // Another template chosen (or the section left) meanwhile: its outcome is not shown.
    if (!self) {
        co_return;
    }
    if (sent) {
        SnackBar::show(window(), l10n.tplSentTo(recipient));
        // Only the recipient is cleared; the variable values stay for sending the same text to
        // someone else. After a failure the recipient stays as well, ready for another try.
        m_phone->clear();
    } else {
        SnackBar::show(window(), l10n.tplSendFailed());
    }
    // Reached on success and failure alike; otherwise the button would stay disabled for the rest
    // of the composer's life.
    setSending(false);
}

// Sets up two pages, the empty note and a host for the composer. The composer itself is made in
// refresh(), once a template is known, and the host's layout is there to receive it.
WhatsappTemplatesDetail::WhatsappTemplatesDetail(QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_async(new AsyncView(nullptr, this))
    , m_pages(new QStackedWidget)
    , m_empty(new EmptyDetail(AppIcons::description, QString(), QString()))
    , m_composerHost(new QWidget)
{
    setObjectName(QStringLiteral("whatsappTemplatesDetail"));
    auto *hostLayout = new QVBoxLayout(m_composerHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    m_pages->addWidget(m_empty);
    m_pages->addWidget(m_composerHost);
    m_async->setContent(m_pages);
    m_async->setKeepData(false);
    m_async->setRetry([this] { widgetRef().invalidate(whatsappTemplatesProvider); });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_async);
    // The empty note takes its texts in refresh(), so a change of language needs no more than
    // scheduling one.
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] { widgetRef().scheduleRefresh(); });
    startWatching();
}

// Brings the page in line with the selection and the loaded templates. The composer exists only
// while a selected template is found in the loaded list; each other outcome goes through
// dropComposer first.
void WhatsappTemplatesDetail::refresh(kit::WidgetRef &ref)
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_empty->setTitle(l10n.tplPick());
    m_empty->setSubtitle(l10n.tplPickText());
    const std::optional<QString> selectedId = ref.watch(selectedTemplateIdProvider);
    const auto templates = ref.watch(whatsappTemplatesProvider);
    // Deletes at once and not through deleteLater, so a send still waiting finds its pointer null.
    // The widget leaves the host's layout as it is destroyed. Clearing the member keeps the test
    // for a composer below valid, and deleting null does nothing, so calling this twice does no
    // harm.
    const auto dropComposer = [this] {
        delete m_composer;
        m_composer = nullptr;
    };
    if (templates.isLoading()) {
        // A reload starts the composer over: its fields come back empty.
        dropComposer();
        m_async->setStatus(AsyncStatus::loadingState());
        return;
    }
    if (templates.hasError()) {
        dropComposer();
        m_async->setStatus(AsyncStatus::error(failureKindOf(templates.error())));
        return;
    }
    // Stays null when nothing is selected and also when the selected id is not in the list, for
    // instance after a reload without that template. Both lead to the empty note.
    const WhatsappTemplate *shown = nullptr;
    if (selectedId) {
        for (const WhatsappTemplate &item : templates.value()) {
            if (item.id == *selectedId) {
                shown = &item;
                break;
            }
        }
    }
    if (!shown) {
        dropComposer();
        m_pages->setCurrentWidget(m_empty);
    } else {
        // A refresh for the template already shown keeps the composer and with it the typed
        // values. Going from id "a" to "b" replaces it; a refresh that finds "a" again, as after a
        // change of language, does not.
        if (!m_composer || m_composer->templateId() != shown->id) {
            dropComposer();
            m_composer = new TemplateComposer(*shown);
            // Adding it to the layout makes the host its parent, so it is also destroyed with the
            // pane if dropComposer does not come first.
            m_composerHost->layout()->addWidget(m_composer);
        }
        m_pages->setCurrentWidget(m_composerHost);
    }
    // Set last, when the right page is already in place. Having no selection counts as data too:
    // the empty note is one of the content pages and not a state of the async view.
    m_async->setStatus(AsyncStatus::data());
}

} // namespace tervanis
