#pragma once
// A registry key of the test's own under HKEY_CURRENT_USER, removed before
// and after the test, and helpers that store values with exact types and bytes.

#include "base/error.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

class ScratchKey {
public:
    explicit ScratchKey(std::wstring path) : path_(std::move(path)) { Remove(); }
    ~ScratchKey() { Remove(); }
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;

    const std::wstring& Path() const { return path_; }

    void Create() const
    {
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        RegCloseKey(key);
    }

    void SetRaw(const std::wstring& name, DWORD type, const void* data, size_t size) const
    {
        RegSetKeyValueW(HKEY_CURRENT_USER, path_.c_str(), name.c_str(), type, data, static_cast<DWORD>(size));
    }
    void SetDword(const std::wstring& name, std::int32_t value) const
    {
        SetRaw(name, REG_DWORD, &value, sizeof(value));
    }
    // A string of `type` with its terminating zero.
    void SetText(const std::wstring& name, const std::wstring& text, DWORD type = REG_SZ) const
    {
        SetRaw(name, type, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    }
    void SetBinary(const std::wstring& name, const std::vector<std::uint8_t>& bytes) const
    {
        SetRaw(name, REG_BINARY, bytes.data(), bytes.size());
    }

    // The value as stored: its type and bytes; type REG_NONE when missing.
    std::pair<DWORD, std::vector<std::uint8_t>> Get(const std::wstring& name) const
    {
        DWORD type = REG_NONE;
        DWORD size = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, path_.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr,
                         &size) != ERROR_SUCCESS)
            return {REG_NONE, {}};
        std::vector<std::uint8_t> bytes(size);
        RegGetValueW(HKEY_CURRENT_USER, path_.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type, bytes.data(),
                     &size);
        bytes.resize(size);
        return {type, bytes};
    }

    void Remove() const
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, path_.c_str());
    }

private:
    std::wstring path_;
};

// Runs `action` and gives the message of the base::Error it raised, or
// "<no error>".
template <class Action>
std::wstring ErrorMessageOf(Action&& action)
{
    try {
        action();
    } catch (const base::Error& error) {
        return error.Message();
    }
    return L"<no error>";
}
