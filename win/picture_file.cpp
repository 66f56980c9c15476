#include "win/picture_file.h"

#include "base/error.h"
#include "win/handles.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace win {

namespace {

// Larger files are no pictures a screen can show; refusing them keeps a
// stray multi-gigabyte file from exhausting memory.
constexpr std::uint64_t maxFileSize = 512ull * 1024 * 1024;

[[noreturn]] void RaiseCannotOpen(const std::wstring& path)
{
    base::Raise(base::Error(base::Format(L"Datei %ls kann nicht ge\u00f6ffnet werden", path.c_str()), L"EFOpenError"));
}

//--- The file system's calls ------------------------------------------------------

class SystemFile : public base::OpenedFile {
public:
    explicit SystemFile(unique_file file) : file_(std::move(file)) {}

    std::optional<std::uint64_t> Size() override
    {
        LARGE_INTEGER size;
        if (!GetFileSizeEx(file_.get(), &size)) return std::nullopt;
        return static_cast<std::uint64_t>(size.QuadPart);
    }
    std::optional<std::size_t> Read(std::uint8_t* into, std::size_t max) override
    {
        DWORD read = 0;
        if (!ReadFile(file_.get(), into, static_cast<DWORD>(max), &read, nullptr)) return std::nullopt;
        return read;
    }

private:
    unique_file file_;
};

class SystemFiles : public base::FileSystem {
public:
    bool IsFolder(const std::wstring& path) override
    {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    std::unique_ptr<base::OpenedFile> Open(const std::wstring& path) override
    {
        unique_file file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!file) return nullptr;
        return std::make_unique<SystemFile>(std::move(file));
    }
};

}  // namespace

void LoadPictureFile(const std::wstring& path, imaging::Picture& holder, const base::KeepGoing& keepGoing)
{
    SystemFiles files;
    // A folder is no picture whatever its name: it cannot be opened as one,
    // which is what its user is told, not that its name lacks an extension.
    // The extension is judged once the name is known to be no folder.
    imaging::PictureFormat format{};
    std::optional<std::vector<std::uint8_t>> bytes = base::ReadWholeFile(
        files, path, maxFileSize, [&] { format = imaging::PictureFormatOf(path); }, keepGoing);
    if (!bytes) RaiseCannotOpen(path);
    holder.Load(format, std::move(*bytes));
}

base::CancelWait CancelReadsOfThisThread()
{
    // THREAD_TERMINATE is the right CancelSynchronousIo asks for.
    HANDLE thread = OpenThread(THREAD_TERMINATE, FALSE, GetCurrentThreadId());
    if (!thread) return {};
    std::shared_ptr<void> owned(thread, CloseHandle);
    return [owned] { CancelSynchronousIo(owned.get()); };
}

void LoadPictureResource(const wchar_t* name, imaging::Picture& holder)
{
    holder.Clear();
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC info = FindResourceW(module, name, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    HGLOBAL handle = info ? LoadResource(module, info) : nullptr;
    const void* data = handle ? LockResource(handle) : nullptr;
    if (!data) base::Raise(base::Error(L"Ressource " + std::wstring(name) + L" wurde nicht gefunden", L"EResNotFound"));
    holder.HoldJpeg({static_cast<const std::uint8_t*>(data), SizeofResource(module, info)});
}

}  // namespace win
