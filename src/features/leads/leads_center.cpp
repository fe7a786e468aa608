/*
 * Builds the pane that lists pipelines as tappable tiles above a summary of the active one's
 * deals. A tap only writes selectedPipelineProvider; refresh() watches it along with the pipeline
 * list, works out the active id and rebuilds the page when ids, names or the active one differ
 * from the last build. The deals are watched separately and only change the summary, so new deal
 * values leave the tiles alone. Building a page repoints the summary members, so it has to come
 * before the summary is filled.
 */
#include "features/leads/leads_center.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/repositories/api_pipeline_repository.h"
#include "shared/plain_label.h"
#include "shared/progress_ring.h"
#include "shared/state_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tervanis {

namespace {

QLabel *leadsGlyph(char16_t glyph, int size, const QColor &colour, QWidget *parent)
{
    auto *icon = new QLabel(AppIcons::glyph(glyph), parent);
    icon->setFont(AppIcons::font(size));
    icon->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(colour.name()));
    return icon;
}

// One pipeline entry; a tap selects it.
class PipelineTile : public QFrame
{
public:
    PipelineTile(const Pipeline &pipeline, bool active, std::function<void()> onTap, QWidget *parent)
        : QFrame(parent), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("pipeline-") + pipeline.id);
        setProperty("active", active);
        setCursor(Qt::PointingHandCursor);
        // The selector goes by object name, so the name has to be set first. Without it the border
        // would also reach the labels inside, as a QLabel is a QFrame.
        setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
                          .arg(objectName(), (active ? AppColors::brandSoft() : AppColors::surface()).name(),
                              (active ? AppColors::brand() : AppColors::border()).name()));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 9, 12, 9);
        row->setSpacing(8);
        row->addWidget(leadsGlyph(AppIcons::filterAlt, 16, active ? AppColors::brand() : AppColors::textFaint(), this));
        auto *name = plainLabel({}, this);
        name->setText(pipeline.name);
        // Ignored gives the name just the space that is left, so a long name cannot widen the
        // tile.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        name->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;")
                                .arg((active ? AppColors::brandDeep() : AppColors::text()).name()));
        if (active) {
            QFont font = name->font();
            font.setWeight(QFont::DemiBold);
            name->setFont(font);
        }
        row->addWidget(name, 1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt delivers the release to the widget that was pressed even if the pointer has left it,
        // so the rect() test lets the user cancel by letting go outside the tile.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
            m_onTap();
        }
    }

private:
    std::function<void()> m_onTap;
};

// The caller keeps the pointer to the value label to fill it later; adding the label to this
// layout moves it under the new box, which then owns it.
QWidget *leadsMetric(QLabel *value, const QString &caption, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QFont font = AppTheme::titleLarge().font();
    font.setBold(true);
    value->setFont(font);
    value->setAlignment(Qt::AlignCenter);
    value->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(AppColors::brand().name()));
    auto *label = new QLabel(caption, box);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(AppTheme::bodySmall().font());
    label->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(AppColors::textMuted().name()));
    column->addWidget(value);
    column->addWidget(label);
    return box;
}

} // namespace

QString leadsMoney(double amount)
{
    // Truncating before the sign is taken keeps small negatives from showing a minus: -0.5 becomes
    // -0.0, which is not below zero, and the result is "$0".
    const double whole = std::trunc(amount);
    const bool negative = whole < 0;
    QString digits = QString::number(std::abs(whole), 'f', 0);
    // Commas go in from the right so that the positions still to come stay valid. For 1234567 the
    // seven digits give i = 4, then 1: "1234,567", then "1,234,567". With three digits i starts at
    // 0 and nothing is inserted.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) {
        digits.insert(i, u',');
    }
    return (negative ? QStringLiteral("-$") : QStringLiteral("$")) + digits;
}

std::optional<QString> activePipelineId(const std::optional<QString> &selected, const QList<Pipeline> &pipelines)
{
    // A selected id that has gone from the list is passed over, not cleared: the provider keeps
    // it, and it counts again if that pipeline comes back.
    if (selected) {
        for (const Pipeline &pipeline : pipelines) {
            if (pipeline.id == *selected) {
                return pipeline.id;
            }
        }
    }
    if (!pipelines.isEmpty()) {
        return pipelines.first().id;
    }
    return std::nullopt;
}

LeadsCenter::LeadsCenter(QWidget *parent) : QWidget(parent), kit::Consumer(this), m_refresh(new QToolButton())
{
    setObjectName(QStringLiteral("leadsCenter"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QFrame(this);
    header->setProperty("tvRole", QStringLiteral("panelHeader"));
    header->setFixedHeight(44);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 0, 8, 0);
    headerRow->setSpacing(8);
    headerRow->addWidget(leadsGlyph(AppIcons::viewKanban, 18, AppColors::brand(), header));
    m_title = new QLabel(header);
    QFont titleFont = AppTheme::labelLarge().font();
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    headerRow->addWidget(m_title, 1);
    m_refresh->setParent(header);
    m_refresh->setObjectName(QStringLiteral("leadsRefresh"));
    m_refresh->setProperty("tvRole", QStringLiteral("iconButton"));
    m_refresh->setCursor(Qt::PointingHandCursor);
    headerRow->addWidget(m_refresh);
    column->addWidget(header);

    m_pages = new QStackedWidget(this);
    m_loading = new QWidget(m_pages);
    auto *loadingBox = new QVBoxLayout(m_loading);
    loadingBox->addWidget(new ProgressRing(18, m_loading), 0, Qt::AlignHCenter | Qt::AlignTop);
    m_empty = new EmptyDetail(AppIcons::viewKanban, QString(), QString(), m_pages);
    m_empty->setObjectName(QStringLiteral("leadsEmpty"));
    m_scroll = new QScrollArea(m_pages);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_pages->addWidget(m_loading);
    m_pages->addWidget(m_empty);
    m_pages->addWidget(m_scroll);
    column->addWidget(m_pages, 1);

    connect(m_refresh, &QToolButton::clicked, this, [this] {
        widgetRef().invalidate(pipelinesProvider);
        if (const std::optional<QString> selected = widgetRef().read(selectedPipelineProvider)) {
            widgetRef().invalidate(pipelineDealsProvider(*selected));
        }
    });
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, &LeadsCenter::retranslate);
    connect(AppColors::notifier(), &AppColorsNotifier::modeChanged, this, &LeadsCenter::retranslate);
    // Gives the texts and the refresh icon their first values. startWatching() comes last because
    // refresh() uses the pages made above.
    retranslate();
    startWatching();
}

LeadsCenter::~LeadsCenter() = default;

void LeadsCenter::retranslate()
{
    const auto &l10n = AppLocalizations::current();
    m_title->setText(l10n.leadsTitle());
    m_refresh->setToolTip(l10n.leadsRetry());
    m_refresh->setIcon(AppIcons::icon(AppIcons::refresh, AppColors::textMuted(), 18));
    m_empty->setTitle(l10n.leadsNoPipelines());
    // Tiles and metrics carry their colours and captions from creation, so they have to be built
    // again. A real key holds separators at least and cannot equal the empty string, so clearing
    // it forces the rebuild on the next refresh that has pipelines.
    m_shownKey.clear();
    widgetRef().scheduleRefresh();
}

QString LeadsCenter::summaryOpen() const
{
    return m_open ? m_open->text() : QString();
}

QString LeadsCenter::summaryTotal() const
{
    return m_total ? m_total->text() : QString();
}

void LeadsCenter::refresh(kit::WidgetRef &ref)
{
    const auto pipelines = ref.watch(pipelinesProvider);
    const std::optional<QString> selected = ref.watch(selectedPipelineProvider);
    // The spinner shows only while there is neither a value nor an error; a reload that still
    // holds a list stays on the list.
    if (!pipelines.hasValue() && !pipelines.hasError()) {
        m_pages->setCurrentWidget(m_loading);
        return;
    }
    // The error test comes first so that value() is read only when there is no error. A failed
    // load and an empty list share this page.
    if (pipelines.hasError() || pipelines.value().isEmpty()) {
        m_pages->setCurrentWidget(m_empty);
        return;
    }
    m_pages->setCurrentWidget(m_scroll);
    const QList<Pipeline> &list = pipelines.value();
    const std::optional<QString> active = activePipelineId(selected, list);
    // The key holds what the tiles show, in list order. The 0x1f separator keeps neighbouring
    // parts apart: "ab", "c" and "a", "bc" would otherwise join to the same text.
    QStringList keyParts {active.value_or(QString())};
    for (const Pipeline &pipeline : list) {
        keyParts << pipeline.id << pipeline.name;
    }
    const QString key = keyParts.join(QChar(0x1f));
    if (key != m_shownKey) {
        m_shownKey = key;
        auto *page = new QWidget();
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(6);
        for (const Pipeline &pipeline : list) {
            const QString id = pipeline.id;
            column->addWidget(new PipelineTile(pipeline, active == id,
                [this, id] { widgetRef().set(selectedPipelineProvider, std::optional<QString>(id)); }, page));
        }
        column->addSpacing(10);
        auto *box = new QFrame(page);
        box->setObjectName(QStringLiteral("pipelineSummary"));
        box->setProperty("tvRole", QStringLiteral("card"));
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(12, 12, 12, 12);
        m_summary = new QStackedWidget(box);
        auto *loading = new QWidget(m_summary);
        auto *loadingBox = new QVBoxLayout(loading);
        loadingBox->addWidget(new ProgressRing(16, loading), 0, Qt::AlignCenter);
        auto *failed = new QLabel(QStringLiteral("—"), m_summary);
        failed->setObjectName(QStringLiteral("summaryFailed"));
        failed->setAlignment(Qt::AlignCenter);
        auto *metrics = new QWidget(m_summary);
        auto *metricsRow = new QHBoxLayout(metrics);
        metricsRow->setContentsMargins(0, 0, 0, 0);
        m_open = new QLabel(metrics);
        m_open->setObjectName(QStringLiteral("summaryOpen"));
        m_total = new QLabel(metrics);
        m_total->setObjectName(QStringLiteral("summaryTotal"));
        metricsRow->addWidget(leadsMetric(m_open, AppLocalizations::current().leadsOpen(), metrics), 1);
        auto *split = new QFrame(metrics);
        split->setFixedWidth(1);
        split->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(AppColors::border().name()));
        metricsRow->addWidget(split);
        metricsRow->addWidget(leadsMetric(m_total, AppLocalizations::current().leadsTotal(), metrics), 1);
        // The order of adding sets the indexes used below: 0 loading, 1 failed, 2 metrics.
        m_summary->addWidget(loading);
        m_summary->addWidget(failed);
        m_summary->addWidget(metrics);
        boxLayout->addWidget(m_summary);
        column->addWidget(box);
        column->addStretch(1);
        // The scroll area takes ownership of the page and deletes the one before it, old summary
        // widgets included. The members already point at the new ones by now.
        m_scroll->setWidget(page);
    }
    if (!active) {
        return;
    }
    const auto deals = ref.watch(pipelineDealsProvider(*active));
    // Unlike the pipeline list, a reload of the deals shows the spinner even when an older value
    // is at hand, so old figures do not pass for current ones.
    if (deals.hasError()) {
        m_summary->setCurrentIndex(1);
    } else if (!deals.hasValue() || deals.isLoading()) {
        m_summary->setCurrentIndex(0);
    } else {
        // Cents are dropped once, from the sum: deals of 1200.75 and 300.50 add up to 1501.25 and
        // show as 2 and "$1,501", where dropping them per deal would give "$1,500".
        double sum = 0;
        for (const KanbanDeal &deal : deals.value()) {
            sum += deal.value;
        }
        m_open->setText(QString::number(deals.value().size()));
        m_total->setText(leadsMoney(sum));
        m_summary->setCurrentIndex(2);
    }
}

} // namespace tervanis
