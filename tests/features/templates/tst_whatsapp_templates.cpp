#include <QTest>
#include <QJsonArray>
#include <QJsonObject>

#include "core/theme/app_theme.h"
#include "data/repositories/api_whatsapp_template_repository.h"
#include "features/email/email_fixture.h"
#include "features/templates/whatsapp_templates_view.h"
#include "shared/async_view.h"
#include "shared/state_views.h"
#include "support/widget_snapshot.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>

using namespace tervanis;
using namespace tervanis::test;

namespace {

// The same constants script the replies and select the recorded requests, so a path changed here
// moves both sides of a test together.
const QString kTemplates = QStringLiteral("/api/v1/wa-cloud/templates");
const QString kSendTemplate = QStringLiteral("/api/v1/wa-cloud/messages/template");

// The defaults describe a template that can be sent. An argument given as "" still writes its key
// with an empty value, so the "missing" account and language cases below are empty strings and not
// absent keys.
QJsonObject waTemplate(const QString &id, const QString &name, const QJsonArray &components,
    const QString &account = "acc-1", const QString &language = "es_MX", const QString &status = "APPROVED",
    const QString &category = "MARKETING")
{
    return QJsonObject {{"id", id}, {"account_id", account}, {"name", name}, {"language", language},
        {"category", category}, {"status", status}, {"components", components}};
}

QJsonObject bodyComponent(const QString &text)
{
    return QJsonObject {{"type", "BODY"}, {"text", text}};
}

// The entries are deliberately out of name order. Sorted without regard to case, the approved ones
// give aviso_cita, Bienvenida, pedido_listo, sin_cuenta; borrador is PENDING and has to be left
// out.
QJsonArray catalogue()
{
    // Each entry carries a case: t-order numbers its header and body separately, t-hello has a
    // lower-case status, no language and no placeholder, t-second starts at {{2}} and belongs to
    // another account, and t-noacc has an empty account. Changing one shifts the counts and
    // messages expected in several tests.
    return QJsonArray {
        waTemplate("t-order", "pedido_listo",
            QJsonArray {QJsonObject {{"type", "HEADER"}, {"format", "TEXT"}, {"text", "Pedido {{1}}"}},
                bodyComponent("Hola {{1}}, tu pedido {{2}} está listo. {{ 01 }}, te esperamos. {{0}}"),
                QJsonObject {{"type", "FOOTER"}, {"text", "Nortia Logística"}},
                QJsonObject {{"type", "BUTTONS"},
                    {"buttons", QJsonArray {QJsonObject {{"text", "Ver pedido"}}, QJsonObject {{"text", "Ayuda"}}}}}}),
        waTemplate("t-hello", "Bienvenida", QJsonArray {bodyComponent("¡Hola! Gracias por escribirnos.")}, "acc-1", "",
            "approved", ""),
        waTemplate("t-second", "aviso_cita", QJsonArray {bodyComponent("Tu cita es el {{2}}.")}, "acc-2", "es"),
        waTemplate("t-noacc", "sin_cuenta", QJsonArray {bodyComponent("Hola {{1}}")}, ""),
        waTemplate("t-pending", "borrador", QJsonArray {bodyComponent("x")}, "acc-1", "es", "PENDING")};
}

} // namespace

class TestWhatsappTemplates : public QObject
{
    Q_OBJECT

    std::unique_ptr<EmailFixture> f;
    // Both panes are created on the fixture's host and are not deleted here. cleanup() clears the
    // pointers before it drops the fixture, so they do not dangle into the next test.
    WhatsappTemplatesCenter *m_center = nullptr;
    WhatsappTemplatesDetail *m_detail = nullptr;

    // Call this after scripting any special list reply and after choosing the theme. The panes sit
    // side by side, 380 + 820 = 1200 wide and 820 high, which is the size the snapshots ask for.
    void makePanes()
    {
        m_center = new WhatsappTemplatesCenter(&f->host);
        m_center->setGeometry(0, 0, 380, 820);
        m_center->show();
        m_detail = new WhatsappTemplatesDetail(&f->host);
        m_detail->setGeometry(380, 0, 820, 820);
        m_detail->show();
    }

    // Selects by a real mouse click on the row, then waits for the detail pane to show a composer
    // for that id. The pointer is good only until another template is selected or the list
    // reloads, since both build a new composer. An id that is not in the model gets no click, and
    // the wait fails.
    TemplateComposer *select(const QString &id)
    {
        const WhatsappTemplateListModel *model = m_center->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->templateAt(row).id == id) {
                // visualRect() is in viewport coordinates, so the click goes to the viewport and
                // not to the list view itself.
                const QRect rect = m_center->listView()->visualRect(model->index(row));
                QTest::mouseClick(m_center->listView()->viewport(), Qt::LeftButton, {}, rect.center());
            }
        }
        TemplateComposer *composer = nullptr;
        // QTRY_VERIFY leaves its function with a bare return, which a function returning a pointer
        // cannot contain, hence the lambda. After a failed wait select() still returns the last
        // composer polled, possibly null or that of the previous template.
        [&] { QTRY_VERIFY((composer = m_detail->composer()) && composer->templateId() == id); }();
        return composer;
    }

private slots:
    // Qt Test runs this before each test function and each data row. Setting the light theme here
    // also undoes a dark row that stopped before its own reset.
    void init()
    {
        AppTheme::apply(AppBrightness::light);
        f = std::make_unique<EmailFixture>();
        QVERIFY(f->env.env.started);
        // These are the default replies. A test that needs another one registers it later for the
        // same method and path, and the newer one answers, as failedSendKeepsEverything() relies
        // on.
        f->standIn().on("GET", kTemplates).json(QJsonObject {{"data", catalogue()}});
        f->standIn().on("POST", kSendTemplate).json(QJsonObject {{"success", true}});
    }
    void cleanup()
    {
        m_center = nullptr;
        m_detail = nullptr;
        f.reset();
    }

    void listShowsApprovedTemplatesByName()
    {
        makePanes();
        // The tester is attached before the rows arrive, so it also checks the signals the model
        // emits while loading; a broken model rule is reported as a test failure.
        QAbstractItemModelTester tester(m_center->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTRY_COMPARE(m_center->model()->rowCount(), 4);
        const auto cell = [this](int row, int role) { return m_center->model()->index(row).data(role).toString(); };
        QCOMPARE(cell(0, WhatsappTemplateListModel::NameRole), "aviso_cita");
        QCOMPARE(cell(1, WhatsappTemplateListModel::NameRole), "Bienvenida");
        QCOMPARE(cell(2, WhatsappTemplateListModel::NameRole), "pedido_listo");
        // Language and the number of fields (header 1 and body 1, 2); no language and no fields: nothing.
        QCOMPARE(cell(2, WhatsappTemplateListModel::SubtitleRole), "es_MX  ·  3 variables");
        QCOMPARE(cell(1, WhatsappTemplateListModel::SubtitleRole), "");
        // The count is of distinct placeholders, not the highest number: this body holds only
        // {{2}} and counts as 1.
        QCOMPARE(cell(0, WhatsappTemplateListModel::SubtitleRole), "es  ·  1 variables");
        QVERIFY(m_detail->emptyView()->isVisible());
    }

    void composerFieldsAndPreview()
    {
        makePanes();
        QTRY_COMPARE(m_center->model()->rowCount(), 4);
        TemplateComposer *composer = select("t-order");
        // Header 1, body 1 and 2 ("{{ 01 }}" is 1 again, "{{0}}" is no placeholder).
        QCOMPARE(composer->headerFields().size(), 1);
        QCOMPARE(composer->bodyFields().size(), 2);
        QCOMPARE(composer->headerFields().at(0)->placeholderText(), "Variable 1 (cabecera)");
        QCOMPARE(composer->bodyFields().at(1)->placeholderText(), "Variable 2 (cuerpo)");
        QCOMPARE(composer->preview()->headerLabel()->text(), "Pedido {{1}}");
        QCOMPARE(composer->preview()->bodyLabel()->text(),
            "Hola {{1}}, tu pedido {{2}} está listo. {{1}}, te esperamos. {{0}}");
        // The leading blank is typed on purpose. It appears in the preview, so "Hola " followed by
        // " Ana" shows two blanks, and both places of variable 1 are filled.
        QTest::keyClicks(composer->bodyFields().at(0), " Ana");
        // Header 1 and body 1 share a number but not a value: this changes the header line and
        // leaves " Ana" in the body.
        QTest::keyClicks(composer->headerFields().at(0), "#48213");
        QCOMPARE(composer->preview()->headerLabel()->text(), "Pedido #48213");
        QCOMPARE(composer->preview()->bodyLabel()->text(),
            "Hola  Ana, tu pedido {{2}} está listo.  Ana, te esperamos. {{0}}");
        QVERIFY(!snapshot(&f->host, "templates/composer-light", QSize(1200, 820)).isEmpty());
    }

    void sendPostsHeaderAndBodyComponents()
    {
        makePanes();
        QTRY_COMPARE(m_center->model()->rowCount(), 4);
        TemplateComposer *composer = select("t-order");
        // The blanks around this value and around the recipient are gone in the posted body, while
        // the blanks inside the phone number stay.
        composer->headerFields().at(0)->setText(" #48213 ");
        composer->bodyFields().at(0)->setText("Ana");
        composer->bodyFields().at(1)->setText("A-7");
        composer->recipientField()->setText("  +52 55 1234 5678 ");
        composer->sendButton()->click();
        // Checked straight after the click, before events run again: the button has to be disabled
        // within the click itself, or a second click could send twice.
        QVERIFY(!composer->sendButton()->isEnabled());
        QTRY_COMPARE(f->notice(), "Plantilla enviada a +52 55 1234 5678");
        const auto sent = f->standIn().requestsTo(kSendTemplate);
        QCOMPARE(sent.size(), 1);
        const auto text = [](const QString &value) { return QJsonObject {{"type", "text"}, {"text", value}}; };
        // The whole object is compared, so an extra key fails the test. Key order is irrelevant,
        // but array order counts: header before body, and body values by placeholder number.
        QCOMPARE(sent.first().json().toObject(),
            (QJsonObject {{"account_id", "acc-1"}, {"to", "+52 55 1234 5678"}, {"template_name", "pedido_listo"},
                {"language", "es_MX"},
                {"components",
                    QJsonArray {QJsonObject {{"type", "header"}, {"parameters", QJsonArray {text("#48213")}}},
                        QJsonObject {{"type", "body"}, {"parameters", QJsonArray {text("Ana"), text("A-7")}}}}}}));
        // The recipient is cleared, the values stay for the next one.
        QCOMPARE(composer->recipientField()->text(), "");
        QCOMPARE(composer->bodyFields().at(0)->text(), "Ana");
        QVERIFY(composer->sendButton()->isEnabled());
    }

    void plainTemplateSendsNoComponents()
    {
        makePanes();
        QTRY_COMPARE(m_center->model()->rowCount(), 4);
        TemplateComposer *composer = select("t-hello");
        QVERIFY(!composer->variablesBlock());
        composer->recipientField()->setText("5215512345678");
        composer->sendButton()->click();
        QTRY_COMPARE(f->env.requestsTo(kSendTemplate), 1);
        // No language, no placeholders: neither key is sent.
        QCOMPARE(f->standIn().requestsTo(kSendTemplate).first().json().toObject(),
            (QJsonObject {{"account_id", "acc-1"}, {"to", "5215512345678"}, {"template_name", "Bienvenida"}}));

        // A template whose only placeholder is 2 sends one positional body value.
        composer = select("t-second");
        composer->bodyFields().at(0)->setText("jueves");
        composer->recipientField()->setText("5215512345678");
        composer->sendButton()->click();
        // The count covers the whole test, so the second send makes it 2.
        QTRY_COMPARE(f->env.requestsTo(kSendTemplate), 2);
        const QJsonArray expected {QJsonObject {{"type", "body"},
            {"parameters", QJsonArray {QJsonObject {{"type", "text"}, {"text", "jueves"}}}}}};
        QCOMPARE(f->standIn().requestsTo(kSendTemplate).last().json().toObject().value("components").toArray(), expected);
    }

    void validationStopsInOrder_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("recipient");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        // This row breaks all three conditions at once (blank recipient, no account, empty value),
        // so its message shows which check comes first. The next row repairs the recipient, and
        // the last one has an account too, leaving only the value at fault.
        QTest::newRow("no recipient before anything else") << "t-noacc" << "  " << "" << "Escribe el teléfono del destinatario";
        QTest::newRow("no account before the values")
            << "t-noacc" << "5551" << "" << "La plantilla no tiene una cuenta de WhatsApp asociada";
        QTest::newRow("a value of blanks is empty") << "t-second" << "5551" << "   "
                                                    << "Rellena todas las variables de la plantilla";
    }
    void validationStopsInOrder()
    {
        QFETCH(QString, id);
        QFETCH(QString, recipient);
        QFETCH(QString, value);
        QFETCH(QString, message);
        makePanes();
        QTRY_COMPARE(m_center->model()->rowCount(), 4);
        TemplateComposer *composer = select(id);
        composer->recipientField()->setText(recipient);
        composer->bodyFields().at(0)->setText(value);
        composer->sendButton()->click();
        QTRY_COMPARE(f->notice(), message);
        QCOMPARE(f->env.requestsTo(kSendTemplate), 0);
        // The preview uses the value as typed, blanks included.
        if (!value.isEmpty()) {
            // The text has one blank before the placeholder and the value adds three, which makes
            // the four blanks before the full stop.
            QCOMPARE(composer->preview()->bodyLabel()->text(), "Tu cita es el    .");
        }
    }

    void failedSendKeepsEverything()
    {
        f->standIn().on("POST", kSendTemplate).status(502).json(QJsonObject {});
        makePanes();
        QTRY_COMPARE(m_center->model()->rowCount(), 4);
        TemplateComposer *composer = select("t-second");
        composer->bodyFields().at(0)->setText("lunes");
        composer->recipientField()->setText("5551");
        composer->sendButton()->click();
        QTRY_COMPARE(f->notice(), "No se pudo enviar la plantilla");
        QTRY_VERIFY(composer->sendButton()->isEnabled());
        QCOMPARE(composer->recipientField()->text(), "5551");
        QCOMPARE(composer->bodyFields().at(0)->text(), "lunes");
    }

    void anotherTemplateOrAReloadStartsOver()
    {
        makePanes();
        QTRY_COMPARE(m_center->model()->rowCount(), 4);
        TemplateComposer *composer = select("t-second");
        composer->bodyFields().at(0)->setText("lunes");
        // Sent, then another template chosen while the answer is on its way: no message for the old one.
        f->standIn().on("POST", kSendTemplate).delay(std::chrono::milliseconds(300)).json(QJsonObject {});
        composer->recipientField()->setText("5551");
        composer->sendButton()->click();
        // The 300 ms delay leaves time for this selection to replace the composer before the
        // answer to its send comes back.
        composer = select("t-order");
        QVERIFY(composer->bodyFields().at(0)->text().isEmpty());
        QTRY_COMPARE(f->env.requestsTo(kSendTemplate), 1);
        // A reload builds the composer again with empty fields.
        composer->bodyFields().at(0)->setText("Ana");
        m_center->refreshButton()->click();
        // The composer is fetched again on each poll because the reload replaces the old one. The
        // empty field is what tells the new composer from the old, which held "Ana".
        QTRY_VERIFY(m_detail->composer() && m_detail->composer()->templateId() == "t-order"
            && m_detail->composer()->bodyFields().at(0)->text().isEmpty());
        QCOMPARE(f->notice(), QString());
    }

    void emptyAndFailedLists()
    {
        f->standIn().on("GET", kTemplates).json(QJsonObject {{"data", QJsonArray {}}}).times(1);
        // Of these two one-time replies the one registered last is used first: the panes meet the
        // 500, and the retry then gets the empty list.
        f->standIn().on("GET", kTemplates).status(500).json(QJsonObject {}).times(1);
        makePanes();
        QTRY_COMPARE(m_center->asyncView()->page(), AsyncView::Page::failure);
        QTRY_COMPARE(m_detail->asyncView()->page(), AsyncView::Page::failure);
        m_center->asyncView()->retryButton()->click();
        QTRY_VERIFY(m_center->emptyView()->isVisible());
    }

    void pictures_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void pictures()
    {
        QFETCH(bool, dark);
        AppTheme::apply(dark ? AppBrightness::dark : AppBrightness::light);
        makePanes();
        QTRY_COMPARE(m_center->model()->rowCount(), 4);
        TemplateComposer *composer = select("t-order");
        composer->headerFields().at(0)->setText("#48213");
        // The second body field is left empty, so the picture shows a filled value and an open
        // placeholder together.
        composer->bodyFields().at(0)->setText("Lucía");
        composer->recipientField()->setText("5215512345678");
        QVERIFY(!snapshot(&f->host, dark ? "templates/sender-dark" : "templates/sender-light", QSize(1200, 820))
                     .isEmpty());
        // The theme belongs to the whole application, not to the fixture, so it has to be put back
        // by hand.
        AppTheme::apply(AppBrightness::light);
    }
};

QTEST_MAIN(TestWhatsappTemplates)
#include "tst_whatsapp_templates.moc"
