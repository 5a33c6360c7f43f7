/*
 * Wraps the platform's WMI service so that callers get owned objects, Variants and exceptions.
 * WbemServices connects in its constructor; GetObjectW then fetches one object by path, and
 * ExecQuery passes results to a callback one by one. Each result is copied into a WbemClassObject,
 * whose Get converts a property through toVariant into a Variant that frees itself.
 */
#include "wintoolslib/wmi.h"

#include "wintoolslib/exception.h"

#include "platform/com.h"
#include "platform/wmi.h"

namespace WinToolsLib {
namespace Os {
namespace Wmi {

namespace {

constexpr HRESULT kNotFound = platform::wmi::kNotFound;

// The property's value as COM would hand it out.
void toVariant(const platform::wmi::Value& value, VARIANT& variant)
{
    using Type = platform::wmi::Value::Type;
    // Whatever `variant` held is overwritten, not freed, so it must own nothing on entry.
    VariantInit(&variant);
    switch (value.type) {
    case Type::Empty:
        break;
    case Type::Null:
        variant.vt = VT_NULL;
        break;
    case Type::Integer:
        variant.vt = VT_I4;
        variant.lVal = static_cast<LONG>(value.integer);
        break;
    case Type::Boolean:
        variant.vt = VT_BOOL;
        variant.boolVal = value.boolean ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case Type::String:
        variant.vt = VT_BSTR;
        variant.bstrVal = SysAllocString(FromUtf8(value.text).c_str());
        break;
    case Type::StringArray: {
        SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(value.strings.size()));
        for (LONG i = 0; i < static_cast<LONG>(value.strings.size()); ++i) {
            const String element = FromUtf8(value.strings[static_cast<std::size_t>(i)]);
            // The array stores its own copy, so `element` may end with each round. The const_cast
            // only fits the void* parameter; the text is not changed.
            SafeArrayPutElement(array, &i, const_cast<wchar_t*>(element.c_str()));
        }
        variant.vt = VT_ARRAY | VT_BSTR;
        variant.parray = array;
        break;
    }
    }
}

} // namespace

// These members are defaulted here because the header only declares Object, and unique_ptr needs
// the complete type to delete it.
WbemClassObject::WbemClassObject() = default;

WbemClassObject::WbemClassObject(const platform::wmi::Object& object)
    : m_object(std::make_unique<platform::wmi::Object>(object))
{
}

WbemClassObject::WbemClassObject(WbemClassObject&& other) noexcept = default;
WbemClassObject& WbemClassObject::operator=(WbemClassObject&& other) noexcept = default;
WbemClassObject::~WbemClassObject() = default;

Com::Variant WbemClassObject::Get(const String& name) const
{
    // A default-constructed object has no properties, so each name is reported as not found.
    const platform::wmi::Value* value = m_object ? m_object->get(ToUtf8(name)) : nullptr;
    if (value == nullptr)
        WINTOOLSLIB_THROW(Win32Exception, kNotFound);
    VARIANT raw;
    toVariant(*value, raw);
    // Variant takes a deep copy, so `raw` still owns its string or array and must be cleared
    // separately.
    Com::Variant result(&raw);
    VariantClear(&raw);
    return result;
}

WbemServices::WbemServices()
{
    if (!platform::com::initializedOnThisThread())
        WINTOOLSLIB_THROW(Win32Exception, platform::com::kNotInitialized);
    const HRESULT security = platform::com::initializeSecurity();
    // COM security is set once per process; RPC_E_TOO_LATE says it was set earlier, which does not
    // prevent connecting.
    if (FAILED(security) && security != RPC_E_TOO_LATE)
        WINTOOLSLIB_THROW(Win32Exception, security);
    const HRESULT connected = platform::wmi::Service::connect("root\\cimv2", m_services);
    if (FAILED(connected))
        WINTOOLSLIB_THROW(Win32Exception, connected);
}

WbemServices::~WbemServices() = default;

WbemClassObject WbemServices::GetObjectW(const String& path) const
{
    platform::wmi::Object object;
    const HRESULT result = m_services->getObject(ToUtf8(path), object);
    if (FAILED(result))
        WINTOOLSLIB_THROW(Win32Exception, result);
    return WbemClassObject(object);
}

void WbemServices::ExecQuery(const String& query, const std::function<Bool(WbemClassObject&)>& callback) const
{
    const HRESULT result = m_services->execQuery("WQL", ToUtf8(query), [&](const platform::wmi::Object& found) {
        // `object` lives for one call; a callback that wants to keep it must move it out.
        WbemClassObject object(found);
        return callback(object);
    });
    if (FAILED(result))
        WINTOOLSLIB_THROW(Win32Exception, result);
}

} // namespace Wmi
} // namespace Os
} // namespace WinToolsLib
