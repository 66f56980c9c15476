#include "win/registry.h"

#include "win/error.h"

#include <vector>

namespace win {

namespace {

[[noreturn]] void RaiseRegistryError(const wchar_t* pattern, const std::wstring& name)
{
    Raise(Error(Format(pattern, name.c_str()), L"ERegistryException"));
}

constexpr wchar_t getDataFailed[] = L"Konnte Daten f\u00fcr '%ls' nicht holen";
constexpr wchar_t invalidType[] = L"Ung\u00fcltiger Datentyp f\u00fcr '%ls'";
constexpr wchar_t setDataFailed[] = L"Konnte Daten f\u00fcr '%ls' nicht setzen";

}  // namespace

bool Registry::OpenKey(const std::wstring& path, bool create)
{
    CloseKey();
    HKEY key = nullptr;
    LONG status;
    if (create) {
        status = RegCreateKeyExW(root_, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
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
    std::uint32_t data = 0;
    DWORD type = REG_NONE;
    DWORD size = sizeof(data);
    LONG status = RegQueryValueExW(key_.get(), name.c_str(), nullptr, &type,
                                   reinterpret_cast<BYTE*>(&data), &size);
    if (status != ERROR_SUCCESS) RaiseRegistryError(getDataFailed, name);
    if (type != REG_DWORD) RaiseRegistryError(invalidType, name);
    return static_cast<std::int32_t>(data);
}

std::wstring Registry::ReadString(const std::wstring& name) const
{
    // The value may change between asking its size and reading it: read
    // until the buffer was large enough.
    std::vector<BYTE> buffer(256);
    for (;;) {
        DWORD type = REG_NONE;
        DWORD size = static_cast<DWORD>(buffer.size());
        LONG status = RegQueryValueExW(key_.get(), name.c_str(), nullptr, &type, buffer.data(), &size);
        if (status == ERROR_MORE_DATA) {
            buffer.resize(static_cast<size_t>(size) + 2);
            continue;
        }
        if (status == ERROR_FILE_NOT_FOUND) return {};
        if (status != ERROR_SUCCESS) RaiseRegistryError(getDataFailed, name);
        if (type != REG_SZ && type != REG_EXPAND_SZ) RaiseRegistryError(invalidType, name);

        const auto* chars = reinterpret_cast<const wchar_t*>(buffer.data());
        size_t count = size / sizeof(wchar_t);
        std::wstring text(chars, count);
        return text.substr(0, text.find(L'\0'));
    }
}

void Registry::WriteInteger(const std::wstring& name, std::int32_t value)
{
    DWORD data = static_cast<DWORD>(value);
    if (RegSetValueExW(key_.get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                       sizeof(data)) != ERROR_SUCCESS)
        RaiseRegistryError(setDataFailed, name);
}

void Registry::WriteString(const std::wstring& name, const std::wstring& value)
{
    DWORD size = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    if (RegSetValueExW(key_.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       size) != ERROR_SUCCESS)
        RaiseRegistryError(setDataFailed, name);
}

}  // namespace win
