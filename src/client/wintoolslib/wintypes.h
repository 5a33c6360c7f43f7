#pragma once

#include "platform/com.h"
#include "platform/registry.h"

#include <cstdint>
#include <string>

// The Windows names WinToolsLib and its callers use, mapped onto the platform layer's models.
namespace WinToolsLib {

using BYTE = std::uint8_t;
using USHORT = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = unsigned int;
using HRESULT = std::uint32_t;
using REGSAM = std::uint32_t;
using HKEY = platform::registry::KeyHandle;
using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;

// Wide text, as the library's interfaces carry it.
using String = std::wstring;

constexpr HRESULT S_OK = platform::com::kOk;
constexpr HRESULT S_FALSE = platform::com::kFalse;
constexpr HRESULT E_INVALIDARG = platform::com::kInvalidArgument;
constexpr HRESULT RPC_E_TOO_LATE = platform::com::kTooLate;
constexpr HRESULT DISP_E_BADINDEX = 0x8002000B;
constexpr HRESULT DISP_E_BADVARTYPE = 0x80020008;

inline bool SUCCEEDED(HRESULT result) { return platform::com::succeeded(result); }
inline bool FAILED(HRESULT result) { return !SUCCEEDED(result); }

constexpr DWORD ERROR_SUCCESS = platform::registry::kSuccess;
constexpr DWORD ERROR_FILE_NOT_FOUND = platform::registry::kFileNotFound;
constexpr DWORD ERROR_ACCESS_DENIED = platform::registry::kAccessDenied;
constexpr DWORD ERROR_MORE_DATA = platform::registry::kMoreData;

constexpr DWORD REG_NONE = platform::registry::kNone;
constexpr DWORD REG_SZ = platform::registry::kString;
constexpr DWORD REG_EXPAND_SZ = platform::registry::kExpandString;
constexpr DWORD REG_BINARY = platform::registry::kBinary;
constexpr DWORD REG_DWORD = platform::registry::kDword;
constexpr DWORD REG_MULTI_SZ = platform::registry::kMultiString;
constexpr DWORD REG_QWORD = platform::registry::kQword;

constexpr REGSAM KEY_QUERY_VALUE = platform::registry::kQueryValue;
constexpr REGSAM KEY_SET_VALUE = platform::registry::kSetValue;
constexpr REGSAM KEY_READ = platform::registry::kRead;
constexpr REGSAM KEY_WRITE = platform::registry::kWrite;
constexpr REGSAM KEY_ALL_ACCESS = platform::registry::kAllAccess;

// The predefined keys are fixed objects of the registry model: their addresses never change.
inline const HKEY HKEY_CLASSES_ROOT = platform::registry::classesRoot();
inline const HKEY HKEY_CURRENT_USER = platform::registry::currentUser();
inline const HKEY HKEY_LOCAL_MACHINE = platform::registry::localMachine();
inline const HKEY HKEY_USERS = platform::registry::users();
inline const HKEY HKEY_CURRENT_CONFIG = platform::registry::currentConfig();

// UTF-8 to wide text and back; wide text on Linux holds one code point per character.
String FromUtf8(const std::string& text);
std::string ToUtf8(const String& text);

} // namespace WinToolsLib
