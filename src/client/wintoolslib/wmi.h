#pragma once

#include "wintoolslib/com.h"
#include "wintoolslib/wintypes.h"

#include <functional>
#include <memory>

namespace platform::wmi {
class Object;
class Service;
} // namespace platform::wmi

namespace WinToolsLib {

// A query callback's answer: true goes on with the next result.
using Bool = bool;

namespace Os {
namespace Wmi {

// One result object; moved, never copied.
class WbemClassObject {
public:
    WbemClassObject();
    explicit WbemClassObject(const platform::wmi::Object& object);
    WbemClassObject(WbemClassObject&& other) noexcept;
    WbemClassObject& operator=(WbemClassObject&& other) noexcept;
    WbemClassObject(const WbemClassObject&) = delete;
    WbemClassObject& operator=(const WbemClassObject&) = delete;
    ~WbemClassObject();

    // Throws Win32Exception (WBEM_E_NOT_FOUND) for a property the object does not have.
    Com::Variant Get(const String& name) const;

private:
    std::unique_ptr<platform::wmi::Object> m_object;
};

// A connection to "root\cimv2". COM must be initialised on the calling thread first
// (Com::Initializer); every failure throws Win32Exception with the HRESULT.
class WbemServices {
public:
    WbemServices();
    ~WbemServices();
    WbemServices(const WbemServices&) = delete;
    WbemServices& operator=(const WbemServices&) = delete;

    WbemClassObject GetObjectW(const String& path) const;
    void ExecQuery(const String& query, const std::function<Bool(WbemClassObject&)>& callback) const;

private:
    std::unique_ptr<platform::wmi::Service> m_services;
};

} // namespace Wmi
} // namespace Os
} // namespace WinToolsLib
