/*
 * Checks how customer records, documents, articles and forms are built from JSON, and the text or
 * icon derived from them. Much of it concerns which of several alternative keys wins: in the cases
 * here a present key stops the search even when its value is empty, while null lets it go on.
 * Slots with a "_data" partner run once per row, and the others build their input inline. No state
 * passes between the slots.
 */
#include <QTest>

#include "domain/entities/conversation_form.h"
#include "domain/entities/customer.h"
#include "domain/entities/customer_document.h"
#include "domain/entities/kb_article.h"
#include "support/json_fixture.h"

using namespace tervanis;
using namespace tervanis::test;

// Customer card, past interactions, stored documents, knowledge-base articles and conversation forms.
class TestCustomer : public QObject
{
    Q_OBJECT
private slots:
    // The rows fix the order of precedence: name, then full_name, then first and last name joined.
    void cardName_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("name");
        QTest::newRow("first name alone, joining blank trimmed") << QByteArray(R"({"first_name": "Ana"})") << "Ana";
        QTest::newRow("last name alone") << QByteArray(R"({"last_name": "Ruiz"})") << "Ruiz";
        QTest::newRow("both parts") << QByteArray(R"({"first_name": "Ana", "last_name": "Ruiz"})") << "Ana Ruiz";
        // The empty name is present, so full_name is not consulted and the card stays nameless.
        QTest::newRow("empty name wins over full name") << QByteArray(R"({"name": "", "full_name": "Ana"})") << "";
        QTest::newRow("null name falls through") << QByteArray(R"({"name": null, "full_name": " Ana "})") << "Ana";
        QTest::newRow("name wins over parts") << QByteArray(R"({"name": "X", "first_name": "Ana"})") << "X";
        QTest::newRow("nothing") << QByteArray("{}") << "";
    }
    void cardName()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, name);
        const auto card = CustomerCard::fromJson(jsonObject(json));
        QCOMPARE(card.name, name);
        // The flag is set even for an empty object; in these tests, notFound() is what gives a
        // card without it.
        QVERIFY(card.found);
    }

    void cardFields()
    {
        // Pairs of competing keys show the order: phone_number beats mobile, and vip beats is_vip.
        // The numeric phone becomes text, and organization fills the company.
        const auto card = CustomerCard::fromJson(jsonObject(
            R"({"phone_number": 600, "mobile": "x", "organization": "Org", "job_title": "CTO", "vip": true,
                "is_vip": false, "email": null})"));
        QCOMPARE(card.phone, QStringLiteral("600"));
        QCOMPARE(card.company, QStringLiteral("Org"));
        QCOMPARE(card.title, QStringLiteral("CTO"));
        QVERIFY(card.vip);
        QCOMPARE(card.email, QString());
        // The text "true" does not count here, although a CrmDirectoryContact accepts it for
        // is_vip.
        QVERIFY(!CustomerCard::fromJson(jsonObject(R"({"vip": "true"})")).vip);

        const CustomerCard missing = CustomerCard::notFound();
        QVERIFY(!missing.found);
        QVERIFY(missing.name.isEmpty() && missing.phone.isEmpty() && !missing.vip);
    }

    void interactionFallbacks()
    {
        // None of the preferred keys is present, so type, summary and createdAt come from their
        // substitutes. The date is kept as raw text, so a word passes through unchanged.
        const auto i = CustomerInteraction::fromJson(jsonObject(
            R"({"interaction_type": "call", "subject": "Factura", "description": "d", "occurred_at": "ayer"})"));
        QCOMPARE(i.type, QStringLiteral("call"));
        QCOMPARE(i.summary, QStringLiteral("Factura"));
        QCOMPARE(i.createdAt, QStringLiteral("ayer"));
        const auto empty = CustomerInteraction::fromJson(jsonObject(R"({"summary": "", "subject": "S"})"));
        QCOMPARE(empty.summary, QString()); // present wins, even empty
    }

    // Sizes are wrapped in qint64 because Qt Test demands that a value's type match its column; a
    // plain int would abort the run.
    void documentSize_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("label");
        QTest::newRow("numeric text is no size") << QByteArray(R"({"file_size": "2048"})") << qint64(0) << "";
        // The fraction is cut first, and 2048 / 1024 then gives 2 KB.
        QTest::newRow("real truncated") << QByteArray(R"({"file_size": 2048.7})") << qint64(2048) << "2 KB";
        QTest::newRow("bytes") << QByteArray(R"({"file_size": 512})") << qint64(512) << "512 B";
        QTest::newRow("one byte") << QByteArray(R"({"file_size": 1})") << qint64(1) << "1 B";
        // 1536 / 1024 is 1.5, which rounds up to whole kilobytes.
        QTest::newRow("1536 rounds to 2 KB") << QByteArray(R"({"file_size": 1536})") << qint64(1536) << "2 KB";
        // The unit is chosen from the byte count before rounding. 1048575 is one byte short of a
        // mebibyte, so it stays in KB even though 1023.999 rounds to 1024.
        QTest::newRow("just under a mebibyte")
            << QByteArray(R"({"file_size": 1048575})") << qint64(1048575) << "1024 KB";
        QTest::newRow("mebibytes with one decimal")
            << QByteArray(R"({"file_size": 1572864})") << qint64(1572864) << "1.5 MB";
        // The field keeps the negative number, but the label is empty, as it is for 0.
        QTest::newRow("negative") << QByteArray(R"({"file_size": -5})") << qint64(-5) << "";
        // Converting a double beyond the qint64 range is undefined in C++, so the value must be
        // clamped first. The maximum, about 2^63, divided by 2^20 gives 2^43, or 8796093022208 MB.
        QTest::newRow("huge real saturates")
            << QByteArray(R"({"file_size": 1e300})") << std::numeric_limits<qint64>::max() << "8796093022208.0 MB";
    }
    void documentSize()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, size);
        QFETCH(QString, label);
        const auto doc = CustomerDocument::fromJson(jsonObject(json));
        QCOMPARE(doc.fileSize, size);
        QCOMPARE(doc.sizeLabel(), label);
    }

    void documentIcon_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<DocumentIcon>("icon");
        QTest::newRow("pdf by name in capitals") << "informe.PDF"
                                                 << ""
                                                 << "" << DocumentIcon::pdf;
        // This MIME type contains both "spreadsheet" and "document", so the spreadsheet test has
        // to come first or the file would get the text icon.
        QTest::newRow("sheet before document")
            << "x"
            << ""
            << "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet" << DocumentIcon::spreadsheet;
        // The name says nothing here, so the MIME type alone decides.
        QTest::newRow("image mime") << "x"
                                    << ""
                                    << "image/heic" << DocumentIcon::image;
        QTest::newRow("word") << "carta.docx"
                              << ""
                              << "" << DocumentIcon::textDocument;
        QTest::newRow("archive") << "a.rar"
                                 << ""
                                 << "" << DocumentIcon::archive;
        QTest::newRow("csv by type") << "datos"
                                     << "csv"
                                     << "" << DocumentIcon::spreadsheet;
        // Plain text is not treated as a text document; it gets the generic file icon.
        QTest::newRow("anything else") << "notas.txt"
                                       << "txt"
                                       << "text/plain" << DocumentIcon::file;
    }
    void documentIcon()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, mime);
        QFETCH(DocumentIcon, icon);
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        QCOMPARE((CustomerDocument {.name = name, .type = type, .mimeType = mime}.icon()), icon);
    }

    void articleSnippet()
    {
        // 160 characters is the longest text kept whole. One more and the result is 160 characters
        // plus the ellipsis, 161 in total.
        const QString exact(160, u'a');
        QCOMPARE(KbArticle {.content = exact}.snippet(), exact);
        const QString longer(161, u'b');
        QCOMPARE(KbArticle {.content = longer}.snippet(), QString(160, u'b') + u"…"_qs);
        // Runs of blanks, tabs and line breaks shrink to single spaces, and the ends are trimmed.
        QCOMPARE(KbArticle {.content = u"  uno\n\n dos\t tres  "_qs}.snippet(), QStringLiteral("uno dos tres"));
        // An emoji straddling the cut is dropped whole rather than split in half.
        const QString straddling = QString(159, u'c') + u"😀"_qs + u"tail"_qs;
        // The emoji takes two UTF-16 units, at positions 159 and 160, so a plain cut after 160
        // would keep its first half. The cut moves back to 159 instead.
        const QString snippet = KbArticle {.content = straddling}.snippet();
        QCOMPARE(snippet, QString(159, u'c') + u"…"_qs);
        QCOMPARE(KbArticle::fromJson(jsonObject(R"({"id": 3, "title": null})")).id, QStringLiteral("3"));
    }

    void formFieldsSortedAndRead()
    {
        // The fields arrive out of order and with a non-object entry among them, so this covers
        // both sorting and skipping.
        const auto form = ConversationForm::fromJson(jsonObject(R"({
            "id": "f1", "is_required": true,
            "fields": [{"name": "c", "sort_order": 3}, {"name": "a", "sort_order": 1}, "junk",
                       {"name": "b", "sort_order": 2.9}, {"name": "z", "sort_order": "2"}]})"));
        QStringList order;
        for (const FormField &field : form.fields) {
            order.append(field.name);
        }
        // Comparing whole lists also proves that "junk" left no nameless field behind.
        QCOMPARE(order, (QStringList {u"z"_qs, u"a"_qs, u"b"_qs, u"c"_qs})); // text "2" counts as 0
        QVERIFY(form.isRequired);
        QCOMPARE(form.fields.first().type, QStringLiteral("text"));

        // Empty and null options are dropped, the number 3 becomes text, and " a" keeps its blank.
        // The number 1 does not make a field required.
        const auto field = FormField::fromJson(
            jsonObject(R"({"options": [" a", "", 3, null], "type": "select", "required": 1, "default_value": 5})"));
        QCOMPARE(field.options, (QStringList {u" a"_qs, u"3"_qs}));
        QVERIFY(!field.required);
        QCOMPARE(field.defaultValue, QStringLiteral("5"));
        // An object in place of the list gives no fields, not one field per key.
        QVERIFY(ConversationForm::fromJson(jsonObject(R"({"fields": {"a": {}}})")).fields.isEmpty());
    }

    void formResponses()
    {
        // The form name is read from inside a form object, so plain text there yields no name;
        // response data that is not an object is likewise left empty.
        const auto textForm
            = ConversationFormResponse::fromJson(jsonObject(R"({"form": "Encuesta", "response_data": 1})"));
        QCOMPARE(textForm.formName, QString());
        QVERIFY(textForm.responseData.isEmpty());
        const auto full = ConversationFormResponse::fromJson(
            jsonObject(R"({"form": {"name": "NPS"}, "response_data": {"score": 9}})"));
        QCOMPARE(full.formName, QStringLiteral("NPS"));
        QCOMPARE(full.responseData.value(u"score"_qs).toInt(), 9);
    }
};

// The class carries Q_OBJECT inside a .cpp file, so the moc output has to be included here, after
// the class definition.
QTEST_GUILESS_MAIN(TestCustomer)
#include "tst_customer.moc"
