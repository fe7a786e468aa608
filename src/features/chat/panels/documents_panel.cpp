/*
 * Lists the files stored for one customer as painted cards and lets the user add one or open one.
 * The panel loads nothing itself: it watches a provider keyed by the customer's identifier, and
 * refresh turns each state into a loading, failure, empty or list view. Reload and a finished
 * upload both invalidate that provider, and the new list comes back through refresh. Upload and
 * open are coroutines that can outlive the panel, so they take what they need from it before their
 * first wait and test a guarded pointer afterwards.
 */
#include "features/chat/panels/documents_panel.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/repositories/api_documents_repository.h"
#include "kit/async/fire_and_forget.h"
#include "shared/browser_opener.h"
#include "features/chat/chat_file_picker.h"
#include "features/chat/panels/side_panel_kit.h"
#include "shared/painted_list.h"
#include "shared/progress_ring.h"
#include "shared/snack_bar.h"

#include <QFileInfo>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int documentRowHeight = 62; // a 54 px card and the 8 px between cards
constexpr int documentTile = 34;

// The switch has no default label, so compilers that check enum switches can report a newly added
// kind. The return after it covers a value outside the enum.
char16_t documentGlyph(DocumentIcon icon)
{
    switch (icon) {
    case DocumentIcon::pdf:
        return AppIcons::pictureAsPdf;
    case DocumentIcon::image:
        return AppIcons::image;
    case DocumentIcon::spreadsheet:
        return AppIcons::tableChart;
    case DocumentIcon::textDocument:
        return AppIcons::description;
    case DocumentIcon::archive:
        return AppIcons::archive;
    case DocumentIcon::file:
        return AppIcons::insertDriveFile;
    }
    return AppIcons::insertDriveFile;
}

// Paints a row straight from the model's roles, with no widget per document. From left to right a
// card holds the kind tile, the name above the size, and the open icon.
class DocumentCardDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The view uses the same painter for the other rows, so pen, brush, font and render hints
        // are put back at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The lower 8 px of the row stay empty as the gap between cards. The half pixel inset puts
        // the 1 px border on whole pixels, which keeps it sharp under antialiasing.
        const QRectF card = QRectF(option.rect.adjusted(0, 0, 0, -8)).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool hovered = option.state & QStyle::State_MouseOver;
        p->setPen(QPen(hovered ? AppColors::brand() : AppColors::border(), 1));
        p->setBrush(AppColors::surface());
        p->drawRoundedRect(card, 10, 10);
        const QRect inner = card.toRect().adjusted(10, 0, -10, 0);
        const QRect tile(inner.left(), inner.center().y() - documentTile / 2, documentTile, documentTile);
        p->setPen(Qt::NoPen);
        p->setBrush(AppColors::brandSoft());
        p->drawRoundedRect(tile, 8, 8);
        p->setPen(AppColors::brand());
        p->setFont(AppIcons::font(18));
        p->drawText(tile, Qt::AlignCenter, AppIcons::glyph(char16_t(index.data(DocumentListModel::IconRole).toInt())));
        const int openArea = 24;
        p->setPen(AppColors::textMuted());
        p->setFont(AppIcons::font(16));
        p->drawText(QRect(inner.right() - openArea, inner.top(), openArea, inner.height()), Qt::AlignCenter,
            AppIcons::glyph(AppIcons::openInNew));
        // The width leaves room for the 24 px open icon, the 10 px offset from the tile and 4 px
        // before the icon, so a long name is cut before it reaches the icon.
        const QRect texts(tile.right() + 10, inner.top(), inner.right() - openArea - tile.right() - 14, inner.height());
        const QFont nameFont = themeFont(12.5, QFont::DemiBold);
        const QFont sizeFont = themeFont(11);
        const QString size = index.data(DocumentListModel::SizeRole).toString();
        const int nameHeight = QFontMetrics(nameFont).height();
        // The 2 px gap above the size line is counted in, so name and size are centred as one
        // block: 16 px for the name and 14 + 2 for the size start 16 px above the middle. Without
        // a size the name is centred alone.
        const int sizeHeight = size.isEmpty() ? 0 : QFontMetrics(sizeFont).height() + 2;
        const int top = texts.center().y() - (nameHeight + sizeHeight) / 2;
        p->setPen(AppColors::text());
        p->setFont(nameFont);
        p->drawText(QRect(texts.left(), top, texts.width(), nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(nameFont).elidedText(index.data().toString(), Qt::ElideRight, texts.width()));
        if (!size.isEmpty()) {
            p->setPen(AppColors::textFaint());
            p->setFont(sizeFont);
            p->drawText(QRect(texts.left(), top + nameHeight + 2, texts.width(), sizeHeight - 2),
                Qt::AlignLeft | Qt::AlignVCenter, size);
        }
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), documentRowHeight};
    }
};

} // namespace

// The list is flat: a valid parent is a row, and rows have no children.
int DocumentListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DocumentListModel::data(const QModelIndex &index, int role) const
{
    // Turns away an index that is invalid, out of range or from another model, so the at() below
    // stays within the rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const CustomerDocument &document = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return document.name;
    case SizeRole:
        // A size of zero or less gives an empty text, which the delegate takes as a sign to leave
        // out the size line.
        return document.fileSize > 0 ? document.sizeLabel() : QString();
    case IconRole:
        // The glyph travels as an int, and the delegate casts it back to char16_t before drawing.
        return int(documentGlyph(document.icon()));
    default:
        return {};
    }
}

// Replaces all rows in a full reset, so indexes a view held before this call are no longer valid.
void DocumentListModel::setDocuments(const QList<CustomerDocument> &documents)
{
    beginResetModel();
    m_rows = documents;
    endResetModel();
}

DocumentsPanel::DocumentsPanel(AgentConversation conversation, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_contactKey(conversation.customerIdentifier)
    , m_model(new DocumentListModel(this))
    , m_list(new QListView(this))
    , m_body(nullptr)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new SidePanelHeader(AppIcons::folder, l10n.convDocuments(), this);
    m_upload
        = header->addButton(AppIcons::fileUpload, l10n.pnlUploadDocument(), [this] { kit::fireAndForget(upload()); });
    m_uploadRing = new ProgressRing(16, m_upload);
    m_uploadRing->move(7, 7);
    m_uploadRing->hide();
    // Shared by the header's button and the body. It just invalidates the provider; the result
    // arrives through refresh.
    const auto reload = [this] { widgetRef().invalidate(customerDocumentsProvider(m_contactKey)); };
    m_refresh = header->addButton(AppIcons::refresh, l10n.retry(), reload);
    header->addButton(AppIcons::close, l10n.convClose(), std::move(onClose));
    column->addWidget(header);

    setUpPaintedList(m_list, m_model, new DocumentCardDelegate(m_list));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setCursor(Qt::PointingHandCursor);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        // Tests the row against the current list before reading from it, then passes the document
        // on by value.
        if (index.isValid() && index.row() < m_model->documents().size()) {
            kit::fireAndForget(open(m_model->documents().at(index.row())));
        }
    });
    auto *listHolder = new QWidget(this);
    auto *listMargins = new QVBoxLayout(listHolder);
    listMargins->setContentsMargins(12, 12, 12, 4);
    listMargins->addWidget(m_list);
    m_body = new SidePanelBody(AppIcons::folderOpen, listHolder, reload, this);
    column->addWidget(m_body, 1);
    // Sets the button's first icon and enabled state. Without a customer key the button stays
    // disabled.
    setUploading(false);
    // refresh uses m_body, which is null until the line that creates it above, so watching must
    // not start earlier.
    startWatching();
}

void DocumentsPanel::refresh(kit::WidgetRef &ref)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    const auto documents = ref.watch(customerDocumentsProvider(m_contactKey));
    // A first load shows the loading view. A refresh of a list already there falls to the next
    // test, which leaves the present view untouched until the result is in.
    if (documents.isLoading() && !documents.isRefreshing()) {
        m_body->showLoading();
        return;
    }
    if (documents.isLoading()) {
        return;
    }
    if (documents.hasError()) {
        m_body->showFailure(documents.error());
        return;
    }
    if (documents.value().isEmpty()) {
        m_body->showEmpty(l10n.pnlNoDocuments(), m_contactKey.isEmpty() ? l10n.pnlNoLinkedCustomer() : l10n.pnlUploadHint());
        // Drops the old rows as well, so the model does not go on offering documents that are no
        // longer in the list.
        m_model->setDocuments({});
        return;
    }
    m_model->setDocuments(documents.value());
    m_body->showContent();
}

// The one place that changes the flag, so button, icon and ring stay in step with it. The icon is
// removed while the ring turns in its place.
void DocumentsPanel::setUploading(bool uploading)
{
    m_uploading = uploading;
    m_upload->setEnabled(!m_contactKey.isEmpty() && !uploading);
    m_upload->setIcon(uploading ? QIcon() : AppIcons::icon(AppIcons::fileUpload, AppColors::textMuted(), 18));
    m_uploadRing->setVisible(uploading);
}

QCoro::Task<> DocumentsPanel::upload()
{
    if (m_contactKey.isEmpty() || m_uploading) {
        co_return;
    }
    QPointer<DocumentsPanel> self(this);
    const AppLocalizations l10n = AppLocalizations::current();
    // Key, container and repository are taken before the first wait, because the panel may be
    // deleted while the file picker is open.
    const QString key = m_contactKey;
    const kit::WeakContainer container(widgetRef().container());
    const auto repository = widgetRef().read(documentsRepositoryProvider);
    std::optional<PickedFile> file;
    try {
        auto picking = pickOneFile();
        file = co_await std::move(picking);
    } catch (...) {
        // A picker that fails is treated like one that was cancelled: no file and no message.
        file.reset();
    }
    // The flag is tested again because it is set only after picking. If two pickers were open at
    // once, the second file is dropped while the first is being sent.
    if (!self || !file || file->path.isEmpty() || m_uploading) {
        co_return;
    }
    setUploading(true);
    bool uploaded = false;
    try {
        auto sending = repository->upload(key, file->name, QFileInfo(file->path).size(), file->path);
        co_await std::move(sending);
        uploaded = true;
    } catch (...) {
    }
    // Runs even when the panel has been closed, through the weak container, so whatever else
    // watches this customer's documents sees the new file.
    if (auto *live = container.get(); uploaded && live) {
        live->invalidate(customerDocumentsProvider(key));
    }
    if (!self) {
        co_return;
    }
    SnackBar::show(window(), uploaded ? l10n.pnlDocumentUploaded() : l10n.pnlUploadFailed());
    setUploading(false);
}

// Fetches a signed link for the document and hands it to the browser opener. The document is a
// copy, since a refresh may replace the model's rows during the wait.
QCoro::Task<> DocumentsPanel::open(CustomerDocument document)
{
    QPointer<DocumentsPanel> self(this);
    const AppLocalizations l10n = AppLocalizations::current();
    const auto repository = widgetRef().read(documentsRepositoryProvider);
    const BrowserOpener opener = widgetRef().read(browserOpenerProvider);
    QString failure;
    try {
        auto signing = repository->signedUrl(document.filePath);
        const QString link = co_await std::move(signing);
        const QUrl url(link, QUrl::StrictMode);
        if (link.isEmpty()) {
            failure = l10n.pnlOpenFailed();
        } else if (!isWebUrl(url)) {
            // A file: or custom-scheme link would start a local program instead of showing the document.
            failure = l10n.pnlUnsafeLink();
        } else if (!opener || !opener(url)) {
            failure = l10n.pnlOpenFailed();
        }
    } catch (...) {
        failure = l10n.pnlOpenFailed();
    }
    // Success is silent. A failure is shown only while the panel exists, because window() is
    // called on it.
    if (self && !failure.isEmpty()) {
        SnackBar::show(window(), failure);
    }
}

} // namespace tervanis
