#include "platform_demo.h"

#include "platform_standin.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace tervanis::testsupport {

namespace {

const QString crmopsApi = QStringLiteral("/api/v1");

// The fixture is read during installation, once per call. A missing key, or one that does not hold
// an object, gives an empty object through QJsonValue's defaults, so the route would then answer
// {} instead of failing.
QJsonObject crmopsPart(const QString &file, const QString &key)
{
    return PlatformStandIn::fixture(QStringLiteral("crmops/") + file).toObject().value(key).toObject();
}

// Form D splits an accented letter into its base letter and a combining mark, and the expression
// then removes the marks. "Méndez" becomes "mendez" and "Muñoz" becomes "munoz". Both sides of a
// comparison must pass through here, or an accented search would miss its contact.
QString crmopsFold(const QString &text)
{
    return text.normalized(QString::NormalizationForm_D).remove(QRegularExpression(QStringLiteral("\\p{Mn}"))).toLower();
}

} // namespace

// Demo routes for the CRM directory, gamification, outbound campaigns and the leads board.
void installCrmopsDemo(PlatformStandIn &standIn)
{
    const QJsonObject accepted {{"success", true}};

    // CRM directory: the server filters by "search" over name, e-mail, phone and company.
    const QJsonArray contacts = PlatformStandIn::fixture(QStringLiteral("crmops/crm_contacts.json"))
                                    .toObject()
                                    .value("data")
                                    .toObject()
                                    .value("contacts")
                                    .toArray();
    // The handler keeps its own copy of the contacts, since it runs after this function has
    // returned.
    standIn.on("GET", crmopsApi + "/crm/contacts").handler([contacts](const StandInRequest &request) {
        const QString search = crmopsFold(request.queryValue(QStringLiteral("search")));
        QJsonArray found;
        for (const QJsonValue &value : contacts) {
            const QJsonObject contact = value.toObject();
            // The fields are joined into one text so that a search can run across first and last
            // name: "ana lopez" finds a contact stored as "Ana" and "López". An absent field adds
            // only an empty string.
            const QString haystack = crmopsFold(QStringList {contact.value("first_name").toString(),
                contact.value("last_name").toString(), contact.value("email").toString(),
                contact.value("phone").toString(), contact.value("company").toString()}
                                                    .join(u' '));
            // Without a search term the whole directory is returned, in fixture order.
            if (search.isEmpty() || haystack.contains(search)) {
                found.append(contact);
            }
        }
        return StandInResponse::json(QJsonObject {{"data", QJsonObject {{"contacts", found}}}});
    });
    standIn.on("PUT", crmopsApi + "/crm/contacts/:id").json(accepted);
    standIn.on("PUT", crmopsApi + "/crm/contacts/:id/favorite").json(accepted);

    // Gamification.
    standIn.on("GET", crmopsApi + "/contact-center/gamification/stats/agent").json(crmopsPart("gamification.json", "stats"));
    standIn.on("GET", crmopsApi + "/contact-center/gamification/my-badges").json(crmopsPart("gamification.json", "badges"));
    standIn.on("GET", crmopsApi + "/contact-center/gamification/leaderboard")
        .json(crmopsPart("gamification.json", "leaderboard"));

    // Outbound campaigns: any agent's session has a connected contact.
    standIn.on("GET", crmopsApi + "/outbound/campaigns").json(crmopsPart("outbound.json", "campaigns"));
    for (const char *action : {"login", "logout", "ready", "pause"}) {
        standIn.on("POST", crmopsApi + "/outbound/campaigns/:id/sessions/" + QLatin1String(action)).json(accepted);
    }
    // One session object serves whatever campaign and agent the path names.
    standIn.on("GET", crmopsApi + "/outbound/campaigns/:id/sessions/:agent").json(crmopsPart("outbound.json", "session"));
    standIn.on("GET", crmopsApi + "/outbound/contacts/:id").json(crmopsPart("outbound.json", "contact"));
    standIn.on("GET", crmopsApi + "/outbound/campaigns/:id/scripts").json(crmopsPart("outbound.json", "scripts"));
    standIn.on("GET", crmopsApi + "/outbound/dispositions").json(crmopsPart("outbound.json", "dispositions"));
    standIn.on("PUT", crmopsApi + "/outbound/attempts/:id/disposition").json(accepted);
    standIn.on("PUT", crmopsApi + "/outbound/contacts/:id/disposition").json(accepted);
    // Additions to this list, like new deals below, answer 201 where the other writes keep the
    // default status.
    standIn.on("POST", crmopsApi + "/outbound/dnc").status(201).json(accepted);
    standIn.on("POST", crmopsApi + "/outbound/campaigns/:id/calls/:call/transfer").json(accepted);

    // Leads board.
    standIn.on("GET", crmopsApi + "/crm/pipelines").json(crmopsPart("pipelines.json", "pipelines"));
    standIn.on("GET", crmopsApi + "/crm/pipelines/:id/stages").json(crmopsPart("pipelines.json", "stages"));
    standIn.on("GET", crmopsApi + "/crm/deals").json(crmopsPart("pipelines.json", "deals"));
    standIn.on("POST", crmopsApi + "/crm/deals").status(201).json(accepted);
    standIn.on("PUT", crmopsApi + "/crm/deals/:id").json(accepted);
    standIn.on("POST", crmopsApi + "/crm/deals/:id/move").json(accepted);
}

} // namespace tervanis::testsupport
