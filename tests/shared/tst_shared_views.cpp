/*
 * Checks the shared form, list, detail and window widgets one by one. Most tests build a widget on
 * the stack, show it, wait until it is exposed so that layout and painting are real, and then
 * compare properties, geometry or single pixels of a grabbed image with the theme colours. The
 * theme is global and some tests switch it, so it goes back to light after each one. Pixel
 * positions are used as widget coordinates, which holds at a display scale of 1.
 */
#include <QTest>

#include <QLineEdit>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "shared/auth_form_views.h"
#include "shared/brand_image.h"
#include "shared/detail_widgets.h"
#include "shared/elided_label.h"
#include "shared/state_views.h"
#include "shared/window_caption_bar.h"
#include "shared/window_controls.h"

#include <QToolButton>
#include <QToolTip>

#include <cmath>

#include "shared/search_field.h"

using namespace tervanis;

class TestSharedViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Sets the theme for the first test; cleanup() sets it again for each test or data row that
    // follows.
    void initTestCase() { AppTheme::apply(AppBrightness::light); }
    void cleanup() { AppTheme::apply(AppBrightness::light); }

    void fieldValidatesOnlyWhenAsked()
    {
        AuthField plain(QStringLiteral("Código"));
        // Without a validator any text is accepted, the empty one included.
        QVERIFY(plain.validate());
        QVERIFY(plain.validationMessage().isEmpty());

        AuthField email(QStringLiteral("Correo"));
        // The validator answers with nothing when the text is fine and with the message to show
        // when it is not.
        email.setValidator([](const QString &text) -> std::optional<QString> {
            return text.contains(QLatin1Char('@')) ? std::nullopt : std::optional(QStringLiteral("Correo inválido"));
        });
        email.show();
        email.input()->setText(QStringLiteral("sin-arroba"));
        // Setting the text does not validate: the message appears when validate() is called, not
        // while the user types.
        QVERIFY(email.validationMessage().isEmpty());
        QVERIFY(!email.validate());
        QCOMPARE(email.validationMessage(), QStringLiteral("Correo inválido"));
        // The error is also put on the input as a dynamic property, separate from the message.
        QCOMPARE(email.input()->property("tvError").toBool(), true);
        email.input()->setText(QStringLiteral(" ana@acme.io "));
        // The validator looks for "@" alone, so the blanks around the address do not matter. A
        // passing check must also clear the old message.
        QVERIFY(email.validate());
        QVERIFY(email.validationMessage().isEmpty());
    }

    void fieldOutlineFollowsErrorState()
    {
        AuthField field(QStringLiteral("Correo"));
        // Always fails, so the error state depends just on whether validate() has been called.
        field.setValidator([](const QString &) { return std::optional(QStringLiteral("mal")); });
        field.resize(300, 90);
        field.show();
        // Being exposed is not the same as being active, which is why the focus is waited for
        // separately.
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        // The only input of the window has the focus: brand, 2 wide.
        QTRY_VERIFY(field.input()->hasFocus());
        const QImage focused = field.input()->grab().toImage();
        // Row 1 is the second pixel from the top; brand colour there shows that the outline is 2
        // thick.
        QCOMPARE(focused.pixelColor(focused.width() / 2, 1).rgba(), AppColors::brand().rgba());
        field.validate();
        const QImage focusedError = field.input()->grab().toImage();
        // An error changes the colour of the focused outline but not its width.
        QCOMPARE(focusedError.pixelColor(focusedError.width() / 2, 1).rgba(), AppColors::danger().rgba());
        field.input()->clearFocus();
        QTRY_VERIFY(!field.input()->hasFocus());
        const QImage error = field.input()->grab().toImage();
        QCOMPARE(error.pixelColor(error.width() / 2, 0).rgba(), AppColors::danger().rgba());
        // Without focus the error outline is 1 thick: row 0 is red and row 1 already shows the
        // fill.
        QCOMPARE(error.pixelColor(error.width() / 2, 1).rgba(), AppColors::surfaceSunken().rgba());
    }

    void fieldSubmitsWithEnter()
    {
        AuthField field(QStringLiteral("Contraseña"));
        QString submitted;
        field.setSubmit([&submitted](const QString &text) { submitted = text; });
        field.show();
        QTest::keyClicks(field.input(), QStringLiteral(" secreto "));
        QTest::keyClick(field.input(), Qt::Key_Return);
        // The text arrives with its blanks, since in a password they may be part of it.
        QCOMPARE(submitted, QStringLiteral(" secreto "));
        field.setObscured(true);
        QCOMPARE(field.input()->echoMode(), QLineEdit::Password);
        // findChild returns the first label found, which has to be the caption. The capitals must
        // cover ñ as well.
        QCOMPARE(field.findChild<QLabel *>()->text(), QStringLiteral("CONTRASEÑA"));
    }

    void primaryButtonBusyAndDisabled()
    {
        AuthPrimaryButton button(QStringLiteral("Iniciar sesión"));
        // A button without an action is disabled from the start.
        QVERIFY(!button.isEnabled());
        int presses = 0;
        button.setAction([&presses] { ++presses; });
        button.setBusy(true);
        button.show();
        QVERIFY(button.text().isEmpty());
        // While busy, a child widget takes the place of the text.
        QVERIFY(button.findChild<QWidget *>()->isVisible());
        QTest::mouseClick(&button, Qt::LeftButton);
        // Busy changes the look but does not block clicks. A caller that must not submit twice has
        // to take the action away, as the next step does.
        QCOMPARE(presses, 1);
        button.setAction({});
        QVERIFY(!button.isEnabled());
        button.setBusy(false);
        // The label was kept while busy and comes back without being set again.
        QCOMPARE(button.text(), QStringLiteral("Iniciar sesión"));
    }

    void longErrorWrapsInsideTheCard()
    {
        AuthCard card;
        // 21 characters repeated 20 times give 420, far more than one line of the card can hold.
        auto *error = new AuthError(QStringLiteral("Un mensaje muy largo ").repeated(20));
        card.contentLayout()->addWidget(error);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        // The long message must not widen the card; it can grow in height alone.
        QCOMPARE(card.width(), AuthCard::cardWidth);
        QVERIFY(error->width() <= card.width());
        // More than 60 pixels cannot be a single line of message text, so the label did wrap.
        QVERIFY(error->height() > 60);
    }

    void emptyStateTitleWraps_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow list pane") << 220;
        QTest::newRow("list pane") << 360;
        QTest::newRow("wide detail pane") << 900;
    }

    void emptyStateTitleWraps()
    {
        QFETCH(int, width);
        const QString title = QStringLiteral("No hay conversaciones en este canal. Selecciona una conversación");
        EmptyDetail empty(AppIcons::inbox, title, QStringLiteral("Elige una conversación del inbox."));
        // The same title is tried in three pane widths, since the number of lines depends on the
        // width.
        empty.resize(width, 480);
        empty.show();
        QVERIFY(QTest::qWaitForWindowExposed(&empty));
        const QLabel *label = empty.titleLabel();
        // Every line of the title fits in the label: nothing is cut after the first line.
        const QRect needed = label->fontMetrics().boundingRect(
            QRect(0, 0, label->contentsRect().width(), 10000), Qt::TextWordWrap | Qt::AlignHCenter, title);
        // The measuring rectangle is 10000 high, so the width alone limits the text and the result
        // is the full height that the wrapped title needs.
        QVERIFY2(needed.height() <= label->contentsRect().height(),
            qPrintable(QStringLiteral("%1 > %2").arg(needed.height()).arg(label->contentsRect().height())));
        QVERIFY(label->geometry().right() <= empty.width());
        // Makes sure that the narrow cases really wrap; with a one-line title the height check
        // above would prove little.
        if (width < 400) {
            QVERIFY(needed.height() > label->fontMetrics().lineSpacing()); // it did take more than one line
        }
    }

    void heroTitleStaysReadable_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void heroTitleStaysReadable()
    {
        QFETCH(bool, dark);
        AppTheme::apply(dark ? AppBrightness::dark : AppBrightness::light);
        // No avatar and an empty tag, so the title and the button are what the block has to place.
        DetailHero hero(QStringLiteral("María González"), QStringLiteral("+52 55 1234 5678"), QString(), nullptr,
            new MiniButton(QStringLiteral("Llamar"), AppIcons::call, BtnKind::go));
        hero.resize(520, 96);
        hero.show();
        QVERIFY(QTest::qWaitForWindowExposed(&hero));
        const QImage picture = hero.grab().toImage();
        const QLabel *title = nullptr;
        for (const QLabel *label : hero.findChildren<QLabel *>()) {
            // Keeps the earlier find when a label does not match, so the loop ends with the last
            // label that has this text, or null.
            title = label->text() == QStringLiteral("María González") ? label : title;
        }
        QVERIFY(title);
        // x() is relative to the label's parent. It can be used on the picture because the label
        // sits directly in the hero.
        const int start = title->x();
        // Measured from the text and not from the label's width, as the label may be wider than
        // its text.
        const int end = title->x() + title->fontMetrics().horizontalAdvance(title->text());
        // White text against what the block paints just above the start of the title and above its end.
        const auto luminance = [](const QColor &c) {
            // Turns an sRGB channel from 0 to 1 into linear light, as the contrast formula of WCAG
            // requires.
            const auto channel = [](qreal v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            // The weights add up to 1, so white has luminance 1; that is where the 1.05 below
            // comes from, 1 + 0.05.
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
        };
        // Four pixels above the label no letter is hit, just background. Both ends are checked
        // because the background may change along the title.
        for (const QPoint at : {QPoint(start, title->y() - 4), QPoint(end, title->y() - 4)}) {
            const qreal ratio = 1.05 / (luminance(picture.pixelColor(at)) + 0.05);
            // 4.5 is the WCAG AA minimum for normal text. It holds while the background luminance
            // is at most 1.05 / 4.5 - 0.05, about 0.183.
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 at %2,%3").arg(ratio).arg(at.x()).arg(at.y())));
        }
    }

    void outsideTextIsPlain()
    {
        AuthError error(QStringLiteral("<b>hola</b>"));
        // The message has to be the last label among the children; a label added after it would be
        // checked in its place.
        const auto *label = error.findChildren<QLabel *>().last();
        // By default a QLabel guesses the format and would show this as bold. Plain text keeps
        // tags from outside visible as typed.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        SectionRow row({nullptr, QStringLiteral("<img src=x>"), QString(), nullptr, nullptr, 56});
        QCOMPARE(row.titleLabel()->textFormat(), Qt::PlainText);
    }

    void captionsInCapitals()
    {
        // text() itself returns capitals, so the string is converted and not just drawn with a
        // capitals font.
        QCOMPARE(Eyebrow(QStringLiteral("Colas activas")).text(), QStringLiteral("COLAS ACTIVAS"));
        QCOMPARE(GroupLabel(QStringLiteral("favoritos")).text(), QStringLiteral("FAVORITOS"));
        KpiTile tile(QStringLiteral("llamadas"), QStringLiteral("42"), QStringLiteral("hoy"));
        QCOMPARE(tile.captionLabel()->text(), QStringLiteral("LLAMADAS"));
        // Without a colour argument the figure uses the normal text colour.
        QCOMPARE(tile.valueLabel()->palette().color(QPalette::WindowText).rgba(), AppColors::text().rgba());
    }

    void sectionRowDoesNotShiftWhenSelected()
    {
        // The pointer is kept to compare the position of this very widget before and after the
        // selection.
        auto *leading = new QLabel(QStringLiteral("A"));
        SectionRow row({leading, QStringLiteral("Ventas"), QStringLiteral("3 en cola"), nullptr, nullptr, 56});
        row.resize(280, 56);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        const QPoint before = leading->pos();
        const QPoint titleBefore = row.titleLabel()->pos();
        row.setSelected(true);
        // Half way down the 56 pixel row, at its left edge, the selection is marked in the brand
        // colour. The check is repeated until the repaint has caught up.
        QTRY_COMPARE(row.grab().toImage().pixelColor(0, 28).rgba(), AppColors::brand().rgba());
        // The mark must be painted in space that was there before, so neither the leading widget
        // nor the title moves.
        QCOMPARE(leading->pos(), before);
        QCOMPARE(row.titleLabel()->pos(), titleBefore);
        QCOMPARE(row.grab().toImage().pixelColor(200, 28).rgba(), AppColors::brandSoft().rgba());
    }

    void brandImagePlaceholder_data()
    {
        QTest::addColumn<std::optional<qreal>>("radius");
        QTest::addColumn<qreal>("shown");
        QTest::newRow("given radius") << std::optional<qreal>(10) << 10.0;
        // No radius given falls back to 4, which differs from the 10 of the other row, so the two
        // cases cannot be confused.
        QTest::newRow("default radius") << std::optional<qreal>() << 4.0;
    }

    void brandImagePlaceholder()
    {
        QFETCH(std::optional<qreal>, radius);
        QFETCH(qreal, shown);
        // A path that cannot be loaded must not collapse the layout: the placeholder takes the
        // full 60 by 40 that was asked for.
        BrandImage missing(QStringLiteral("assets/images/missing.png"), 60, 40, radius);
        QVERIFY(missing.isPlaceholder());
        QCOMPARE(missing.size(), QSize(60, 40));
        QCOMPARE(missing.placeholderRadius(), shown);
        // The centre of the placeholder, well away from the rounded corners.
        QCOMPARE(missing.grab().toImage().pixelColor(30, 20).rgba(), AppColors::brandSoft().rgba());

        BrandImage icon(QStringLiteral("assets/icons/app_icon.png"), 44, 44, radius);
        QVERIFY(!icon.isPlaceholder());
        // Drawn from the file (decoded at the drawn size): not the placeholder's colour in the middle.
        QVERIFY(icon.grab().toImage().pixelColor(22, 22).rgba() != AppColors::brandSoft().rgba());
        // Asked again after painting, so a picture that fails only when it is drawn is noticed
        // too.
        QVERIFY(!icon.isPlaceholder());
        // With no width given, it has to follow from the picture; just the height of 56 is fixed.
        BrandImage logo(QStringLiteral("assets/images/logo.png"), std::nullopt, 56);
        QCOMPARE(logo.height(), 56);
        QVERIFY(logo.width() > 0);
    }

    void miniButtonGoIsTheSameGreenInBothModes()
    {
        for (const auto mode : {AppBrightness::light, AppBrightness::dark}) {
            AppTheme::apply(mode);
            MiniButton go(QStringLiteral("Llamar"), AppIcons::call, BtnKind::go);
            go.resize(go.sizeHint());
            go.show();
            QVERIFY(QTest::qWaitForWindowExposed(&go));
            // Two pixels below the top edge, above icon and text, so the fill itself is read.
            QCOMPARE(go.grab().toImage().pixelColor(go.width() / 2, 2).rgba(), 0xFF10A76Du);
            // The static lookup must agree with what is painted, in both modes.
            QCOMPARE(MiniButton::fillFor(BtnKind::go).rgba(), 0xFF10A76Du);
        }
    }

    // The icon is a pixmap drawn in the text colour: it must be redrawn in the new mode's colour.
    void miniButtonIconFollowsTheMode()
    {
        MiniButton normal(QStringLiteral("Copiar"), AppIcons::call, BtnKind::normal);
        normal.show();
        // The edges of the glyph are smoothed and partly transparent, so the most opaque pixel is
        // taken as the colour the icon was drawn in.
        const auto strongestPixel = [&normal] {
            const QImage image = normal.icon().pixmap(14).toImage();
            // Starts at alpha 0, so any pixel with some cover replaces it.
            QColor best(Qt::transparent);
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (image.pixelColor(x, y).alpha() > best.alpha()) {
                        best = image.pixelColor(x, y);
                    }
                }
            }
            // rgb() leaves out the alpha, so an icon that is nowhere fully opaque can still match.
            return best.rgb();
        };
        QCOMPARE(strongestPixel(), AppColors::text().rgb());
        // The button is not built again, so it has to renew its icon when the theme changes.
        AppTheme::apply(AppBrightness::dark);
        QCOMPARE(strongestPixel(), AppColors::text().rgb());
        // Pins the dark text colour. Without it, the comparison above would also pass if the mode
        // had not changed at all.
        QCOMPARE(AppColors::text().rgba(), 0xFFE6EAF0u);
    }

    void infoRowLeadingWinsOverIcon()
    {
        // Both an icon and a leading widget are given; the widget wins and no icon tile is made.
        InfoRow both({QStringLiteral("Teléfono"), QStringLiteral("+34 600"), AppIcons::phone,
            new QLabel(QStringLiteral("L")), nullptr, true, true});
        QVERIFY(!both.hasIconTile());
        InfoRow icon({QStringLiteral("Teléfono"), QStringLiteral("+34 600"), AppIcons::phone, nullptr, nullptr});
        QVERIFY(icon.hasIconTile());
    }

    void panelHeaderElides()
    {
        PanelHeader header(QStringLiteral("Una cabecera con un título larguísimo que no cabe"), new QLabel("x"));
        // 160 pixels is far too narrow for this title next to the trailing label.
        header.resize(160, 52);
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        // The label's own text ends in the ellipsis U+2026, so the string is shortened and not
        // just cut off when painted.
        QVERIFY(header.titleLabel()->text().endsWith(QChar(0x2026)));
    }

    void searchFieldHandsOnTheWholeText()
    {
        QStringList seen;
        SearchField field(QStringLiteral("Buscar"), [&seen](const QString &text) { seen << text; });
        field.show();
        QTest::keyClicks(&field, QStringLiteral("Ñu"));
        // Typing goes key by key, so the callback runs once per letter and gets the whole text so
        // far each time.
        QCOMPARE(seen, (QStringList {QStringLiteral("Ñ"), QStringLiteral("Ñu")}));
        QCOMPARE(field.placeholderText(), QStringLiteral("Buscar"));
    }

    void windowButtonTooltipAfterHover()
    {
        WindowControls controls;
        controls.show();
        QVERIFY(QTest::qWaitForWindowExposed(&controls));
        // The enter event is made by hand, so the test does not depend on where the real mouse
        // pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), controls.closeButton()->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(controls.closeButton(), &enter);
        // The tooltip may come after a delay, so the text is polled.
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("Cerrar"));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(controls.closeButton(), &leave);
        // Hiding can lag behind the leave event as well, hence another wait.
        QTRY_VERIFY(QToolTip::text().isEmpty());
    }

    void windowButtonsAndCaption()
    {
        QWidget window;
        // Without a native frame, the bar is what offers moving and closing to the user.
        window.setWindowFlag(Qt::FramelessWindowHint);
        auto *bar = new WindowCaptionBar(&window);
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(bar->height(), 38);
        // The names are compared in Spanish, so the test counts on the application's starting
        // locale.
        QCOMPARE(bar->controls()->closeButton()->accessibleName(), QStringLiteral("Cerrar"));
        QCOMPARE(bar->controls()->minimizeButton()->accessibleName(), QStringLiteral("Minimizar"));
        QCOMPARE(bar->controls()->maximizeButton()->accessibleName(), QStringLiteral("Maximizar / restaurar"));

        // Sent to the bar itself, half way down its 38 pixels, not to one of its buttons.
        QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(50, 19));
        // The window system may apply the new state later, so each change is waited for before the
        // next click; otherwise the toggle could start from the old state.
        QTRY_VERIFY(window.isMaximized());
        QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(50, 19));
        QTRY_VERIFY(!window.isMaximized());
        // The button must do the same as the double click, starting from the restored window.
        bar->controls()->maximizeButton()->click();
        QTRY_VERIFY(window.isMaximized());
        bar->controls()->closeButton()->click();
        // The window is on the stack, so closing hides it and it can still be asked here.
        QTRY_VERIFY(!window.isVisible());
    }
};

QTEST_MAIN(TestSharedViews)
#include "tst_shared_views.moc"
