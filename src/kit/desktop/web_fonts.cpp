#include "kit/desktop/web_fonts.h"

#if defined(__linux__)
#include <fontconfig/fontconfig.h>
#endif

namespace kit {

void excludeWebFonts()
{
#if defined(__linux__)
    // A configuration of our own, built before anything asks for fonts: the toolkit's own initialisation then
    // finds it in place and reads no other.
    FcConfig *config = FcInitLoadConfig();
    if (!config) {
        return;
    }
    static const FcChar8 kRejectWebFonts[] = "<?xml version=\"1.0\"?><fontconfig><selectfont><rejectfont>"
                                             "<glob>*.woff</glob><glob>*.woff2</glob>"
                                             "</rejectfont></selectfont></fontconfig>";
    if (FcConfigParseAndLoadFromMemory(config, kRejectWebFonts, FcTrue) && FcConfigBuildFonts(config)) {
        FcConfigSetCurrent(config); // takes its own reference
    }
    FcConfigDestroy(config);
#endif
}

} // namespace kit
