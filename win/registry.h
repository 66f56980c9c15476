#pragma once
// Access to one registry key at a time, with the read and write rules the
// program's settings rely on. Each read or write error raises an error whose
// message names the value.

#include "win/handles.h"

#include <cstdint>
#include <string>

namespace win {

class Registry {
public:
    Registry() = default;

    void SetRootKey(HKEY root)
    {
        CloseKey();
        root_ = root;
    }

    // Opens `path` below the root for reading and writing. Without `create`
    // a missing key is not created and the result is false.
    bool OpenKey(const std::wstring& path, bool create);
    // Opens `path` for reading only: for keys the program never writes.
    bool OpenKeyReadOnly(const std::wstring& path);
    void CloseKey() { key_.reset(); }

    // A REG_DWORD value. Missing, or more than 4 bytes of data:
    // "Konnte Daten für '<name>' nicht holen"; another type with at most
    // 4 bytes: "Ungültiger Datentyp für '<name>'".
    std::int32_t ReadInteger(const std::wstring& name) const;
    // As ReadInteger; true for every value but 0.
    bool ReadBool(const std::wstring& name) const { return ReadInteger(name) != 0; }
    // REG_SZ or REG_EXPAND_SZ (not expanded), up to the first zero; empty
    // when the value is missing or has no data; another type:
    // "Ungültiger Datentyp für '<name>'".
    std::wstring ReadString(const std::wstring& name) const;

    // Stored as REG_DWORD or REG_SZ, replacing any earlier value of that
    // name; a refused write: "Konnte Daten für '<name>' nicht setzen".
    void WriteInteger(const std::wstring& name, std::int32_t value);
    void WriteString(const std::wstring& name, const std::wstring& value);

private:
    HKEY root_ = HKEY_CURRENT_USER;
    unique_hkey key_;
};

}  // namespace win
