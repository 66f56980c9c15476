#include "win/picture_file.h"

#include "base/error.h"
#include "win/handles.h"

#include <cstdint>
#include <memory>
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

// The whole file, read in pieces with a look at `keepGoing` between them,
// or "Datei <path> kann nicht geöffnet werden".
std::vector<std::uint8_t> ReadWholeFile(const std::wstring& path, const base::KeepGoing& keepGoing)
{
    unique_file file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER size;
    if (!file || !GetFileSizeEx(file.get(), &size) || static_cast<std::uint64_t>(size.QuadPart) > maxFileSize)
        RaiseCannotOpen(path);
    return base::ReadInChunks(
        static_cast<std::uint64_t>(size.QuadPart),
        [&](std::uint8_t* into, std::size_t max) {
            DWORD read = 0;
            if (!ReadFile(file.get(), into, static_cast<DWORD>(max), &read, nullptr)) RaiseCannotOpen(path);
            return static_cast<std::size_t>(read);
        },
        keepGoing);
}

}  // namespace

void LoadPictureFile(const std::wstring& path, imaging::Picture& holder, const base::KeepGoing& keepGoing)
{
    // A folder is no picture whatever its name: it cannot be opened as one,
    // which is what its user is told, not that its name lacks an extension.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) RaiseCannotOpen(path);
    imaging::PictureFormat format = imaging::PictureFormatOf(path);
    holder.Load(format, ReadWholeFile(path, keepGoing));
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
