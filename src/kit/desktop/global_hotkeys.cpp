/*
 * Picks the hotkey implementation and translates USB HID key codes into X keysyms. The factory
 * returns an object that asks the session bus which facility to use, so it can take registrations
 * before that answer arrives. The translation is a pure function of fixed ranges and a switch, and
 * its 0 result means that the key has no keysym here.
 */
#include "kit/desktop/global_hotkeys.h"

#include "kit/desktop/portal_global_hotkeys.h"
#include "kit/desktop/x11_global_hotkeys.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/keysym.h>

namespace kit {

GlobalHotkeys *createGlobalHotkeys(QObject *parent)
{
    // Wayland sessions give global shortcuts only through the portal; where it exists it is the desktop's own way.
    return new SessionGlobalHotkeys(QDBusConnection::sessionBus(), parent);
}

quint32 keysymForHidUsage(quint32 hidUsage)
{
    // Only the keyboard page (7) or a bare usage.
    if ((hidUsage >> 16) != 0 && (hidUsage >> 16) != 0x7) {
        return 0;
    }
    // Drops the page, so 0x70004 and the bare 0x04 both become 4 and the first range gives XK_a +
    // 0. Letters map to lowercase keysyms; shift travels separately as a modifier.
    const quint32 usage = hidUsage & 0xffff;
    if (usage >= 0x04 && usage <= 0x1d) {
        return XK_a + (usage - 0x04);
    }
    // HID orders the digits 1 to 9 and then 0, while XK_0 comes before XK_1, so 0 (0x27) needs its
    // own case below.
    if (usage >= 0x1e && usage <= 0x26) {
        return XK_1 + (usage - 0x1e);
    }
    if (usage >= 0x3a && usage <= 0x45) {
        return XK_F1 + (usage - 0x3a);
    }
    if (usage >= 0x68 && usage <= 0x73) {
        return XK_F13 + (usage - 0x68);
    }
    // Same order on the keypad: 0x61 gives XK_KP_1 + 8, the 9, and 0x62 is left to the switch.
    if (usage >= 0x59 && usage <= 0x61) {
        return XK_KP_1 + (usage - 0x59);
    }
    switch (usage) {
    case 0x27:
        return XK_0;
    case 0x28:
        return XK_Return;
    case 0x29:
        return XK_Escape;
    case 0x2a:
        return XK_BackSpace;
    case 0x2b:
        return XK_Tab;
    case 0x2c:
        return XK_space;
    case 0x2d:
        return XK_minus;
    case 0x2e:
        return XK_equal;
    case 0x2f:
        return XK_bracketleft;
    case 0x30:
        return XK_bracketright;
    case 0x31:
        return XK_backslash;
    case 0x33:
        return XK_semicolon;
    case 0x34:
        return XK_apostrophe;
    case 0x35:
        return XK_grave;
    case 0x36:
        return XK_comma;
    case 0x37:
        return XK_period;
    case 0x38:
        return XK_slash;
    case 0x46:
        return XK_Print;
    case 0x47:
        return XK_Scroll_Lock;
    case 0x48:
        return XK_Pause;
    case 0x49:
        return XK_Insert;
    case 0x4a:
        return XK_Home;
    case 0x4b:
        return XK_Prior;
    case 0x4c:
        return XK_Delete;
    case 0x4d:
        return XK_End;
    case 0x4e:
        return XK_Next;
    case 0x4f:
        return XK_Right;
    case 0x50:
        return XK_Left;
    case 0x51:
        return XK_Down;
    case 0x52:
        return XK_Up;
    case 0x54:
        return XK_KP_Divide;
    case 0x55:
        return XK_KP_Multiply;
    case 0x56:
        return XK_KP_Subtract;
    case 0x57:
        return XK_KP_Add;
    case 0x58:
        return XK_KP_Enter;
    case 0x62:
        return XK_KP_0;
    case 0x63:
        return XK_KP_Decimal;
    default:
        return 0;
    }
}

} // namespace kit
