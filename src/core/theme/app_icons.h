/*
 * Names the code points the interface uses as icons and declares the helpers that turn one into
 * text, a font or a picture. A widget that shows text can take glyph() as its text and font() as
 * its font; icon() paints the same glyph into a QIcon for places that want a picture. The values
 * lie in Unicode's private use area, where a character has no standard meaning and another font
 * may hold a different picture or none. Text made by glyph() therefore has to be shown with
 * font().
 */
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

namespace tervanis {

// Icons are glyphs of the bundled Material Icons font, drawn as text so they take the colour of their label.
namespace AppIcons {

// The constants are char16_t, so a code point has to fit in 16 bits. inline gives each one a
// single definition shared by the source files that include this header. The names down to
// chevronRight are not sorted, so look here as well as in the sorted run below before adding one:
// declaring a name twice does not compile.
inline constexpr char16_t search = 0xe8b6;
inline constexpr char16_t lock = 0xe897;
// Two above lock, while visibilityOff is one above visibility: the distance between related glyphs
// varies, so one cannot be computed from the other.
inline constexpr char16_t lockOutline = 0xe899;
inline constexpr char16_t cloudOff = 0xe2c1;
inline constexpr char16_t minimize = 0xe15b;
inline constexpr char16_t cropSquare = 0xe3c6;
// POSIX has a global close() too. Writing AppIcons::close keeps them apart, whereas a using
// directive for this namespace can make the bare name ambiguous. The same holds for link, pause,
// send and sync.
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t errorOutline = 0xe001;
inline constexpr char16_t visibility = 0xe8f4;
inline constexpr char16_t visibilityOff = 0xe8f5;
inline constexpr char16_t badge = 0xea67;
inline constexpr char16_t timer = 0xe425;
inline constexpr char16_t sentimentSatisfied = 0xe0ed;
inline constexpr char16_t inbox = 0xe156;
inline constexpr char16_t person = 0xe7fd;
// phone and call are different code points, 0xE0CD and 0xE0B0, and so are email and mail, 0xE0BE
// and 0xE158. Swapping such names changes the glyph that is asked for.
inline constexpr char16_t phone = 0xe0cd;
inline constexpr char16_t email = 0xe0be;
inline constexpr char16_t call = 0xe0b0;
inline constexpr char16_t chevronRight = 0xe5cc;
// From here on the names run alphabetically, ignoring case; a new one put in its place keeps the
// list easy to search.
inline constexpr char16_t add = 0xe145;
inline constexpr char16_t alternateEmail = 0xe0e6;
inline constexpr char16_t apps = 0xe5c3;
inline constexpr char16_t archive = 0xe149;
inline constexpr char16_t arrowDropDown = 0xe5c5;
inline constexpr char16_t arrowForward = 0xe5c8;
inline constexpr char16_t arrowUpward = 0xe5d8;
inline constexpr char16_t assignment = 0xe85d;
inline constexpr char16_t attachFile = 0xe226;
inline constexpr char16_t autoAwesome = 0xe65f;
inline constexpr char16_t backspace = 0xe14a;
inline constexpr char16_t block = 0xe14b;
inline constexpr char16_t bolt = 0xea0b;
inline constexpr char16_t business = 0xe0af;
inline constexpr char16_t calendarToday = 0xe935;
inline constexpr char16_t callEnd = 0xe0b1;
inline constexpr char16_t callMade = 0xe0b2;
inline constexpr char16_t callMissed = 0xe0b4;
inline constexpr char16_t callReceived = 0xe0b5;
inline constexpr char16_t campaign = 0xef49;
inline constexpr char16_t category = 0xe574;
inline constexpr char16_t chat = 0xe0b7;
inline constexpr char16_t chatBubble = 0xe0ca;
inline constexpr char16_t chatBubbleOutline = 0xe0cb;
inline constexpr char16_t check = 0xe5ca;
// The box with and without its tick are two glyphs, so a view that shows a state has to change the
// text, not only the colour.
inline constexpr char16_t checkBox = 0xe834;
inline constexpr char16_t checkBoxOutlineBlank = 0xe835;
// Its outline form is 193 code points further on, 0xE92D against 0xE86C.
inline constexpr char16_t checkCircle = 0xe86c;
inline constexpr char16_t checkCircleOutline = 0xe92d;
// One below chevronRight, 0xE5CC, which stands in the unsorted group above.
inline constexpr char16_t chevronLeft = 0xe5cb;
// A different code point from close, which is 0xE5CD.
inline constexpr char16_t clear = 0xe14c;
inline constexpr char16_t contactPage = 0xf22e;
inline constexpr char16_t contacts = 0xe0ba;
inline constexpr char16_t contentCopy = 0xe14d;
inline constexpr char16_t description = 0xe873;
inline constexpr char16_t desktopWindows = 0xe30c;
inline constexpr char16_t dialpad = 0xe0bc;
inline constexpr char16_t done = 0xe876;
inline constexpr char16_t doneAll = 0xe877;
inline constexpr char16_t dragIndicator = 0xe945;
inline constexpr char16_t edit = 0xe3c9;
inline constexpr char16_t editNote = 0xe745;
inline constexpr char16_t emojiEvents = 0xea23;
// 0xE000 is the first code point of the private use area and the lowest value in this list.
inline constexpr char16_t error = 0xe000;
inline constexpr char16_t eventRepeat = 0xeb7b;
inline constexpr char16_t expandLess = 0xe5ce;
inline constexpr char16_t expandMore = 0xe5cf;
inline constexpr char16_t factCheck = 0xf0c5;
inline constexpr char16_t favorite = 0xe87d;
inline constexpr char16_t fiberManualRecord = 0xe061;
inline constexpr char16_t fileDownload = 0xe2c4;
inline constexpr char16_t fileUpload = 0xe2c6;
inline constexpr char16_t filterAlt = 0xef4f;
inline constexpr char16_t flag = 0xe153;
inline constexpr char16_t folder = 0xe2c7;
inline constexpr char16_t folderOpen = 0xe2c8;
inline constexpr char16_t folderZip = 0xeb2c;
inline constexpr char16_t formatBold = 0xe238;
inline constexpr char16_t formatClear = 0xe239;
inline constexpr char16_t formatColorFill = 0xe23a;
inline constexpr char16_t formatColorText = 0xe23c;
inline constexpr char16_t formatIndentDecrease = 0xe23d;
inline constexpr char16_t formatIndentIncrease = 0xe23e;
inline constexpr char16_t formatItalic = 0xe23f;
inline constexpr char16_t formatListBulleted = 0xe241;
inline constexpr char16_t formatListNumbered = 0xe242;
inline constexpr char16_t formatQuote = 0xe244;
inline constexpr char16_t formatUnderline = 0xe249;
inline constexpr char16_t forum = 0xe0bf;
// A different code point from arrowForward, which is 0xE5C8.
inline constexpr char16_t forward = 0xe154;
// Material Icons calls this glyph public, a C++ keyword that cannot name a constant.
inline constexpr char16_t globe = 0xe80b;
inline constexpr char16_t group = 0xe7ef;
inline constexpr char16_t groupAdd = 0xe7f0;
// The highest value in this list, still inside the private use area, which ends at 0xF8FF.
inline constexpr char16_t groups = 0xf233;
inline constexpr char16_t headsetMic = 0xe311;
inline constexpr char16_t hearing = 0xe023;
inline constexpr char16_t history = 0xe889;
inline constexpr char16_t hourglassEmpty = 0xe88b;
inline constexpr char16_t image = 0xe3f4;
inline constexpr char16_t infoOutline = 0xe88f;
inline constexpr char16_t insertDriveFile = 0xe24d;
inline constexpr char16_t insights = 0xf092;
inline constexpr char16_t keyboard = 0xe312;
inline constexpr char16_t label = 0xe892;
inline constexpr char16_t labelOutline = 0xe893;
inline constexpr char16_t leaderboard = 0xf20c;
inline constexpr char16_t lightbulb = 0xe0f0;
inline constexpr char16_t link = 0xe157;
inline constexpr char16_t localFireDepartment = 0xef55;
inline constexpr char16_t locationOn = 0xe0c8;
inline constexpr char16_t login = 0xea77;
inline constexpr char16_t logout = 0xe9ba;
inline constexpr char16_t mail = 0xe158;
inline constexpr char16_t markAsUnread = 0xe9bc;
inline constexpr char16_t menu = 0xe5d2;
inline constexpr char16_t menuBook = 0xea19;
inline constexpr char16_t mic = 0xe029;
inline constexpr char16_t micOff = 0xe02b;
inline constexpr char16_t militaryTech = 0xea3f;
inline constexpr char16_t moreVert = 0xe5d4;
inline constexpr char16_t movie = 0xe02c;
inline constexpr char16_t musicNote = 0xe405;
inline constexpr char16_t note = 0xe06f;
inline constexpr char16_t noteAdd = 0xe89c;
inline constexpr char16_t notes = 0xe26c;
inline constexpr char16_t notificationsActive = 0xe7f7;
inline constexpr char16_t openInNew = 0xe89e;
inline constexpr char16_t pause = 0xe034;
inline constexpr char16_t pauseCircleOutline = 0xe036;
inline constexpr char16_t people = 0xe7fb;
inline constexpr char16_t personAdd = 0xe7fe;
inline constexpr char16_t personAddAlt1 = 0xef65;
inline constexpr char16_t phoneCallback = 0xe649;
inline constexpr char16_t phoneDisabled = 0xe9cc;
inline constexpr char16_t phoneForwarded = 0xe61c;
inline constexpr char16_t pictureAsPdf = 0xe415;
inline constexpr char16_t place = 0xe55f;
inline constexpr char16_t playArrow = 0xe037;
inline constexpr char16_t playCircleOutline = 0xe039;
// Here the checked form is one above the off form, while checkBox is one below its blank form: the
// order of the values says nothing about the state.
inline constexpr char16_t radioButtonChecked = 0xe837;
inline constexpr char16_t radioButtonOff = 0xe836;
inline constexpr char16_t recordVoiceOver = 0xe91f;
inline constexpr char16_t redo = 0xe15a;
inline constexpr char16_t refresh = 0xe5d5;
inline constexpr char16_t repeat = 0xe040;
inline constexpr char16_t reply = 0xe15e;
inline constexpr char16_t replyAll = 0xe15f;
inline constexpr char16_t schedule = 0xe8b5;
inline constexpr char16_t screenShare = 0xe0e2;
inline constexpr char16_t send = 0xe163;
inline constexpr char16_t sms = 0xe625;
inline constexpr char16_t star = 0xe838;
inline constexpr char16_t starBorder = 0xe83a;
inline constexpr char16_t stop = 0xe047;
inline constexpr char16_t strikethroughS = 0xe257;
inline constexpr char16_t supportAgent = 0xf0e2;
inline constexpr char16_t swapCalls = 0xe0d7;
inline constexpr char16_t swapHoriz = 0xe8d4;
inline constexpr char16_t sync = 0xe627;
inline constexpr char16_t systemUpdate = 0xe62a;
inline constexpr char16_t tableChart = 0xe265;
inline constexpr char16_t thumbDown = 0xe8db;
inline constexpr char16_t thumbUp = 0xe8dc;
inline constexpr char16_t translate = 0xe8e2;
// Material Icons calls this glyph delete, which is a C++ keyword as well.
inline constexpr char16_t trash = 0xe872;
inline constexpr char16_t trendingDown = 0xe8e3;
inline constexpr char16_t trendingFlat = 0xe8e4;
inline constexpr char16_t trendingUp = 0xe8e5;
inline constexpr char16_t undo = 0xe166;
inline constexpr char16_t unfoldLess = 0xe5d6;
inline constexpr char16_t verifiedUser = 0xe8e8;
inline constexpr char16_t viewColumn = 0xe8ec;
inline constexpr char16_t viewKanban = 0xeb7f;
inline constexpr char16_t voicemail = 0xe0d9;
// The list has no counterpart for sound that is on; a view that shows both states needs another
// constant.
inline constexpr char16_t volumeOff = 0xe04f;
inline constexpr char16_t warning = 0xe002;
inline constexpr char16_t workOutline = 0xe943;
inline constexpr char16_t workspacePremium = 0xe7af;

// Makes a string of exactly one QChar, since a code point that fits in 16 bits and lies in the
// private use area needs no surrogate pair: search gives the single character U+E8B6. The string
// carries no font, so the caller sets font() beside it.
QString glyph(char16_t icon);
// The icon font at a size in logical pixels.
QFont font(int pixelSize);
// The glyph drawn in one colour, for buttons that take an icon.
QIcon icon(char16_t glyph, const QColor &colour, int pixelSize);

} // namespace AppIcons

} // namespace tervanis
