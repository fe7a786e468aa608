#pragma once

#include <QCoroTask>

#include <chrono>

class QObject;

namespace kit {

// co_await sleepFor(owner, delay): true once the delay has passed; false as soon as owner is destroyed (at once when
// it is already gone). A wait made on an object's behalf thus ends with that object instead of staying suspended
// until the loop's timer fires, or for ever when no loop turns again. The false comes from inside the owner's
// destruction: the caller must not touch the owner then.
QCoro::Task<bool> sleepFor(QObject *owner, std::chrono::milliseconds delay);

} // namespace kit
