#pragma once

#include <cstdint>

// What COM keeps for its callers: whether a thread has initialised it (and in which model), and
// whether the process has set its security. Linux has no COM; the WMI model (wmi.h) asks for
// an initialised thread as Windows does, so code that forgets the initialisation fails here too.
namespace platform::com {

using Result = std::uint32_t; // HRESULT bits

constexpr Result kOk = 0;                       // S_OK
constexpr Result kFalse = 1;                    // S_FALSE: already initialised on this thread
constexpr Result kChangedMode = 0x80010106;     // RPC_E_CHANGED_MODE
constexpr Result kTooLate = 0x80010119;         // RPC_E_TOO_LATE: security already set
constexpr Result kNotInitialized = 0x800401F0;  // CO_E_NOTINITIALIZED
constexpr Result kInvalidArgument = 0x80070057; // E_INVALIDARG

inline bool succeeded(Result result) { return (result & 0x80000000u) == 0; }

enum class ThreadingModel { Apartment, MultiThreaded };

// Initialises COM on the calling thread: kOk the first time, kFalse when it already is in the
// same model (each success needs its own uninitialize), kChangedMode in the other model.
Result initialize(ThreadingModel model);
// Undoes one successful initialize of the calling thread.
void uninitialize();
bool initializedOnThisThread();

// Sets the process's security once: kOk the first time, kTooLate afterwards.
Result initializeSecurity();

} // namespace platform::com
