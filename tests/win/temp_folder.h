/*
 * Makes a folder whose path ends in the process id, and notes what Write and MakeFolder create in
 * it so that the destructor can remove it all again.
 */
#pragma once
// A folder of the test's own under %TEMP%, removed with the files written
// into it.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

class TempFolder {
public:
    explicit TempFolder(const std::wstring& name)
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // GetTempPathW's result ends in a backslash, so none is added before the name.
        path_ = std::wstring(temp) + name + L"-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~TempFolder()
    {
        // Newest first, so files inside a subfolder go before it: RemoveDirectoryW takes only
        // empty folders.
        for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
            // DeleteFileW fails on a folder, which then goes to RemoveDirectoryW.
            if (!DeleteFileW(it->c_str())) RemoveDirectoryW(it->c_str());
        }
        RemoveDirectoryW(path_.c_str());
    }
    // A copy would remove the same folder a second time.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::wstring Path(const std::wstring& name) const { return path_ + L"\\" + name; }

    std::wstring Write(const std::wstring& name, const std::vector<std::uint8_t>& bytes)
    {
        std::wstring path = Path(name);
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
        created_.push_back(path);
        return path;
    }

    std::wstring MakeFolder(const std::wstring& name)
    {
        std::wstring path = Path(name);
        CreateDirectoryW(path.c_str(), nullptr);
        created_.push_back(path);
        return path;
    }

private:
    std::wstring path_;
    std::vector<std::wstring> created_;
};
