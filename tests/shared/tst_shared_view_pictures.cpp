/*
 * Builds one large page from the shared widgets and saves a picture of it for each pairing of
 * light or dark with Spanish or English. Helper functions make the columns, and the test sets
 * theme and locale, puts the columns side by side, takes the snapshot and then takes another of
 * the open emoji picker. Most of the result is meant to be looked at; the code itself checks that
 * the pictures were written, that the picker opens and that one background pixel has the theme's
 * colour. Theme and locale are application-wide, so they must be set before the widgets are built.
 */
#include <QTest>

#include <QGridLayout>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/i18n/app_localizations.h"
#include "core/network/app_failure.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "shared/async_view.h"
#include "shared/auth_form_views.h"
#include "shared/avatar.h"
#include "shared/brand_image.h"
#include "shared/detail_widgets.h"
#include "shared/emoji_picker.h"
#include "shared/search_field.h"
#include "shared/state_views.h"
#include "shared/window_caption_bar.h"
#include "support/widget_snapshot.h"

using namespace tervanis;

namespace {

// Returns a card without a parent; the layout it is added to makes it a child of the page. The
// validator set here keeps a reference to l10n, so that object must live as long as the card.
QWidget *signInColumn(const AppLocalizations &l10n)
{
    auto *card = new AuthCard;
    auto *layout = card->contentLayout();
    layout->addWidget(new AuthBrandHeader(l10n.signIn(), l10n.signInSubtitle()));
    auto *email = new AuthField(l10n.emailLabel());
    email->setHint(AppLocalizations::emailHint());
    // Refuses whatever text it gets, so that the validate() call below puts the field in its error
    // state for the picture.
    email->setValidator([&l10n](const QString &) { return std::optional(l10n.invalidEmail()); });
    email->validate();
    auto *password = new AuthField(l10n.passwordLabel());
    password->setObscured(true);
    password->input()->setText(QStringLiteral("secreto"));
    auto *eye = new QToolButton;
    eye->setProperty("tvRole", QStringLiteral("iconButton"));
    // The icon is a character of the icon font, so font and text have to be set together.
    eye->setFont(AppIcons::font(18));
    eye->setText(AppIcons::glyph(AppIcons::visibilityOff));
    password->setTrailing(eye);
    layout->addWidget(email);
    layout->addWidget(password);
    layout->addWidget(new AuthError(l10n.resetEmailFailed()));
    auto *submit = new AuthPrimaryButton(l10n.signIn());
    // An empty action is enough to enable the button; without one it would be drawn disabled.
    submit->setAction([] {});
    layout->addWidget(submit);
    auto *busy = new AuthPrimaryButton(l10n.verify());
    busy->setBusy(true);
    layout->addWidget(busy);
    auto *forgot = new QPushButton(l10n.forgotPassword());
    forgot->setProperty("tvRole", QStringLiteral("textButton"));
    layout->addWidget(forgot, 0, Qt::AlignHCenter);
    layout->addWidget(new BrevaltFooter);
    return card;
}

QWidget *listColumn()
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    // The title is long on purpose, to show how the header copes when it shares the width with a
    // button.
    layout->addWidget(new PanelHeader(QStringLiteral("Contactos de la empresa con un nombre largo"),
        new MiniButton(QStringLiteral("Nuevo"), AppIcons::person, BtnKind::primary)));
    layout->addWidget(new SearchField(QStringLiteral("Buscar contacto")));
    layout->addWidget(new Eyebrow(QStringLiteral("Colas activas")));
    const QList<std::pair<QString, QString>> people = {{QStringLiteral("Ana Pérez"), QStringLiteral("available")},
        {QStringLiteral("Luis Gómez"), QStringLiteral("dnd")},
        {QStringLiteral("Marta Núñez"), QStringLiteral("on_break")}};
    layout->addWidget(new GroupLabel(QStringLiteral("Favoritos")));
    bool first = true;
    for (const auto &[name, status] : people) {
        // The first letter of the name and the first after the space: "Ana Pérez" gives "AP".
        const QString initials = name.left(1) + name.section(QLatin1Char(' '), 1).left(1);
        auto *row = new SectionRow({new Avatar(initials, AvatarPalette::colorFor(name), 36, status), name,
            QStringLiteral("Ext. 1001 · ") + status, nullptr, nullptr, 56});
        // Just the first row is selected, so the picture holds both states next to each other.
        row->setSelected(first);
        first = false;
        layout->addWidget(row);
    }
    auto *avatars = new QHBoxLayout;
    for (const QString &status : {QStringLiteral("available"), QStringLiteral("busy"), QStringLiteral("paused"),
             QStringLiteral("wrap_up"), QStringLiteral("offline"), QString()}) {
        // The status also serves as the colour key, so avatars with the same initials can differ
        // in fill as well as in dot.
        avatars->addWidget(new Avatar(QStringLiteral("TV"), AvatarPalette::colorFor(status), 40, status));
    }
    avatars->addStretch(1);
    layout->addLayout(avatars);
    // This and the next widget both have stretch 1 and divide the height that the rows above leave
    // over.
    layout->addWidget(new ListEmpty(AppIcons::inbox, QStringLiteral("Sin conversaciones")), 1);
    layout->addWidget(new EmptyDetail(AppIcons::person, QStringLiteral("Selecciona un contacto"),
                          QStringLiteral("Elige un contacto de la lista para ver sus datos y llamadas.")),
        1);
    return column;
}

QWidget *detailColumn()
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DetailHero(QStringLiteral("Ana Pérez"), QStringLiteral("ana@acme.io · Ventas"),
        QStringLiteral("VIP"), new Avatar(QStringLiteral("AP"), AvatarPalette::colorFor("Ana"), 48),
        new MiniButton(QStringLiteral("Llamar"), AppIcons::call, BtnKind::go)));
    auto *tiles = new QHBoxLayout;
    tiles->addWidget(new KpiTile(QStringLiteral("llamadas"), QStringLiteral("128"), QStringLiteral("hoy")));
    // The extra argument gives this tile's figure its own colour; the tile before it keeps the
    // default.
    tiles->addWidget(new KpiTile(
        QStringLiteral("perdidas"), QStringLiteral("7"), QStringLiteral("últimas 24 h"), AppColors::danger()));
    layout->addLayout(tiles);
    // The mail value contains literal tags, so the picture shows whether they are drawn as text or
    // taken as markup.
    layout->addWidget(new InfoCard(
        {new InfoRow({QStringLiteral("Teléfono"), QStringLiteral("+34 600 123 456"), AppIcons::phone, nullptr,
             new MiniButton(QStringLiteral("Copiar"), std::nullopt, BtnKind::normal), true, true}),
            new InfoRow({QStringLiteral("Correo"), QStringLiteral("<b>ana@acme.io</b>"), AppIcons::email, nullptr,
                nullptr, false, false})}));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(new MiniButton(QStringLiteral("Normal"), std::nullopt, BtnKind::normal));
    buttons->addWidget(new MiniButton(QStringLiteral("Primario"), AppIcons::chevronRight, BtnKind::primary));
    buttons->addWidget(new MiniButton(QStringLiteral("Llamar"), AppIcons::call, BtnKind::go));
    // The callback is empty because the gallery opens the picker but never picks from it.
    buttons->addWidget(new EmojiButton({}, AppLocalizations::emoji()));
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // Three views side by side: the padlock, the retry panel, and one left in the state it starts
    // in.
    auto *locked = new AsyncView(new QLabel);
    locked->setStatus(AsyncStatus::error(FailureKind::unauthorized));
    auto *offline = new AsyncView(new QLabel);
    offline->setStatus(AsyncStatus::error(FailureKind::network));
    auto *states = new QHBoxLayout;
    states->addWidget(locked);
    states->addWidget(offline);
    states->addWidget(new AsyncView(new QLabel));
    layout->addLayout(states, 1);
    return column;
}

} // namespace

class TestSharedViewPictures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Fonts must be registered before the first widget measures or draws text with them.
    void initTestCase() { registerAppFonts(); }
    void cleanupTestCase()
    {
        AppTheme::apply(AppBrightness::light);
        AppLocalizations::setLocale(QLocale(QLocale::Spanish));
    }

    void gallery_data()
    {
        QTest::addColumn<AppBrightness>("mode");
        QTest::addColumn<QString>("language");
        // The row names also become part of the picture file names, so renaming a row renames its
        // files.
        QTest::newRow("light-es") << AppBrightness::light << "es";
        QTest::newRow("light-en") << AppBrightness::light << "en";
        QTest::newRow("dark-es") << AppBrightness::dark << "es";
        QTest::newRow("dark-en") << AppBrightness::dark << "en";
    }

    void gallery()
    {
        QFETCH(AppBrightness, mode);
        QFETCH(QString, language);
        // The columns read their texts while they are being built, so a later change of locale
        // would not reach the strings passed in here.
        AppTheme::apply(mode);
        AppLocalizations::setLocale(QLocale(language));
        const AppLocalizations &l10n = AppLocalizations::current();

        // The page lives on the stack and owns the widgets through its layouts, so each row starts
        // from nothing.
        QWidget page;
        page.setProperty("tvRole", QStringLiteral("page"));
        auto *outer = new QVBoxLayout(&page);
        outer->setContentsMargins(0, 0, 0, 16);
        outer->addWidget(new WindowCaptionBar);
        auto *grid = new QHBoxLayout;
        grid->setContentsMargins(16, 0, 16, 0);
        grid->setSpacing(24);
        // Of 1360 pixels the side margins take 32 and the gaps 48. The sign-in column has no
        // stretch and keeps its own width; the other two share the rest of the 1280 by equal
        // stretch.
        grid->addWidget(signInColumn(l10n), 0, Qt::AlignTop);
        grid->addWidget(listColumn(), 1);
        grid->addWidget(detailColumn(), 1);
        outer->addLayout(grid, 1);

        const QString name = QStringLiteral("shared/gallery-") + QTest::currentDataTag();
        const QString path = test::snapshot(&page, name, QSize(1360, 900));
        // An empty path means that no picture was saved, so this has to hold before the file is
        // loaded.
        QVERIFY(!path.isEmpty());
        const QImage image(path);
        // x = 2 is inside the 16 pixel side margin and y = 60 is below the caption bar, so nothing
        // but the page background is painted there.
        QCOMPARE(image.pixelColor(2, 60).rgba(), AppColors::bg().rgba());

        auto *emoji = page.findChild<EmojiButton *>();
        QMenu *picker = emoji->openPicker();
        // The popup must be on screen before it is pictured.
        QTRY_VERIFY(picker->isVisible());
        QVERIFY(!test::snapshot(picker, QStringLiteral("shared/emoji-") + QTest::currentDataTag()).isEmpty());
        // Closed here so that the popup is not left open while the page under it is destroyed.
        picker->close();
    }
};

QTEST_MAIN(TestSharedViewPictures)
#include "tst_shared_view_pictures.moc"
