/*
 * Finds the first non-separator entry with the key, runs its callback if it has one, then emits
 * menuTriggered.
 */
#include "kit/desktop/fake_tray.h"

namespace kit {

bool FakeTray::trigger(const QString &key)
{
    for (const TrayMenuEntry &entry : std::as_const(m_entries)) {
        if (!entry.isSeparator() && entry.key == key) {
            if (entry.onTriggered) {
                entry.onTriggered();
            }
            emit menuTriggered(key);
            return true;
        }
    }
    return false;
}

} // namespace kit
