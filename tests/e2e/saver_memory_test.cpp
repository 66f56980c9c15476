// Memory and GDI objects of the running saver stay flat over 1,000 picture
// changes: one tile covering the screen, the shortest interval and pause,
// and three small pictures in turn, so that a change comes every few ticks.
// The figures are printed.
//
// What Wine tells of another process: GetGuiResources and the private bytes
// of GetProcessMemoryInfo are always 0 there, and its handle count is not
// given. So the saver is looked at as follows, each a figure that Windows
// gives as well:
// - GDI objects: GetGuiResources where it answers; otherwise the entries in
//   use in the process's GDI handle table, which Wine keeps, as Windows
//   did, where the process's PEB points (GdiSharedHandleTable);
// - USER objects: GetGuiResources, where it answers;
// - memory: the virtual size and the working set (VM_COUNTERS), which Wine
//   takes from the Linux process (VmSize, VmRSS).

#include "tests/e2e/support.h"

#include <gmock/gmock.h>

#include <psapi.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using namespace e2e;

namespace {

//--- Looking into another process ------------------------------------------------

using NtQueryInformationProcessFn = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);

NtQueryInformationProcessFn QueryProcess()
{
    return reinterpret_cast<NtQueryInformationProcessFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
}

constexpr int processBasicInformation = 0;
constexpr int processVmCounters = 3;

struct BasicInformation {
    LONG_PTR exitStatus;
    void* pebBaseAddress;
    ULONG_PTR affinityMask;
    LONG_PTR basePriority;
    ULONG_PTR uniqueProcessId;
    ULONG_PTR inheritedFromUniqueProcessId;
};

struct VmCounters {
    SIZE_T peakVirtualSize;
    SIZE_T virtualSize;
    ULONG pageFaultCount;
    SIZE_T peakWorkingSetSize;
    SIZE_T workingSetSize;
    SIZE_T quotaPeakPagedPoolUsage;
    SIZE_T quotaPagedPoolUsage;
    SIZE_T quotaPeakNonPagedPoolUsage;
    SIZE_T quotaNonPagedPoolUsage;
    SIZE_T pagefileUsage;
    SIZE_T peakPagefileUsage;
};

// One entry of the GDI handle table; Type is 0 for a free one. Wine keeps
// the 64-bit layout in 32-bit processes too.
#pragma pack(push, 1)
struct GdiHandleEntry {
    std::uint64_t object;
    std::uint32_t owner;
    std::uint16_t unique;
    std::uint8_t type;
    std::uint8_t flags;
    std::uint64_t userPointer;
};
#pragma pack(pop)
static_assert(sizeof(GdiHandleEntry) == 24);
constexpr size_t gdiHandleCount = 0x10000;
#ifdef _WIN64
constexpr size_t pebGdiSharedHandleTable = 0xF8;  // offset in the 64-bit PEB
#else
constexpr size_t pebGdiSharedHandleTable = 0x94;  // offset in the 32-bit PEB
#endif

// GDI objects in use in `process` as its handle table lists them; -1 when
// the table cannot be read. Windows lists every process in it, Wine only
// the process itself: entries owned by another process are not counted.
long GdiTableEntries(HANDLE process)
{
    BasicInformation basic{};
    auto query = QueryProcess();
    if (!query || query(process, processBasicInformation, &basic, sizeof basic, nullptr) != 0) return -1;
    void* table = nullptr;  // a pointer of the process, as wide as ours
    if (!ReadProcessMemory(process, static_cast<char*>(basic.pebBaseAddress) + pebGdiSharedHandleTable, &table,
                           sizeof table, nullptr) ||
        !table)
        return -1;
    std::vector<GdiHandleEntry> entries(gdiHandleCount);
    SIZE_T read = 0;
    if (!ReadProcessMemory(process, table, entries.data(), entries.size() * sizeof(GdiHandleEntry), &read)) return -1;
    const DWORD pid = GetProcessId(process);
    long count = 0;
    for (const GdiHandleEntry& e : entries)
        if (e.type != 0 && ((e.owner & 0xFFFF) == 0 || (e.owner & 0xFFFF) == (pid & 0xFFFF) ||
                            (e.owner & 0xFFFF) == ((pid >> 2) & 0xFFFF)))
            ++count;
    return count;
}

struct Usage {
    int changes = 0;
    SIZE_T virtualSize = 0;
    SIZE_T workingSet = 0;
    SIZE_T privateBytes = 0;
    long gdiObjects = -1;  // -1: nothing useful to be had
    long userObjects = -1;
};

Usage Measure(HANDLE process, int changes)
{
    Usage usage;
    usage.changes = changes;
    VmCounters vm{};
    auto query = QueryProcess();
    if (query && query(process, processVmCounters, &vm, sizeof vm, nullptr) == 0) {
        usage.virtualSize = vm.virtualSize;
        usage.workingSet = vm.workingSetSize;
    }
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters))
        usage.privateBytes = counters.PrivateUsage;
    const DWORD gdi = GetGuiResources(process, GR_GDIOBJECTS);
    usage.gdiObjects = gdi ? static_cast<long>(gdi) : GdiTableEntries(process);
    const DWORD user = GetGuiResources(process, GR_USEROBJECTS);
    usage.userObjects = user ? static_cast<long>(user) : -1;
    return usage;
}

std::string Row(const Usage& u)
{
    auto kib = [](SIZE_T bytes) { return static_cast<unsigned long long>(bytes / 1024); };
    char text[200];
    snprintf(text, sizeof text,
             "%5d changes: virtual %8llu KiB, working set %7llu KiB, private %7llu KiB, GDI objects %5ld, "
             "USER objects %5ld",
             u.changes, kib(u.virtualSize), kib(u.workingSet), kib(u.privateBytes), u.gdiObjects, u.userObjects);
    return text;
}

}  // namespace

TEST(SaverMemory, StaysFlatOverAThousandPictureChanges)
{
    RegistryScope registry;
    TempFolder folder;
    const std::vector<std::pair<std::wstring, Rgb>> pictures = {{folder.File(L"a.bmp"), {220, 30, 30}},
                                                                {folder.File(L"b.bmp"), {30, 200, 60}},
                                                                {folder.File(L"c.bmp"), {40, 60, 230}}};
    registry.SetDword(L"ImageCount", static_cast<DWORD>(pictures.size()));
    registry.SetDword(L"PlayOrder", 0);
    registry.SetDword(L"TileWidth", 1024);
    registry.SetDword(L"TileHeight", 768);
    registry.SetDword(L"Interval", 1);
    registry.SetDword(L"Pause", 1);
    for (size_t i = 0; i < pictures.size(); ++i) {
        WriteBmp(pictures[i].first, 8, 6, pictures[i].second);
        registry.SetString(L"Image" + std::to_wstring(i), pictures[i].first);
    }

    // The GDI count sees objects come and go (in this process).
    {
        const long before = Measure(GetCurrentProcess(), 0).gdiObjects;
        std::vector<HBITMAP> bitmaps;
        for (int i = 0; i < 5; ++i)
            bitmaps.push_back(CreateBitmap(4, 4, 1, 32, nullptr));
        const long during = Measure(GetCurrentProcess(), 0).gdiObjects;
        for (HBITMAP b : bitmaps)
            DeleteObject(b);
        ASSERT_EQ(during - before, 5) << "the GDI count went from " << before << " to " << during
                                      << " with 5 bitmaps made";
    }

    MoveMouseTo(500, 400);
    SetCursorPos(500, 400);
    SaverProcess saver(L"/s");
    saver.WaitForWindow(ByClass(L"TForm1").Visible(), kPatience);

    // A change is the middle of the screen turning to the next picture's colour.
    const int warmUp = 200, total = 1000;
    std::vector<Usage> usage;
    HDC screen = GetDC(nullptr);
    COLORREF last = RGB(0, 0, 0);
    int changes = 0;
    const ULONGLONG start = GetTickCount64();
    // About a minute on an idle machine; several where every core is busy.
    while (changes < total && GetTickCount64() - start < 250000 && saver.Running()) {
        const COLORREF now = GetPixel(screen, 512, 384);
        if (now != last && now != RGB(0, 0, 0)) {
            ++changes;
            last = now;
            if (changes >= warmUp && changes % 100 == 0) usage.push_back(Measure(saver.Handle(), changes));
        }
        Sleep(2);
    }
    ReleaseDC(nullptr, screen);
    const ULONGLONG took = GetTickCount64() - start;
    for (const Usage& u : usage)
        printf("%s\n", Row(u).c_str());
    printf("%d picture changes seen in %llu ms\n", changes, static_cast<unsigned long long>(took));
    ASSERT_EQ(changes, total) << "picture changes seen in " << took << " ms";
    ASSERT_TRUE(saver.Running());

    const Usage& first = usage.front();
    const Usage& last1000 = usage.back();
    ASSERT_GE(first.gdiObjects, 0) << "no way to count the saver's GDI objects";
    EXPECT_LE(last1000.gdiObjects, first.gdiObjects) << Row(first) << "\n" << Row(last1000);
    if (first.userObjects >= 0) {
        EXPECT_LE(last1000.userObjects, first.userObjects);
    }
    // Wine's own working set takes one step of 1.5 MB at some point of the
    // run (seen between 50 and 300 changes, then flat); a leak grows with the
    // changes instead. Over the last 400 changes 1.5 KB a change shows, and
    // over the whole run the step is the most that is allowed.
    const Usage& half = usage[usage.size() / 2];
    EXPECT_LE(last1000.workingSet, half.workingSet + 512 * 1024) << Row(half) << "\n" << Row(last1000);
    EXPECT_LE(last1000.workingSet, first.workingSet + 2 * 1024 * 1024) << Row(first) << "\n" << Row(last1000);
    EXPECT_LE(last1000.virtualSize, first.virtualSize + 1024 * 1024) << Row(first) << "\n" << Row(last1000);
}
