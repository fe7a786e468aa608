// The leads board at scale: 2,000 open deals in 10 stages, drawn and dragged.
//
//   bench_leads_board [frames]
//
// Prints the time to build the board from loaded lists, the time of one drag frame (a dragged card moving over
// the columns, each column highlighting as it is entered, with a full repaint), and the time from a drop to the
// repainted board with the card in its new column (the optimistic move, before the platform answers).

#include "core/env/app_env.h"
#include "core/network/api_client.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "data/repositories/api_pipeline_repository.h"
#include "domain/entities/session.h"
#include "features/leads/leads_board.h"
#include "kit/reactive/reactive.h"
#include "services/session/auth_controller.h"
#include "support/platform_standin.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QMimeData>
#include <QTextStream>

#include <algorithm>

using namespace tervanis;

namespace {

// Deals are dealt out by d % stageCount, so 2,000 deals in 10 stages put 200 cards in each column.
// The drop loop relies on the same rule to work out where a card starts.
constexpr int stageCount = 10;
constexpr int dealCount = 2000;

// All values are milliseconds, and all stay 0 when there were no samples.
struct Stats
{
    double median = 0;
    double p95 = 0;
    double max = 0;
};

// Takes the list by value because it sorts it, leaving the caller's samples in the order they were
// taken.
Stats statsOf(QList<double> samples)
{
    std::sort(samples.begin(), samples.end());
    if (samples.isEmpty()) {
        return {};
    }
    // With 200 samples this picks indexes 100, 190 and 199; with 50 it picks 25, 47 and 49, as
    // 47.5 is cut to 47.
    return {samples.at(samples.size() / 2), samples.at(qMin(samples.size() - 1, int(samples.size() * 0.95))),
        samples.last()};
}

void print(QTextStream &out, const char *what, const Stats &stats)
{
    out << QString::fromLatin1(what).leftJustified(34) << QStringLiteral("median %1 ms  p95 %2 ms  max %3 ms\n")
                                                             .arg(stats.median, 0, 'f', 2)
                                                             .arg(stats.p95, 0, 'f', 2)
                                                             .arg(stats.max, 0, 'f', 2);
    out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    // Has to run before QApplication is constructed, which is when Qt picks its platform plugin. A
    // value already set is kept, so the bench can also be run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // Text that isn't a number becomes 0 frames: the board is still loaded and timed, but both
    // loops are skipped and their statistics print as zeros.
    const int frames = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    QTextStream out(stdout);
    registerAppFonts();
    AppTheme::apply(AppBrightness::light);

    // Declared before the container and the board, so it is destroyed after them and the server
    // outlives its clients.
    testsupport::PlatformStandIn standIn;
    if (!standIn.start()) {
        out << "stand-in: " << standIn.errorString() << "\n";
        return 1;
    }
    QJsonArray stages;
    for (int s = 0; s < stageCount; ++s) {
        stages.append(QJsonObject {{"id", QStringLiteral("st-%1").arg(s)}, {"name", QStringLiteral("Etapa %1").arg(s + 1)},
            {"sort_order", s}, {"color", "#0EA5E9"}});
    }
    QJsonArray deals;
    for (int d = 0; d < dealCount; ++d) {
        deals.append(QJsonObject {{"id", QStringLiteral("dl-%1").arg(d)},
            {"title", QStringLiteral("Oportunidad número %1 con un título de dos líneas").arg(d)}, {"value", 1000 + d},
            {"currency", "MXN"}, {"status", "open"}, {"stage_id", QStringLiteral("st-%1").arg(d % stageCount)}});
    }
    // The routes and the settings below are in place before the board exists, so its first
    // requests already find their answers.
    standIn.on("GET", "/api/v1/crm/pipelines").json(QJsonObject {{"data", QJsonArray {QJsonObject {{"id", "pl-1"}, {"name", "Ventas"}}}}});
    standIn.on("GET", "/api/v1/crm/pipelines/:id/stages").json(QJsonObject {{"data", stages}});
    standIn.on("GET", "/api/v1/crm/deals").json(QJsonObject {{"data", deals}});
    // The move stays unanswered while the bench runs: only the optimistic frame is measured.
    standIn.on("POST", "/api/v1/crm/deals/:id/move").delay(std::chrono::milliseconds(60000)).json(QJsonObject {});
    AppEnv::Settings settings = AppEnv::settings();
    settings.apiBaseUrl = standIn.apiBaseUrl().toString();
    settings.extraCaFile = standIn.caFile();
    settings.errorReportUrl.clear();
    AppEnv::overrideSettings(settings);

    // The session is supplied by override and the token set directly, so no sign-in has to run.
    // The update permission goes with the deal moves made below.
    Session session;
    session.userId = QStringLiteral("usr-bench");
    session.permissions = {QStringLiteral("crm_deal:update"), QStringLiteral("crm_deal:create")};
    kit::ProviderContainer container({sessionProvider.overrideWithValue(std::optional<Session>(session))});
    container.set(accessTokenProvider, std::optional<QString>(QStringLiteral("tok-bench")));
    kit::ProviderScope scope(container);

    // Started before the board is constructed, so the printed time covers construction, fetching
    // the lists, layout and the first full repaint.
    QElapsedTimer clock;
    clock.start();
    LeadsBoard board;
    board.resize(1600, 900);
    board.show();
    // Replies arrive through the event loop, so it must be pumped here. The 30 s limit turns a
    // failed load into an error exit instead of a hang.
    while (!board.showsBoard() && clock.elapsed() < 30000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (!board.showsBoard()) {
        out << "the board did not load\n";
        return 1;
    }
    board.repaint();
    out << QStringLiteral("board with %1 deals in %2 stages loaded and drawn in %3 ms\n")
               .arg(dealCount)
               .arg(stageCount)
               .arg(clock.elapsed())
        << Qt::flush;

    // Drag frames: the card travels over the columns; each frame delivers the move and repaints the board.
    QMimeData mime;
    mime.setData(QString::fromLatin1(dealMimeType), QByteArrayLiteral("dl-0"));
    // Fetched once and used by the drop loop too, so these column objects must stay alive while
    // moves rebuild the board.
    const QList<StageColumn *> columns = board.columns();
    QList<double> dragFrames;
    QList<double> fullRepaints;
    StageColumn *over = nullptr;
    for (int f = 0; f < frames; ++f) {
        // The card spends ten frames in each column, going down 30 pixels a frame, then enters the
        // next. Frame 37 is in column 3 at y = 250, and 200 frames cross the ten columns twice.
        StageColumn *column = columns.at((f / 10) % columns.size());
        const QPoint at(column->width() / 2, 40 + (f % 10) * 30);
        QElapsedTimer frame;
        frame.start();
        // Events sent by hand bypass Qt's own drag handling, so the leave and enter pair has to be
        // produced here. Only the frames that change column pay for it.
        if (column != over) {
            if (over) {
                QDragLeaveEvent leave;
                QApplication::sendEvent(over, &leave);
            }
            QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(column, &enter);
            over = column;
        }
        QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(column, &move);
        // What a frame redraws: the regions the move made dirty.
        QApplication::processEvents();
        dragFrames << frame.nsecsElapsed() / 1e6;
        // Restarting the timer keeps the forced repaint of the whole board out of the drag-frame
        // sample just stored.
        frame.restart();
        board.repaint();
        fullRepaints << frame.nsecsElapsed() / 1e6;
    }
    // Leaves the last column, so the drops don't begin with a drag still open over it.
    if (over) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(over, &leave);
    }
    print(out, "drag frame (move, dirty repaint)", statsOf(dragFrames));
    print(out, "full board repaint", statsOf(fullRepaints));

    // Drops: each one moves a card to the next column at once, rebuilding the columns from the loaded lists.
    QList<double> dropFrames;
    // Each drop takes a deal not moved before. With the server's answer held back for 60 s,
    // earlier ids can still be pending, and reusing one would satisfy the wait below at once.
    const int drops = qMin(frames, 50);
    for (int d = 0; d < drops; ++d) {
        const QString dealId = QStringLiteral("dl-%1").arg(d);
        // Deal d starts in column d % 10 and goes one to the right, wrapping at the end: deal 3
        // goes from column 3 to 4, deal 9 from column 9 to 0.
        StageColumn *target = columns.at((d % stageCount + 1) % stageCount);
        QMimeData dropped;
        dropped.setData(QString::fromLatin1(dealMimeType), dealId.toUtf8());
        QElapsedTimer frame;
        frame.start();
        QDragEnterEvent enter(QPoint(target->width() / 2, 60), Qt::MoveAction, &dropped, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(target->width() / 2.0, 60), Qt::MoveAction, &dropped, Qt::LeftButton, {});
        QApplication::sendEvent(target, &drop);
        QElapsedTimer guard;
        guard.start();
        // The time spent here counts in the drop's sample, because the frame timer keeps running;
        // the second timer only limits the wait to 5 s.
        while (!board.pendingMoves().contains(dealId) && guard.elapsed() < 5000) {
            QApplication::processEvents();
        }
        // A drop that isn't taken ends the loop, and the statistics then cover only the drops
        // completed so far.
        if (!board.pendingMoves().contains(dealId)) {
            out << "drop of " << dealId << " was not taken; accepts drops " << target->acceptDrops() << ", requests "
                << standIn.requestCount() << ", last " << standIn.lastRequest().path << "\n" << Qt::flush;
            break;
        }
        // repaint() draws before it returns, so the sample ends with the card painted in its new
        // column and not merely scheduled for painting.
        board.repaint();
        dropFrames << frame.nsecsElapsed() / 1e6;
    }
    print(out, "drop to repainted board", statsOf(dropFrames));
    container.dispose();
    return 0;
}
