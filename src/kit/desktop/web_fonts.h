#pragma once

namespace kit {

// Leaves web fonts (WOFF and WOFF2 files) out of the system's font list for this process. Some desktop font
// packages install the same family as TrueType and as web fonts; the font list may then answer with the
// compressed copy, which must be unpacked in full before its first glyph is drawn. A desktop application only
// needs the installable files. Call before the first font is used (before the application object exists).
// Does nothing where the system's fonts are not read through fontconfig.
void excludeWebFonts();

} // namespace kit
