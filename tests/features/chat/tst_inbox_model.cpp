/*
 * Feeds a list model with conversations plus the positions a filter lets through, and checks that
 * it then behaves as if it held only the passing rows. Small helpers build conversations from
 * plain ids and read ids back through the model, so expectations are short lists of strings. One
 * data-driven test compares order, display text and row lookup for several channels. The other
 * counts reset and change signals over successive updates of a single model, so its steps depend
 * on their order.
 */
#include <QTest>

#include "features/chat/conversation_text.h"
#include "features/chat/inbox_model.h"

#include <QSignalSpy>

using namespace tervanis;

namespace {

// The first letter of an id picks the channel: "w1" becomes a whatsapp conversation, while "c1"
// and "x" become webchat. The name follows from the id as well, so a test can predict the text a
// row displays.
QList<AgentConversation> inboxRowsOf(const QStringList &ids)
{
    QList<AgentConversation> rows;
    for (const QString &id : ids) {
        AgentConversation conversation;
        conversation.id = id;
        conversation.channel = id.startsWith(u'w') ? QStringLiteral("whatsapp") : QStringLiteral("webchat");
        conversation.status = QStringLiteral("active");
        conversation.customerName = QStringLiteral("Cliente ") + id;
        rows.append(conversation);
    }
    return rows;
}

QStringList inboxModelIds(const InboxModel &model)
{
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row) {
        ids << model.index(row).data(InboxModel::IdRole).toString();
    }
    return ids;
}

} // namespace

// The inbox model shows a filtered view of the inbox's own list: the rows, their data and the positions it
// reports must be those of the filtered rows, and a refresh with the same rows must not reset the view.
class TestInboxModel : public QObject
{
    Q_OBJECT
private slots:
    void showsTheRowsTheFilterLetsThrough_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("every channel") << QString() << QStringList {"w1", "c1", "w2", "c2"};
        QTest::newRow("whatsapp only") << QStringLiteral("whatsapp") << QStringList {"w1", "w2"};
        QTest::newRow("web chat only") << QStringLiteral("webchat") << QStringList {"c1", "c2"};
        QTest::newRow("nothing passes") << QStringLiteral("email") << QStringList {};
    }
    void showsTheRowsTheFilterLetsThrough()
    {
        QFETCH(QString, channel);
        QFETCH(QStringList, ids);
        const QList<AgentConversation> source = inboxRowsOf({"w1", "c1", "w2", "c2"});
        InboxFilter filter;
        filter.channel = channel;
        // The rows are built as "active"; "all" takes the status out of play, so only the channel
        // tells the cases apart.
        filter.status = QStringLiteral("all");
        InboxModel model;
        // The second argument holds positions in the source. For "webchat" these are 1 and 3, and
        // c1 and c2 must come out as model rows 0 and 1.
        model.setConversations(source, filter.passing(source));

        QCOMPARE(inboxModelIds(model), ids);
        QCOMPARE(model.conversations().size(), ids.size());
        for (int row = 0; row < ids.size(); ++row) {
            QCOMPARE(model.conversationAt(row).id, ids.at(row));
            QCOMPARE(model.conversations().at(row).id, ids.at(row));
            QCOMPARE(model.index(row).data().toString(), QStringLiteral("Cliente ") + ids.at(row));
            QCOMPARE(model.rowOf(ids.at(row)), row);
        }
        QCOMPARE(model.rowOf(QStringLiteral("missing")), -1);
        // The filter reads the same rows either way.
        QStringList applied;
        for (const AgentConversation &conversation : filter.apply(source)) {
            applied << conversation.id;
        }
        QCOMPARE(applied, ids);
    }

    void sameRowsRepaintAndOtherRowsReset()
    {
        InboxModel model;
        model.setConversations(inboxRowsOf({"w1", "c1", "w2"}));
        model.setSelectedId(QStringLiteral("c1"));
        // Attached after the first fill, so the reset of that fill is not counted.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

        // A refetch with the same conversations in the same order: new values, same rows.
        QList<AgentConversation> refetched = inboxRowsOf({"x", "w1", "c1", "w2"});
        // Index 2 is c1 here, since the extra "x" moved each conversation by one. Positions {1, 2,
        // 3} differ from the first fill although the rows are the same, so comparing positions
        // alone would cause a needless reset.
        refetched[2].customerName = QStringLiteral("Lucía");
        model.setConversations(refetched, {1, 2, 3});
        QCOMPARE(resets.size(), 0);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(model.index(1).data().toString(), QStringLiteral("Lucía"));
        QVERIFY(model.index(1).data(InboxModel::SelectedRole).toBool());
        QVERIFY(!model.index(0).data(InboxModel::SelectedRole).toBool());

        // Another order is another list.
        model.setConversations(refetched, {2, 1, 3});
        QCOMPARE(resets.size(), 1);
        QCOMPARE(inboxModelIds(model), (QStringList {"c1", "w1", "w2"}));
        model.setConversations({});
        // The spy adds up: one reset for the new order and one for the emptied list.
        QCOMPARE(resets.size(), 2);
        QCOMPARE(model.rowCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestInboxModel)
#include "tst_inbox_model.moc"
