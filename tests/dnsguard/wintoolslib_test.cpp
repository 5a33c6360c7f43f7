// WinToolsLib over the platform's models: exceptions, buffers, registry keys of the file model,
// variants and the COM rules of the WMI connection.
#include "wintoolslib/buffer.h"
#include "wintoolslib/com.h"
#include "wintoolslib/exception.h"
#include "wintoolslib/formatstring.h"
#include "wintoolslib/registry.h"
#include "wintoolslib/wmi.h"

#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace WinToolsLib;

namespace {

// Gives each test an empty directory of its own as the system root, named through
// VAXO_SYSTEM_ROOT, so keys made by one test cannot show up in the next. The variable belongs to
// the whole process, so these tests must not run side by side in threads.
class RegistryModel : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/vaxo-registry-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        ::setenv("VAXO_SYSTEM_ROOT", m_root.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("VAXO_SYSTEM_ROOT");
        fs::remove_all(m_root);
    }

    fs::path m_root;
};

TEST_F(RegistryModel, MissingKeyThrowsFileNotFoundWithItsPath)
{
    try {
        // HKEY_LOCAL_MACHINE comes back as the short text HKLM in the exception's path, and code 2
        // is the system's "file not found".
        Registry::Key::Open(HKEY_LOCAL_MACHINE, L"SYSTEM\\NoSuchKey", KEY_READ);
        FAIL() << "no exception";
    } catch (FileNotFoundException e) {
        EXPECT_EQ(e.GetPath(), L"HKLM\\SYSTEM\\NoSuchKey");
        EXPECT_EQ(e.GetCode(), 2u);
        EXPECT_EQ(e.GetText(), L"File not found: HKLM\\SYSTEM\\NoSuchKey");
        EXPECT_STREQ(e.GetFunction(), "Open");
        // Function, line and file describe the place in the library that threw, not this test.
        EXPECT_GT(e.GetLine(), 0);
        EXPECT_TRUE(std::string(e.GetFile()).find("registry.cpp") != std::string::npos) << e.GetFile();
    }
}

TEST_F(RegistryModel, StringValueComesWithTwoMoreZeroBytesAndOnlyAsItsOwnType)
{
    HKEY created = nullptr;
    // The key is created through the platform layer because Key::Open throws for a key that does
    // not exist. The handle can be closed at once, as the key itself stays in the model.
    ASSERT_EQ(platform::registry::createKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vaxo Test", KEY_ALL_ACCESS, created), 0u);
    platform::registry::closeKey(created);
    {
        // The other spelling shows that key names are found without regard to case. The block ends
        // the writing key's life before the key is opened again for reading.
        auto key = Registry::Key::Open(HKEY_LOCAL_MACHINE, L"software\\vaxo test", KEY_WRITE | KEY_READ);
        // Registry strings are UTF-16, and wchar_t has four bytes on Linux, so the raw data is
        // written as char16_t.
        const char16_t two[] = u"ab";
        ASSERT_TRUE(key.SetValue(L"Two", REG_SZ, two, sizeof two)); // 6 bytes with the NUL
    }
    const auto key = Registry::Key::Open(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vaxo Test", KEY_READ);
    Buffer value;
    ASSERT_TRUE(key.QueryValue(L"two", REG_SZ, value));
    // The 6 stored bytes are followed by one more UTF-16 zero, 6 + 2 = 8, on top of the NUL that
    // was stored with the text.
    ASSERT_EQ(value.GetSize(), 8u);
    EXPECT_EQ(std::memcmp(value.GetData(), "a\0b\0\0\0\0\0", 8), 0);
    // The size 3 is a marker: a query that fails for a wrong type must leave the caller's buffer
    // as it was.
    Buffer untouched(3);
    EXPECT_FALSE(key.QueryValue(L"Two", REG_DWORD, untouched));
    EXPECT_EQ(untouched.GetSize(), 3u);
    EXPECT_FALSE(key.QueryValue(L"Missing", REG_SZ, untouched));
    // The model keeps the key where an administrator would look for it.
    EXPECT_TRUE(fs::exists(m_root / "var/lib/vaxo/registry/HKLM/SOFTWARE/Vaxo Test/%values"));
}

TEST_F(RegistryModel, KeyNamesThatLookLikeTheModelsOwnFilesStayKeys)
{
    HKEY created = nullptr;
    // Used as plain file names, these parts would hit the model's %values file, climb a directory
    // and split at the slash. They must be stored as ordinary names instead.
    ASSERT_EQ(platform::registry::createKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\%values\\..\\a/b", KEY_ALL_ACCESS, created), 0u);
    platform::registry::closeKey(created);
    EXPECT_NO_THROW(Registry::Key::Open(HKEY_LOCAL_MACHINE, L"SOFTWARE\\%VALUES\\..\\A/B", KEY_READ));
    // If ".." and "/" had worked as path syntax, the creation above would have left a key "a"
    // directly under SOFTWARE.
    EXPECT_THROW(Registry::Key::Open(HKEY_LOCAL_MACHINE, L"SOFTWARE\\a", KEY_READ), FileNotFoundException);
}

TEST(Exceptions, CodeWithoutMessageIsItsHexText)
{
    const ExceptionWithCode e("here", 1, "file", 5);
    // The code is padded to eight hex digits; a text passed by the caller takes the place of this
    // fallback.
    EXPECT_EQ(e.GetText(), L"0x00000005");
    EXPECT_EQ(ExceptionWithCode("here", 1, "file", 0x80041017).GetText(), L"0x80041017");
    EXPECT_EQ(ExceptionWithCode("here", 1, "file", 5, L"given").GetText(), L"given");
}

TEST(Exceptions, SystemTextEndsWithoutLineBreakAndUnknownCodesAreHex)
{
    const Win32Exception denied("here", 1, "file", 5);
    EXPECT_EQ(denied.GetCode(), 5u);
    EXPECT_FALSE(denied.GetText().empty());
    EXPECT_EQ(denied.GetText().find_first_of(L"\r\n"), String::npos);
    EXPECT_NE(denied.GetText(), L"0x00000005");
    // This is a WMI code without a system message, so the text falls back to the hex form.
    EXPECT_EQ(Win32Exception("here", 1, "file", 0x80041010).GetText(), L"0x80041010");
}

TEST(Exceptions, WrongVariantTypeNamesTheExpectedType)
{
    VARIANT single;
    VariantInit(&single);
    single.vt = VT_BSTR;
    single.bstrVal = SysAllocString(L"one");
    const Com::Variant variant(&single);
    VariantClear(&single);
    try {
        variant.ToStringArray();
        FAIL() << "no exception";
    } catch (Com::VariantWrongTypeException e) {
        // 8200 is VT_ARRAY, 8192, plus VT_BSTR, 8: the type ToStringArray wanted, not the VT_BSTR
        // it was given.
        EXPECT_EQ(e.GetExpectedType(), 8200);
        EXPECT_EQ(e.GetText(), L"Variant has wrong type, was expected: 8200");
    }
}

TEST(Buffers, ZeroFilledMovedNeverShared)
{
    Buffer empty(0);
    EXPECT_EQ(empty.GetData(), nullptr);
    Buffer four(4);
    ASSERT_NE(four.GetData(), nullptr);
    EXPECT_EQ(std::memcmp(four.GetData(), "\0\0\0\0", 4), 0);
    Buffer taken;
    taken = std::move(four);
    EXPECT_EQ(taken.GetSize(), 4u);
    // Reading the moved-from buffer is intended: a move must leave size 0 and a null pointer, the
    // same state as Buffer(0).
    EXPECT_EQ(four.GetSize(), 0u);
    EXPECT_EQ(four.GetData(), nullptr);
}

TEST(Formatting, LongResultsAreWhole)
{
    const String long_(1000, L'x');
    // The result has 1 + 1000 + 4 = 1005 characters, so formatting through a short fixed buffer
    // would cut it.
    EXPECT_EQ(FormatString(L"[%ls] %d", long_.c_str(), 42), L"[" + long_ + L"] 42");
}

TEST(Variants, NullIsEmptyAndStringArrayGivesItsTexts)
{
    VARIANT null;
    VariantInit(&null);
    null.vt = VT_NULL;
    // VT_NULL counts as "no strings" and gives an empty list, while a single VT_BSTR throws.
    EXPECT_TRUE(Com::Variant(&null).ToStringArray().empty());

    VARIANT array;
    VariantInit(&array);
    array.vt = VT_ARRAY | VT_BSTR;
    array.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
    LONG index = 0;
    SafeArrayPutElement(array.parray, &index, const_cast<wchar_t*>(L"192.0.2.53"));
    index = 1;
    SafeArrayPutElement(array.parray, &index, const_cast<wchar_t*>(L"192.0.2.54"));
    Com::Variant owned(&array);
    // The source is cleared before the first read, so the texts below can only come from the
    // variant's own copy.
    VariantClear(&array);
    EXPECT_EQ(owned.ToStringArray(), (std::vector<String> { L"192.0.2.53", L"192.0.2.54" }));
    // The array stays with the variant.
    EXPECT_EQ(owned.ToStringArray().size(), 2u);

    Com::Variant moved;
    moved = std::move(owned);
    EXPECT_EQ(moved.ToStringArray().size(), 2u);
    EXPECT_TRUE(owned.ToStringArray().empty());
    EXPECT_EQ(Com::SafeArray(nullptr).GetSize(), 0);
}

TEST(Wmi, NeedsComOnTheThreadAndConnectsTwice)
{
    try {
        Os::Wmi::WbemServices services;
        FAIL() << "connected without COM";
    } catch (Win32Exception e) {
        // This is CO_E_NOTINITIALIZED. The attempt has to come before the Initializer below, since
        // COM must not yet be running on this thread.
        EXPECT_EQ(e.GetCode(), 0x800401F0u);
    }
    Com::Initializer com(1);
    ASSERT_TRUE(com.IsInitialized());
    Com::Initializer again(1);
    EXPECT_TRUE(again.IsInitialized());
    // Repeating the mode the thread already has succeeds; asking for a different one is refused
    // and reported through IsInitialized, not by an exception.
    EXPECT_FALSE(Com::Initializer(2).IsInitialized());
    EXPECT_FALSE(Com::Initializer(7).IsInitialized());
    // Each temporary connection is gone at the end of its statement, so the second line proves
    // that connecting works again afterwards.
    EXPECT_NO_THROW(Os::Wmi::WbemServices());
    EXPECT_NO_THROW(Os::Wmi::WbemServices());
}

TEST(Wmi, RefusedQueriesThrowTheServicesCode)
{
    Com::Initializer com(1);
    Os::Wmi::WbemServices services;
    // Turns the outcome into a number: the code of the exception, or 0 when the query ran through.
    // How many objects were found plays no part.
    const auto codeOf = [&](const String& query) -> DWORD {
        try {
            services.ExecQuery(query, [](Os::Wmi::WbemClassObject&) { return true; });
            return 0;
        } catch (Win32Exception e) {
            return e.GetCode();
        }
    };
    // The codes are WMI's invalid class, for a well-formed query, and invalid query, for broken
    // syntax.
    EXPECT_EQ(codeOf(L"SELECT * FROM Win32_Process"), 0x80041010u);
    EXPECT_EQ(codeOf(L"SELECT * FROM"), 0x80041017u);
    EXPECT_EQ(codeOf(L"SELECT * FROM Win32_NetworkAdapter"), 0u);
    try {
        // The path is well formed and its class exists, so only the lookup of the device can fail,
        // which gives WMI's "not found".
        services.GetObjectW(L"Win32_NetworkAdapter.DeviceID=\"999999\"");
        FAIL() << "found a missing object";
    } catch (Win32Exception e) {
        EXPECT_EQ(e.GetCode(), 0x80041002u);
    }
}

} // namespace
