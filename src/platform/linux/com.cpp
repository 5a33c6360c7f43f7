/*
 * Keeps COM-style initialization state: a nesting count and threading model for each thread, and a
 * security flag for the whole process that can be set once.
 */
#include "platform/com.h"

#include <atomic>

namespace platform::com {

namespace {

// COM's own bookkeeping is per thread and per process; so is this.
thread_local int initializeCount = 0;
thread_local ThreadingModel initializedModel = ThreadingModel::Apartment;
std::atomic<bool> securitySet { false };

} // namespace

Result initialize(ThreadingModel model)
{
    if (initializeCount > 0) {
        // A refused call leaves the count unchanged, so it must not be paired with uninitialize().
        if (model != initializedModel)
            return kChangedMode;
        ++initializeCount;
        return kFalse;
    }
    initializedModel = model;
    initializeCount = 1;
    return kOk;
}

void uninitialize()
{
    if (initializeCount > 0)
        --initializeCount;
}

bool initializedOnThisThread()
{
    return initializeCount > 0;
}

Result initializeSecurity()
{
    bool expected = false;
    return securitySet.compare_exchange_strong(expected, true) ? kOk : kTooLate;
}

} // namespace platform::com
