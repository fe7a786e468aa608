#include "core/theme/app_fonts.h"

#include <QByteArray>
#include <QFont>
#include <QFontDatabase>
#include <QResource>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <optional>

// Outside any namespace, as Q_INIT_RESOURCE requires: the fonts are linked from a static library and would
// otherwise be dropped by the linker.
static void initFontResources()
{
    Q_INIT_RESOURCE(tervanis_fonts);
}

namespace tervanis {

namespace {

// The family the theme asks for; no Debian package ships it, so it resolves to the bundled text font.
const QString themeFamily = QStringLiteral("Poppins");

// A bundled font and the family and style it provides.
struct BundledFont
{
    QString AppFontFamilies::*role;
    const char *file;
    const char *family;
    const char *style; // as the font names it, spaces left out
};

const BundledFont kBundledFonts[] = {
    {&AppFontFamilies::text, "Inter-Regular.otf", "Inter", "Regular"},
    {&AppFontFamilies::text, "Inter-Medium.otf", "Inter", "Medium"},
    {&AppFontFamilies::text, "Inter-SemiBold.otf", "Inter", "SemiBold"},
    {&AppFontFamilies::text, "Inter-Bold.otf", "Inter", "Bold"},
    {&AppFontFamilies::icons, "MaterialIcons-Regular.ttf", "Material Icons", "Regular"},
    {&AppFontFamilies::emoji, "NotoColorEmoji.ttf", "Noto Color Emoji", "Regular"},
};

QString compactStyle(QString style)
{
    return style.remove(QLatin1Char(' ')).toLower();
}

// Whether the system's fonts already hold this family in this style. Where they do, the font database answers
// with the system's file either way, so parsing the bundled copy (megabytes, for the emoji) only costs start-up
// time and memory.
bool systemProvides(const BundledFont &font)
{
    // A family the system lacks has no styles. (hasFamily() would also resolve the name as a fontconfig alias,
    // one configuration pass per call: the styles of the exact name are what is asked here.)
    const QString family = QString::fromLatin1(font.family);
    const QString wanted = compactStyle(QString::fromLatin1(font.style));
    const QStringList styles = QFontDatabase::styles(family);
    return std::any_of(
        styles.begin(), styles.end(), [&wanted](const QString &style) { return compactStyle(style) == wanted; });
}

QString addFont(const QString &file)
{
    const QResource resource(QStringLiteral(":/fonts/") + file);
    if (!resource.isValid()) {
        qWarning().noquote() << "fuente no encontrada en los recursos:" << file;
        return {};
    }
    // The resources are stored uncompressed: register the linked-in bytes without copying them.
    const QByteArray data = resource.compressionAlgorithm() == QResource::NoCompression
        ? QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size())
        : resource.uncompressedData();
    const int id = QFontDatabase::addApplicationFontFromData(data);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        qWarning().noquote() << "no se pudo cargar la fuente" << file;
        return {};
    }
    return families.first();
}

} // namespace

AppFontFamilies registerAppFonts()
{
    static std::optional<AppFontFamilies> registered;
    if (registered) {
        return *registered;
    }
    initFontResources();

    AppFontFamilies families;
    for (const BundledFont &font : kBundledFonts) {
        QString family;
        if (systemProvides(font)) {
            family = QString::fromLatin1(font.family);
        } else {
            family = addFont(QString::fromLatin1(font.file));
            if (!family.isEmpty()) {
                families.bundled.append(QString::fromLatin1(font.file));
            }
        }
        QString &slot = families.*font.role;
        if (slot.isEmpty()) {
            slot = family;
        }
    }

    if (!families.text.isEmpty()) {
        QFont::insertSubstitution(themeFamily, families.text);
    }
    // Emoji missing from the text font are drawn in colour first, before any monochrome emoji of a system font.
    if (!families.text.isEmpty() && !families.emoji.isEmpty()) {
        QFont::insertSubstitution(families.text, families.emoji);
    }
    registered = families;
    return families;
}

} // namespace tervanis
