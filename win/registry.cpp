#include "win/registry.h"

#include "base/error.h"

#include <vector>

namespace win {

namespace {

[[noreturn]] void RaiseRegistryError(const wchar_t* pattern, const std::wstring& name)
{
    base::Raise(base::Error(base::Format(pattern, name.c_str()), L"ERegistryException"));
}

constexpr wchar_t getDataFailed[] = L"Konnte Daten f\u00fcr '%ls' nicht holen";
constexpr wchar_t invalidType[] = L"Ung\u00fcltiger Datentyp f\u00fcr '%ls'";
constexpr wchar_t setDataFailed[] = L"Konnte Daten f\u00fcr '%ls' nicht setzen";

// The whole of a value's data. The value may change between asking its
// size and reading it: read until the buffer was large enough.
LONG QueryValue(HKEY key, const std::wstring& name, DWORD& type, std::vector<BYTE>& data)
{
    data.resize(256);
    for (;;) {
        DWORD size = static_cast<DWORD>(data.size());
        LONG status = RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &size);
        if (status == ERROR_MORE_DATA) {
            data.resize(static_cast<std::size_t>(size) + sizeof(wchar_t));
            continue;
        }
        data.resize(status == ERROR_SUCCESS ? size : 0);
        return status;
    }
}

// The size by which a value is judged to fit an integer, given the size the
// registry reported. A text counts in single-byte characters (its length
// plus one for the zero), as it was counted when these settings were stored
// in the single-byte code page: "100" fits in 4 bytes and is merely of the
// wrong type, "1000" does not fit. Every UTF-16 unit takes at least one
// byte, so only texts of up to 4 units need reading.
DWORD TextSize(HKEY key, const std::wstring& name, DWORD type, DWORD size)
{
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return size;
    if (size / sizeof(wchar_t) > sizeof(std::uint32_t)) return size;
    wchar_t text[sizeof(std::uint32_t) + 1] = {};
    DWORD read = sizeof(text);
    if (RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(text), &read) != ERROR_SUCCESS)
        return size;  // changed meanwhile: judged by what was first seen
    int units = static_cast<int>(read / sizeof(wchar_t));
    int bytes = units == 0 ? 0 : WideCharToMultiByte(CP_ACP, 0, text, units, nullptr, 0, nullptr, nullptr);
    return static_cast<DWORD>(bytes) + read % sizeof(wchar_t);
}

}  // namespace

bool Registry::OpenKey(const std::wstring& path, bool create)
{
    CloseKey();
    HKEY key = nullptr;
    LONG status;
    if (create) {
        status = RegCreateKeyExW(root_, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                                 nullptr, &key, nullptr);
    } else {
        status = RegOpenKeyExW(root_, path.c_str(), 0, KEY_READ | KEY_WRITE, &key);
    }
    if (status != ERROR_SUCCESS) return false;
    key_.reset(key);
    return true;
}

bool Registry::OpenKeyReadOnly(const std::wstring& path)
{
    CloseKey();
    HKEY key = nullptr;
    if (RegOpenKeyExW(root_, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    key_.reset(key);
    return true;
}

std::int32_t Registry::ReadInteger(const std::wstring& name) const
{
    std::uint32_t value = 0;
    DWORD type = REG_NONE;
    DWORD size = sizeof(value);
    LONG status = RegQueryValueExW(key_.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) RaiseRegistryError(getDataFailed, name);
    if (TextSize(key_.get(), name, type, size) > sizeof(value)) RaiseRegistryError(getDataFailed, name);
    if (type != REG_DWORD) RaiseRegistryError(invalidType, name);
    return static_cast<std::int32_t>(value);
}

std::wstring Registry::ReadString(const std::wstring& name) const
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    LONG status = QueryValue(key_.get(), name, type, data);
    if (status == ERROR_FILE_NOT_FOUND) return {};
    if (status != ERROR_SUCCESS) RaiseRegistryError(getDataFailed, name);
    // A value without data is the empty text, whatever its type says.
    if (data.empty()) return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ) RaiseRegistryError(invalidType, name);

    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
    return text.substr(0, text.find(L'\0'));
}

void Registry::WriteInteger(const std::wstring& name, std::int32_t value)
{
    DWORD data = static_cast<DWORD>(value);
    if (RegSetValueExW(key_.get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data)) !=
        ERROR_SUCCESS)
        RaiseRegistryError(setDataFailed, name);
}

void Registry::WriteString(const std::wstring& name, const std::wstring& value)
{
    DWORD size = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    if (RegSetValueExW(key_.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), size) !=
        ERROR_SUCCESS)
        RaiseRegistryError(setDataFailed, name);
}

}  // namespace win
