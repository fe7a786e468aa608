// Reading 10,000 recent calls and 10,000 directory contacts, against the bare JSON parse of the same bytes:
// the readers should add little on top of QJsonDocument.

#include "data/models/pbx_records.h"
#include "domain/entities/crm_directory_contact.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tervanis;

namespace {

// Shared by the three body builders, their "total" fields and the printed header, so each report
// covers the same number of rows.
constexpr int rows = 10000;
// An odd count gives medianMs a true middle sample: with 15 sorted times it returns index 7. It
// must stay above zero, because medianMs indexes the list without checking for empty.
constexpr int rounds = 15;

// The rows depend only on the index, so each run of the program parses the same bytes. "ext-1" is
// also the id the reader in main passes to toRecentCall. It turns up as source, as destination, or
// as both, as at i = 51, where 51 % 3 is 0 and 51 % 50 is 1.
QByteArray recentCallsBody()
{
    QJsonArray cdrs;
    for (int i = 0; i < rows; ++i) {
        // Moduli keep the date parts in range: days 1 to 28, hours 0 to 23, minutes 0 to 59. Row
        // 61 starts at 2024-03-06T13:01:00Z. "NO ANSWER" and a zero billsec share the i % 7 test,
        // so the two agree in each row.
        cdrs.append(QJsonObject {
            {"id", QString::number(100000 + i)},
            {"uniqueid", QStringLiteral("1710513000.%1").arg(i)},
            {"src", QStringLiteral("+5255%1").arg(i, 8, 10, QLatin1Char('0'))},
            {"dst", QString::number(200 + i % 50)},
            {"source_extension_id", i % 3 == 0 ? QStringLiteral("ext-1") : QStringLiteral("ext-%1").arg(i % 50)},
            {"dest_extension_id", QStringLiteral("ext-%1").arg(i % 50)},
            {"source_display_name", i % 4 == 0 ? QString() : QStringLiteral("Cliente %1").arg(i)},
            {"dest_display_name", QStringLiteral("Agente %1").arg(i % 50)},
            {"disposition", i % 7 == 0 ? QStringLiteral("NO ANSWER") : QStringLiteral("ANSWERED")},
            {"duration", 30 + i % 600},
            {"billsec", i % 7 == 0 ? 0 : 20 + i % 580},
            {"start",
                QStringLiteral("2024-03-%1T%2:%3:00Z")
                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                    .arg(i % 24, 2, 10, QLatin1Char('0'))
                    .arg(i % 60, 2, 10, QLatin1Char('0'))},
        });
    }
    // Compact output leaves out indentation, so the parse baseline isn't inflated by white space.
    return QJsonDocument(QJsonObject {{"cdrs", cdrs}, {"total", rows}}).toJson(QJsonDocument::Compact);
}

QByteArray contactsBody()
{
    QJsonArray extensions;
    for (int i = 0; i < rows; ++i) {
        // The different moduli mix full and sparse rows. Row 0 has a blank name, an empty number,
        // an empty branch, is inactive and is "Ringing", while row 1 has each of those filled in,
        // is active and "registered".
        extensions.append(QJsonObject {
            {"id", QStringLiteral("ext-%1").arg(i)},
            {"extension", QString::number(1000 + i)},
            {"caller_id_name", i % 5 == 0 ? QStringLiteral("  ") : QStringLiteral("Agente Número %1").arg(i)},
            {"caller_id_number", i % 2 == 0 ? QString() : QStringLiteral("+5255%1").arg(i, 8, 10, QLatin1Char('0'))},
            {"display_name", QStringLiteral("Display %1").arg(i)},
            {"branch_name", i % 3 == 0 ? QString() : QStringLiteral("Sucursal %1").arg(i % 12)},
            {"user_name", QStringLiteral("user%1").arg(i)},
            {"is_active", i % 9 != 0},
            {"registration_status", i % 4 == 0 ? QStringLiteral("Ringing") : QStringLiteral("registered")},
        });
    }
    return QJsonDocument(QJsonObject {{"extensions", extensions}, {"total", rows}}).toJson(QJsonDocument::Compact);
}

QByteArray crmDirectoryBody()
{
    QJsonArray contacts;
    for (int i = 0; i < rows; ++i) {
        // Some fields change JSON type from row to row: is_vip is the text "true" on multiples of
        // 11 and a boolean otherwise, and lifetime_value is 50 as a number at i = 4 but the text
        // "3" at i = 3. The QJsonValue wrappers give both branches of the conditional one type.
        contacts.append(QJsonObject {
            {"id", i % 10 == 0 ? QString() : QStringLiteral("c-%1").arg(i)},
            {"contact_id", QStringLiteral("cid-%1").arg(i)},
            {"first_name", QStringLiteral(" Nombre%1 ").arg(i)},
            {"last_name", QStringLiteral("Apellido")},
            {"email", QStringLiteral("persona%1@example.com").arg(i)},
            {"phone_number", QStringLiteral("+5255%1").arg(i, 8, 10, QLatin1Char('0'))},
            {"company_name", QStringLiteral("Empresa %1").arg(i % 300)},
            {"job_title", QStringLiteral("Gerente")},
            {"is_vip", i % 11 == 0 ? QJsonValue(QStringLiteral("true")) : QJsonValue(false)},
            {"lifetime_value", i % 2 == 0 ? QJsonValue(i * 12.5) : QJsonValue(QString::number(i))},
        });
    }
    return QJsonDocument(QJsonObject {{"data", contacts}}).toJson(QJsonDocument::Compact);
}

// Adds each run's result to the checksum, which report prints, so the measured work has a visible
// use and can't be optimised away. The checksum is never reset here; it grows over all the rounds.
double medianMs(const std::function<qsizetype()> &run, qsizetype *checksum)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        *checksum += run();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Parses afresh on each call, so whatever is timed around it includes the full parse. A body that
// fails to parse, or lacks the key, gives an empty array and no error.
QJsonArray listUnder(const QByteArray &body, const char *key)
{
    return QJsonDocument::fromJson(body).object().value(QLatin1String(key)).toArray();
}

// The floor for any reader over QJsonObject: one value() look-up and one text per key of the row.
qsizetype lookUpEveryKey(const QJsonArray &list)
{
    qsizetype total = 0;
    for (const QJsonValue value : list) {
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            // Looks the key up again instead of taking the iterator's value, because the look-up
            // is the cost being measured. Numbers and booleans give an empty string and add 0.
            total += object.value(it.key()).toString().size();
        }
    }
    return total;
}

// The three timings are cumulative, not separate: each one parses the body again and then adds its
// own work. A parse of 10 ms and a full read of 12 ms print a ratio of 1.20, so the readers' own
// share is 2 ms. The body is built by the caller, outside the timings.
void report(
    const char *what, const QByteArray &body, const char *key, const std::function<qsizetype(const QJsonArray &)> &read)
{
    qsizetype checksum = 0;
    const double parse = medianMs([&] { return listUnder(body, key).size(); }, &checksum);
    const double lookups = medianMs([&] { return lookUpEveryKey(listUnder(body, key)); }, &checksum);
    const double full = medianMs([&] { return read(listUnder(body, key)); }, &checksum);
    std::printf("%-26s %6.0f KiB  parse %6.2f ms  +look-ups %6.2f ms  +readers %6.2f ms  readers/parse %4.2f  "
                "(%lld)\n",
        what, body.size() / 1024.0, parse, lookups, full, full / parse, static_cast<long long>(checksum));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::printf("%d rows, median of %d rounds\n", rows, rounds);

    // The list is reserved up front so that regrowth doesn't count against the reader. It is also
    // destroyed inside the lambda, so freeing the records is part of the timed work.
    report("recent calls (CdrDto)", recentCallsBody(), "cdrs", [](const QJsonArray &list) {
        QList<RecentCall> calls;
        calls.reserve(list.size());
        for (const QJsonValue value : list) {
            if (value.isObject()) {
                calls.append(CdrDto::fromJson(value.toObject()).toRecentCall(QStringLiteral("ext-1")));
            }
        }
        return calls.size();
    });

    report("directory (ExtensionDto)", contactsBody(), "extensions", [](const QJsonArray &list) {
        QList<Contact> contacts;
        contacts.reserve(list.size());
        for (const QJsonValue value : list) {
            if (value.isObject()) {
                contacts.append(ExtensionDto::fromJson(value.toObject()).toContact(0xFF8A93A1));
            }
        }
        return contacts.size();
    });

    report("CRM directory contacts", crmDirectoryBody(), "data", [](const QJsonArray &list) {
        QList<CrmDirectoryContact> contacts;
        contacts.reserve(list.size());
        for (const QJsonValue value : list) {
            if (value.isObject()) {
                contacts.append(CrmDirectoryContact::fromJson(value.toObject()));
            }
        }
        return contacts.size();
    });
    return 0;
}
