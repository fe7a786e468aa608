/*
 * Pins down the value rules around calls: copying an active call, text forms of enums, the
 * navigation list, initials and duration formatting. A slot whose name ends in _data fills a
 * table, and Qt Test runs the slot of the same name once per row. The slots build their own
 * values, so no state passes between them.
 */
#include <QTest>

#include "domain/entities/active_call.h"
#include "domain/entities/agent_metrics.h"
#include "domain/entities/contact.h"
#include "domain/entities/nav_section.h"
#include "domain/entities/speed_dial.h"

#include <QSet>

using namespace tervanis;

class TestCalls : public QObject
{
    Q_OBJECT
private slots:
    void copyWithKeepsWhatIsNotGiven()
    {
        ActiveCall call;
        call.id = QStringLiteral("line-1");
        call.state = CallState::confirmed;
        call.direction = CallDirection::outbound;
        call.remoteName = QStringLiteral("Ana");
        call.remoteNumber = QStringLiteral("204");
        call.muted = true;
        call.recording = true;
        call.startedAt = QDateTime::currentDateTime();

        const ActiveCall same = call.copyWith();
        QCOMPARE(same.id, call.id);
        QCOMPARE(same.state, call.state);
        QCOMPARE(same.direction, call.direction);
        QCOMPARE(same.remoteName, call.remoteName);
        QCOMPARE(same.remoteNumber, call.remoteNumber);
        QCOMPARE(same.muted, true);
        QCOMPARE(same.recording, true);
        QCOMPARE(same.startedAt, call.startedAt);

        // The arguments are positional: the first replaces muted, the third the state, and
        // std::nullopt keeps the current value.
        const ActiveCall held = call.copyWith(std::nullopt, std::nullopt, CallState::held);
        QCOMPARE(held.state, CallState::held);
        QVERIFY(held.muted);
        QVERIFY(held.recording);
        QCOMPARE(call.state, CallState::confirmed);

        // An explicit false is a given value, so it must clear muted instead of being taken for an
        // absent argument.
        const ActiveCall unmuted = call.copyWith(false);
        QVERIFY(!unmuted.muted);
        QCOMPARE(unmuted.state, CallState::confirmed);
    }

    void textForms()
    {
        QCOMPARE(toText(CallState::transferring), QStringLiteral("CallState.transferring"));
        QCOMPARE(toText(CallDirection::missed), QStringLiteral("CallDirection.missed"));
        QCOMPARE(toText(NavSection::agentStatus), QStringLiteral("NavSection.agentStatus"));
        QCOMPARE(toText(NavSection::contactCenter), QStringLiteral("NavSection.contactCenter"));
    }

    void everySectionHasLabelAndIcon()
    {
        const QList<NavSection> sections = allNavSections();
        QCOMPARE(sections.size(), 18);
        // A section listed twice, or two sections sharing one text, collapse into one entry here
        // and leave the final size below 18.
        QSet<QString> names;
        for (const NavSection section : sections) {
            QVERIFY(!label(section).isEmpty());
            QVERIFY(!icon(section).isNull());
            names.insert(toText(section));
        }
        QCOMPARE(names.size(), 18);
    }

    void contactInitials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        // Only the first two words count, upper-cased: ana and maría give AM, and lópez is
        // ignored.
        QTest::newRow("three words") << "ana maría lópez"
                                     << "AM";
        QTest::newRow("padded single word") << "  beto "
                                            << "B";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blank") << "   "
                               << "";
        QTest::newRow("tabs between words") << "Zoe\t\tRuiz"
                                            << "ZR";
        // The emoji takes two UTF-16 units in a QString, so taking just the first QChar would cut
        // it in half.
        QTest::newRow("emoji kept whole") << "\U0001F600 Ana"
                                          << "\U0001F600A";
    }
    void contactInitials()
    {
        QFETCH(QString, name);
        Contact contact;
        contact.name = name;
        QTEST(contact.initials(), "initials");
    }

    void speedDialInitials_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("initials");
        // A blank label falls back to #, whereas a blank contact name gives empty text.
        QTest::newRow("blank") << "  "
                               << "#";
        QTest::newRow("one letter") << "x"
                                    << "X";
        // A single word yields two letters here, while the contact name beto yields only B.
        QTest::newRow("one word") << "maria"
                                  << "MA";
        QTest::newRow("three words") << "Maria Lopez Diaz"
                                     << "ML";
    }
    void speedDialInitials()
    {
        QFETCH(QString, label);
        SpeedDial dial;
        dial.label = label;
        QTEST(dial.initials(), "initials");
        QVERIFY(!dial.isExtension());
    }

    void durations_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("hhmm");
        QTest::addColumn<QString>("mmss");
        QTest::newRow("zero") << qint64(0) << "0h 0m"
                              << "0:00";
        // Leftover seconds are cut off and not rounded, so 59 s is still 0 minutes in hhmm.
        QTest::newRow("59 s") << qint64(59) << "0h 0m"
                              << "0:59";
        QTest::newRow("65 s") << qint64(65) << "0h 1m"
                              << "1:05";
        // mmss has no hour part, so its minutes run past 59: 3600 / 60 = 60.
        QTest::newRow("one hour") << qint64(3600) << "1h 0m"
                                  << "60:00";
        // 3725 s is 3600 + 125, so hhmm shows 1h 2m and drops 5 s; mmss shows 3725 / 60 = 62
        // minutes and the remaining 5 s.
        QTest::newRow("3725 s") << qint64(3725) << "1h 2m"
                                << "62:05";
    }
    void durations()
    {
        QFETCH(qint64, seconds);
        QTEST(AgentMetrics::hhmm(seconds), "hhmm");
        QTEST(AgentMetrics::mmss(seconds), "mmss");
    }
};

QTEST_GUILESS_MAIN(TestCalls)
#include "tst_calls.moc"
