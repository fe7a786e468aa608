// The inbox and the open thread at scale: filtering 10,000 conversations per keystroke, and appending 1,000
// messages one by one to an open thread.
//
//   QT_QPA_PLATFORM=offscreen bench_conversations [rounds]
//
// Prints, per operation, the best and the median time over the rounds (a keystroke: the four-step filter, the
// list model update and the list view's layout; an append: the thread update with its layout).

#include "core/i18n/app_localizations.h"
#include "features/chat/conversation_text.h"
#include "features/chat/inbox_model.h"
#include "features/chat/message_thread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QTextStream>

#include <algorithm>

using namespace tervanis;

namespace {

// Times the inbox filter and the growth of a message thread on generated data, with real widgets.
// Each simulated keystroke filters the full list, passes the matching positions to the model and
// forces the view's layout; a second loop repeats the filter alone to show its share. The thread
// part hands over the whole list again after each added message. Samples are gathered in
// milliseconds and reduced to a best and a median value.
constexpr int conversationCount = 10000;
constexpr int messageCount = 1000;

QList<AgentConversation> inbox()
{
    static const QStringList channels {"whatsapp", "web_chat", "telegram", "sms", "email"};
    QList<AgentConversation> out;
    for (int i = 0; i < conversationCount; ++i) {
        AgentConversation c;
        c.id = QString::number(i);
        c.channel = channels.at(i % channels.size());
        // Status and channel both follow i % 5, so the waiting conversations are exactly the
        // whatsapp ones.
        c.status = i % 5 ? QStringLiteral("active") : QStringLiteral("waiting");
        c.customerName = QStringLiteral("Cliente %1 Pérez").arg(i);
        // The number is padded with zeros to eight digits: 42 becomes +5215500000042.
        c.customerIdentifier = QStringLiteral("+52155%1").arg(i, 8, 10, QLatin1Char('0'));
        c.assignedAgentName = QStringLiteral("Ana Ruiz");
        c.startedAt = QStringLiteral("09:30");
        out.append(c);
    }
    return out;
}

struct Stats
{
    double bestMs = 0;
    double medianMs = 0;
};

// Takes its own copy of the list, so sorting leaves the caller's order alone. The list must not be
// empty. Of 75 samples the median is the one at index 37; for an even count it is the upper of the
// middle two.
Stats stats(QList<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return {samples.first(), samples.at(samples.size() / 2)};
}

void print(QTextStream &out, const QString &what, const Stats &s)
{
    out << what << ": best " << QString::number(s.bestMs, 'f', 3) << " ms, median "
        << QString::number(s.medianMs, 'f', 3) << " ms\n";
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    QTextStream out(stdout);

    const QList<AgentConversation> all = inbox();
    QListView view;
    InboxModel model;
    view.setModel(&model);
    // The view does not take ownership of a delegate, so the parent is what deletes it.
    view.setItemDelegate(new InboxRowDelegate(&view));
    // Lets the view assume one size for all rows instead of asking for each of the 10,000.
    view.setUniformItemSizes(true);
    view.resize(360, 800);
    view.show();
    // The first fill and its events are done before any sample is taken.
    model.setConversations(all);
    QCoreApplication::processEvents();
    // Types a search letter by letter, then takes characters away and finally clears it, so the
    // list both shrinks and grows: 15 samples per round.
    const QStringList keystrokes {"c", "cl", "cli", "clie", "clien", "client", "cliente", "cliente ", "cliente 9",
        "cliente 99", "cliente 999", "cliente 99", "cliente 9", "cliente ", ""};
    QList<double> filterSamples;
    for (int round = 0; round < rounds; ++round) {
        for (const QString &typed : keystrokes) {
            QElapsedTimer timer;
            timer.start();
            InboxFilter filter;
            filter.status = QStringLiteral("all");
            filter.search = typed;
            model.setConversations(all, filter.passing(all)); // as the inbox does: positions, not a copy
            // Performs the layout at once, inside the timed span, rather than leaving it to a
            // later event.
            view.doItemsLayout();
            QCoreApplication::processEvents();
            filterSamples.append(timer.nsecsElapsed() / 1e6);
        }
    }
    print(out, QStringLiteral("filter %1 conversations, per keystroke").arg(conversationCount), stats(filterSamples));
    QList<double> chainSamples;
    for (int round = 0; round < rounds; ++round) {
        for (const QString &typed : keystrokes) {
            QElapsedTimer timer;
            timer.start();
            InboxFilter filter;
            filter.status = QStringLiteral("all");
            filter.search = typed;
            const qsizetype kept = filter.passing(all).size();
            // A size is never negative, so nothing is added to the time; the comparison only makes
            // use of the filter's result.
            chainSamples.append(timer.nsecsElapsed() / 1e6 + (kept < 0 ? 1 : 0));
        }
    }
    print(out, QStringLiteral("  of which the four-step filter alone"), stats(chainSamples));

    QList<BubbleSpec> specs;
    for (int i = 0; i < messageCount; ++i) {
        BubbleSpec spec;
        spec.id = QString::number(i);
        spec.outbound = i % 3 == 0;
        spec.style = spec.outbound ? BubbleSpec::Style::agent : BubbleSpec::Style::customer;
        spec.text = QStringLiteral("Mensaje número %1 de la conversación, con algo de texto para envolver.").arg(i);
        // The minutes wrap at 60 and are padded to two digits: message 65 shows 10:05.
        spec.timeLine = QStringLiteral("10:%1").arg(i % 60, 2, 10, QLatin1Char('0'));
        spec.ticks = spec.outbound ? QStringLiteral("delivered") : QString();
        specs.append(spec);
    }
    QList<double> appendSamples;
    // At most two rounds run, each with a new, empty thread, since one round already gives 1,000
    // samples.
    for (int round = 0; round < qMin(rounds, 2); ++round) {
        MessageThread thread;
        thread.resize(700, 800);
        thread.show();
        QList<BubbleSpec> shown;
        for (const BubbleSpec &spec : std::as_const(specs)) {
            // The list grows before the clock starts; only the thread's update and the events
            // after it are timed.
            shown.append(spec);
            QElapsedTimer timer;
            timer.start();
            thread.setMessages(QStringLiteral("c1"), shown);
            QCoreApplication::processEvents();
            appendSamples.append(timer.nsecsElapsed() / 1e6);
        }
    }
    print(out, QStringLiteral("append to a thread of up to %1 messages, per message").arg(messageCount),
        stats(appendSamples));
    return 0;
}
