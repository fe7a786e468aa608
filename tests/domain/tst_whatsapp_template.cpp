/*
 * Checks how a WhatsApp template is read from JSON and how its numbered placeholders are found and
 * filled. The parsing tests feed JSON objects to fromJson and compare the resulting fields,
 * including components that arrive as a list or as text holding JSON. The placeholder tests call
 * the static varIndices and render directly on plain strings, then once more through a whole
 * template, where header and body are handled apart. The larger tests are table driven: a _data
 * slot adds rows, and the slot of the same name runs once for each row.
 */
#include <QTest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "domain/entities/whatsapp_template.h"
#include "support/json_fixture.h"

using namespace tervanis;
using namespace tervanis::test;

class TestWhatsappTemplate : public QObject
{
    Q_OBJECT
private slots:
    void componentsListOrText_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("footer");
        QTest::addColumn<QStringList>("buttons");
        // Types and the text format are matched without regard to case. The plain string "junk"
        // and the unknown type OTHER add nothing to the result.
        const QByteArray list = R"([{"type": "header", "format": "text", "text": "Hola {{1}}"},
            {"type": "BODY", "text": "Tu pedido {{2}}"}, {"type": "Footer", "text": "Gracias"},
            {"type": "BUTTONS", "buttons": [{"text": "Sí"}, {"text": ""}, "x", {"text": 3}]},
            {"type": "buttons", "buttons": [{"text": "No"}]}, "junk", {"type": "OTHER", "text": "?"}])";
        // Buttons from both button components are joined in order. The empty text and the bare "x"
        // are dropped, and the number 3 becomes the text "3", which leaves Sí, 3, No.
        const QStringList buttons {u"Sí"_qs, u"3"_qs, u"No"_qs};
        QTest::newRow("list") << QByteArray(R"({"components": )" + list + "}") << "Hola {{1}}"
                              << "Tu pedido {{2}}"
                              << "Gracias" << buttons;
        // The components value is a string that does not parse, so the fields compared here stay
        // empty and nothing is thrown.
        QTest::newRow("text that is not JSON") << QByteArray(R"({"components": "no es json"})") << ""
                                               << ""
                                               << "" << QStringList();
        // The quotes are escaped once for C++ and once for JSON, so components is a string that
        // itself holds a single object instead of a list.
        QTest::newRow("JSON text of an object")
            << QByteArray("{\"components\": \"{\\\"type\\\": \\\"BODY\\\"}\"}") << ""
            << ""
            << "" << QStringList();
        // A header whose format is not text leaves headerText empty even though the component
        // carries a text, so its {{1}} does not count as a variable.
        QTest::newRow("image header") << QByteArray(R"({"components": [{"type": "HEADER", "format": "IMAGE",
                                                         "text": "{{1}}"}]})")
                                      << ""
                                      << ""
                                      << "" << QStringList();
        // Unlike buttons, which add up over components, a second body overwrites the first: "a" is
        // read, then replaced by "b".
        QTest::newRow("later body replaces earlier")
            << QByteArray(R"({"components": [{"type": "BODY", "text": "a"}, {"type": "BODY", "text": "b"}]})") << ""
            << "b"
            << "" << QStringList();
    }
    void componentsListOrText()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, header);
        QFETCH(QString, body);
        QFETCH(QString, footer);
        QFETCH(QStringList, buttons);
        const auto t = WhatsappTemplate::fromJson(jsonObject(json));
        QCOMPARE(t.headerText, header);
        QCOMPARE(t.bodyText, body);
        QCOMPARE(t.footerText, footer);
        QCOMPARE(t.buttons, buttons);
    }

    void componentsAsJsonText()
    {
        const QJsonArray components {QJsonObject {{u"type"_qs, u"body"_qs}, {u"text"_qs, u"Hola {{1}}"_qs}},
            QJsonObject {{u"type"_qs, u"header"_qs}, {u"format"_qs, u"Text"_qs}, {u"text"_qs, u"{{1}}"_qs}}};
        const QString asText = QString::fromUtf8(QJsonDocument(components).toJson());
        // The two leading spaces make sure that white space before the JSON text does not stop it
        // from being recognised as a list.
        const auto t = WhatsappTemplate::fromJson(QJsonObject {{u"components"_qs, u"  "_qs + asText}});
        QCOMPARE(t.bodyText, QStringLiteral("Hola {{1}}"));
        QCOMPARE(t.headerText, QStringLiteral("{{1}}"));
        QCOMPARE(t.variableCount(), 2); // the same number in header and body counts twice
    }

    void varIndices_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qint64>>("indices");
        // Each number is reported once and in ascending order: the text holds 1, 2, 1 and the
        // result is 1, 2.
        QTest::newRow("repeated and spaced") << "Hola {{1}}, tu pedido {{ 2 }} llega el {{1}}" << QList<qint64> {1, 2};
        QTest::newRow("sorted") << "{{3}} {{1}}" << QList<qint64> {1, 3};
        QTest::newRow("leading zeros") << "{{007}}" << QList<qint64> {7};
        QTest::newRow("zero is no variable") << "{{0}}" << QList<qint64> {};
        QTest::newRow("not placeholders") << "{1} {{ }} {{a}} {{1a}}" << QList<qint64> {};
        // Twenty nines exceed the largest qint64, which has 19 digits. That placeholder is skipped
        // and the search goes on to find 2.
        QTest::newRow("too long for 64 bits") << "{{99999999999999999999}} {{2}}" << QList<qint64> {2};
        // The inner {{1}} is found although one more brace stands on either side.
        QTest::newRow("triple braces") << "{{{1}}}" << QList<qint64> {1};
        QTest::newRow("arabic-indic digits are not digits") << "{{١}}" << QList<qint64> {};
    }
    void varIndices()
    {
        QFETCH(QString, text);
        QFETCH(QList<qint64>, indices);
        QCOMPARE(WhatsappTemplate::varIndices(text), indices);
    }

    void render_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<TemplateValues>("values");
        QTest::addColumn<QString>("rendered");
        // The value for 1 goes in at both places. Number 2 has no value, so its placeholder stays,
        // but is written back without the inner spaces.
        QTest::newRow("every occurrence, missing stays")
            << "Hola {{1}}, tu pedido {{ 2 }} llega el {{1}}" << TemplateValues {{1, u"A"_qs}}
            << "Hola A, tu pedido {{2}} llega el A";
        // A null or empty string does not blank the placeholder, so a value left out remains
        // visible in the text.
        QTest::newRow("empty value counts as missing") << "{{1}}" << TemplateValues {{1, QString()}} << "{{1}}";
        QTest::newRow("leading zeros rewritten") << "x{{007}}y" << TemplateValues {} << "x{{7}}y";
        QTest::newRow("leading zeros filled") << "{{007}}" << TemplateValues {{7, u"S"_qs}} << "S";
        // render looks up 0 like other numbers and fills it when a value exists, although
        // varIndices does not report 0 as a variable.
        QTest::newRow("zero stays") << "{{0}}" << TemplateValues {{0, u"Z"_qs}} << "Z";
        QTest::newRow("non placeholders untouched")
            << "{1} {{ }} {{a}}" << TemplateValues {{1, u"A"_qs}} << "{1} {{ }} {{a}}";
        // The text is replaced in one pass. The {{2}} that came in as the value of 1 is kept as it
        // is, and B lands only in the second placeholder.
        QTest::newRow("inserted values are not scanned again")
            << "{{1}} {{2}}" << TemplateValues {{1, u"{{2}}"_qs}, {2, u"B"_qs}} << "{{2}} B";
        QTest::newRow("no placeholders") << "Gracias" << TemplateValues {{1, u"A"_qs}} << "Gracias";
        QTest::newRow("empty text") << "" << TemplateValues {} << "";
        // A number that does not fit in 64 bits is treated as 0. There is no value for 0 here, so
        // the placeholder is written back as {{0}}.
        QTest::newRow("unparsable number written as 0") << "{{99999999999999999999}}" << TemplateValues {} << "{{0}}";
    }
    void render()
    {
        QFETCH(QString, text);
        QFETCH(TemplateValues, values);
        QFETCH(QString, rendered);
        QCOMPARE(WhatsappTemplate::render(text, values), rendered);
    }

    void headerAndBodyRenderApart()
    {
        const WhatsappTemplate t {.headerText = u"Pedido {{1}}"_qs, .bodyText = u"{{1}} y {{2}}"_qs};
        QCOMPARE(t.headerVars(), QList<qint64> {1});
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(t.bodyVars(), (QList<qint64> {1, 2}));
        // One variable in the header and two in the body make 3, since number 1 is counted for
        // each part.
        QCOMPARE(t.variableCount(), 3);
        QCOMPARE(t.renderHeader({{1, u"42"_qs}}), QStringLiteral("Pedido 42"));
        QCOMPARE(t.renderBody({{1, u"a"_qs}, {2, u"b"_qs}}), QStringLiteral("a y b"));
    }

    void nameAndApproval()
    {
        // The numeric id is turned into text, and the empty name gives way to template_name. The
        // approval check ignores case, so "approved" is enough.
        const auto t = WhatsappTemplate::fromJson(
            jsonObject(R"({"id": 4, "name": "", "template_name": "pedido", "status": "approved"})"));
        QCOMPARE(t.id, QStringLiteral("4"));
        QCOMPARE(t.name, QStringLiteral("pedido"));
        QCOMPARE(t.status, QStringLiteral("approved")); // stored unchanged
        QVERIFY(t.isApproved());
        QVERIFY(!WhatsappTemplate::fromJson(jsonObject(R"({"status": "REJECTED"})")).isApproved());
        // A null name falls back to template_name just as an empty one does.
        QCOMPARE(WhatsappTemplate::fromJson(jsonObject(R"({"name": null, "template_name": "x"})")).name,
            QStringLiteral("x"));
    }
};

// No widgets or windows are involved, so the test runs on a core application without a GUI.
QTEST_GUILESS_MAIN(TestWhatsappTemplate)
#include "tst_whatsapp_template.moc"
