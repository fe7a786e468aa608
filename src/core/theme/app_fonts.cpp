#include "core/theme/app_fonts.h"

#include <QByteArray>
#include <QFont>
#include <QFontDatabase>
#include <QResource>
#include <QStringList>
#include <QtGlobal>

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
    for (const char *file : {"Inter-Regular.otf", "Inter-Medium.otf", "Inter-SemiBold.otf", "Inter-Bold.otf"}) {
        const QString family = addFont(QString::fromLatin1(file));
        if (families.text.isEmpty()) {
            families.text = family;
        }
    }
    families.icons = addFont(QStringLiteral("MaterialIcons-Regular.ttf"));
    families.emoji = addFont(QStringLiteral("NotoColorEmoji.ttf"));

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
