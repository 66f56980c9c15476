// The built velanto.scr as Windows reads it without running it: the name in
// the list of screen savers, the version block that Explorer's properties
// show, the icon in every size Windows asks for, and the file header that
// decides how much memory the program may have.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// The L prefix covers the whole joined literal, so SAVER_PATH has to expand to a string literal,
// which may be a narrow one.
const std::wstring saverPath = L"" SAVER_PATH;

// The saver loaded as a data file: its resources only, no code runs.
class SaverResources : public testing::Test {
protected:
    void SetUp() override
    {
        // With these flags Windows maps the file without resolving its imports or calling an entry
        // point, yet FindResourceW and LoadStringW accept the handle.
        module_ = LoadLibraryExW(saverPath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr) << "LoadLibraryExW failed with " << GetLastError();
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after a fatal failure in SetUp, so module_ can still be
        // null here.
        if (module_) FreeLibrary(module_);
    }

    // The bytes of resource (name, type), empty if there is none.
    std::vector<BYTE> Resource(const wchar_t* name, const wchar_t* type) const
    {
        // LockResource gives a pointer into the mapped file that needs no release. The bytes are
        // copied so that they don't depend on the module staying loaded.
        HRSRC info = FindResourceW(module_, name, type);
        if (!info) return {};
        const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module_, info)));
        return std::vector<BYTE>(data, data + SizeofResource(module_, info));
    }

    HMODULE module_ = nullptr;
};

TEST_F(SaverResources, StringOneIsTheNameInTheListOfScreenSavers)
{
    wchar_t text[64] = L"(none)";
    const int length = LoadStringW(module_, 1, text, 64);
    // With no string 1 the length is 0, and six characters of text are compared instead, the
    // length of "(none)". They cannot equal the seven letters expected.
    EXPECT_EQ(std::wstring(text, length > 0 ? length : 6), L"Velanto") << "LoadStringW returned " << length;
}

// The icon group 1 as RT_GROUP_ICON stores it (GRPICONDIR, GRPICONDIRENTRY).
#pragma pack(push, 2)
struct IconGroupEntry {
    // Packed to 2 bytes an entry takes 4 + 4 + 4 + 2 = 14 bytes, as in the resource. Default
    // alignment would pad it to 16 and break the size check and the offsets in the loop.
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

TEST_F(SaverResources, IconHasEverySizeAnd256PixelsAsPng)
{
    const std::vector<BYTE> group = Resource(MAKEINTRESOURCEW(1), RT_GROUP_ICON);
    // The group begins with three WORDs, the last of them the entry count at offset 4, so fewer
    // than 6 bytes cannot hold it.
    ASSERT_GE(group.size(), 6u) << "no icon group 1";
    WORD count = 0;
    std::memcpy(&count, group.data() + 4, 2);
    // Four entries make 6 + 4 * 14 = 62 bytes. The exact match also keeps the copies in the loop
    // inside the group.
    ASSERT_EQ(group.size(), 6u + count * sizeof(IconGroupEntry)) << count << " entries";

    std::set<int> sizes;
    for (WORD k = 0; k < count; ++k) {
        IconGroupEntry entry;
        // Entry k starts at 6 + 14 * k, which puts the first entry's DWORD at offset 14, not a
        // multiple of 4. Copying avoids a misaligned read.
        std::memcpy(&entry, group.data() + 6 + k * sizeof entry, sizeof entry);
        const int size = entry.width ? entry.width : 256;  // 0 stands for 256
        sizes.insert(size);
        const std::vector<BYTE> image = Resource(MAKEINTRESOURCEW(entry.id), RT_ICON);
        EXPECT_EQ(image.size(), entry.bytes) << size << " px: the image's size differs from its group entry";
        EXPECT_EQ(entry.bitCount, 32) << size << " px";
        // A PNG starts with its 8-byte signature, then the length and type of the first chunk,
        // then width at 16 and height at 20. These end at byte 24, hence the bound.
        if (size == 256 && image.size() >= 24) {
            const BYTE signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
            EXPECT_EQ(std::memcmp(image.data(), signature, 8), 0) << "the 256 px image is no PNG";
            const auto be32 = [&](size_t at) {
                // PNG stores numbers with the high byte first: 00 00 01 00 gives 1 << 8 = 256.
                return image[at] << 24 | image[at + 1] << 16 | image[at + 2] << 8 | image[at + 3];
            };
            EXPECT_EQ(be32(16), 256) << "PNG width";
            EXPECT_EQ(be32(20), 256) << "PNG height";
        }
    }
    // The sets must be equal, so an additional size fails the test just as a missing one does.
    EXPECT_EQ(sizes, (std::set<int>{16, 32, 48, 256}));

    // What the shell does for a large icon: pick the entry, make an icon of it.
    const int id = LookupIconIdFromDirectoryEx(const_cast<BYTE*>(group.data()), TRUE, 256, 256, LR_DEFAULTCOLOR);
    const std::vector<BYTE> image = Resource(MAKEINTRESOURCEW(id), RT_ICON);
    ASSERT_FALSE(image.empty()) << "LookupIconIdFromDirectoryEx picked " << id;
    HICON icon = CreateIconFromResourceEx(const_cast<BYTE*>(image.data()), static_cast<DWORD>(image.size()), TRUE,
                                          0x00030000, 256, 256, LR_DEFAULTCOLOR);
    ASSERT_NE(icon, nullptr) << "CreateIconFromResourceEx failed with " << GetLastError();
    ICONINFO info{};
    // GetIconInfo creates new bitmaps that belong to the caller, so they are deleted below apart
    // from the icon itself.
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, 256);
    // An icon without a colour bitmap keeps two masks stacked in hbmMask, so a 256 px icon has a
    // bitmap 512 high, and half of that is compared.
    EXPECT_EQ(info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2, 256);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
}

// The manifest (RT_MANIFEST 1) lets the program use paths longer than
// MAX_PATH where Windows allows them.
TEST_F(SaverResources, ManifestDeclaresLongPathAwareness)
{
    const std::vector<BYTE> bytes = Resource(MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_FALSE(bytes.empty()) << "no manifest";
    const std::string manifest(bytes.begin(), bytes.end());
    // The search is by text, not by XML meaning: other spacing, quotes or a namespace prefix in
    // the manifest would fail here.
    const std::string element =
        "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>";
    const size_t settings = manifest.find("<windowsSettings>");
    const size_t at = manifest.find(element);
    const size_t settingsEnd = manifest.find("</windowsSettings>");
    ASSERT_NE(at, std::string::npos) << "no such element; the manifest:\n" << manifest;
    ASSERT_TRUE(settings != std::string::npos && settingsEnd != std::string::npos) << "no <windowsSettings>";
    EXPECT_TRUE(settings < at && at < settingsEnd)
        << "not inside <windowsSettings>: at " << at << ", the settings from " << settings << " to " << settingsEnd;
    // rfind searches backwards from <windowsSettings>, so the tag must open before it. Leaving out
    // the closing bracket lets the tag have attributes.
    EXPECT_NE(manifest.rfind("<application", settings), std::string::npos) << "<windowsSettings> outside <application>";
}

// The version block as GetFileVersionInfoW reads it from the file.
class VersionBlock : public testing::Test {
protected:
    void SetUp() override
    {
        const DWORD size = GetFileVersionInfoSizeW(saverPath.c_str(), nullptr);
        ASSERT_NE(size, 0u) << "no version block (" << GetLastError() << ")";
        block_.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(saverPath.c_str(), 0, size, block_.data())) << GetLastError();
    }

    // Looks in one fixed string table. An absent or empty value becomes "(missing)", which shows
    // up in the failed comparison.
    std::wstring Value(const std::wstring& name)
    {
        void* data = nullptr;
        UINT length = 0;
        const std::wstring path = L"\\StringFileInfo\\040704E4\\" + name;
        if (!VerQueryValueW(block_.data(), path.c_str(), &data, &length) || length == 0) return L"(missing)";
        // The length counts the terminating null too: "1.02" arrives as 5 characters, and the loop
        // below cuts it to 4.
        std::wstring text(static_cast<const wchar_t*>(data), length);
        while (!text.empty() && text.back() == L'\0')
            text.pop_back();
        return text;
    }

    // VerQueryValueW returns pointers into this buffer, so it must stay unchanged while a test
    // uses them.
    std::vector<BYTE> block_;
};

TEST_F(VersionBlock, NumbersAreVersion1_02)
{
    void* data = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block_.data(), L"\\", &data, &length));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(data);
    // MAKELONG takes the low word first, so (0, 1) is 0x00010000: major 1, minor 0. With the lower
    // half 0x00020000 the full number is 1.0.2.0.
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1)) << std::hex << fixed->dwFileVersionMS;  // 1.0
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, 2)) << std::hex << fixed->dwFileVersionLS;  // 2.0
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
}

TEST_F(VersionBlock, StringsIncludeTheCopyrightOfTheInfoDialog)
{
    const struct {
        const wchar_t* name;
        const wchar_t* expected;
    } rows[] = {
        {L"FileVersion", L"1.02"},
        {L"ProductVersion", L"1.02"},
        {L"ProductName", L"VELANTO Screensaver"},
        {L"CompanyName", L"Velanto"},
        {L"LegalCopyright", L"\u00A9 2026 Velanto"},
        {L"OriginalFilename", L"velanto.scr"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each wrong string.
    for (const auto& row : rows) {
        const std::wstring got = Value(row.name);
        EXPECT_EQ(got, row.expected) << "value " << testing::PrintToString(std::wstring(row.name));
    }
}

// Without IMAGE_FILE_LARGE_ADDRESS_AWARE Windows gives a program 2 GB of
// address space, a 32-bit one on 64-bit Windows too, where it could have 4 GB.
TEST(FileHeader, IsThisBuildsMachineAndLargeAddressAware)
{
    std::ifstream in(std::filesystem::path(saverPath), std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    // The DOS header is 0x40 bytes long and e_lfanew is its last field. A file that cannot be
    // opened gives no bytes and stops here too.
    ASSERT_GE(bytes.size(), 0x40u) << "cannot read the file";
    LONG peOffset = 0;
    std::memcpy(&peOffset, bytes.data() + offsetof(IMAGE_DOS_HEADER, e_lfanew), sizeof peOffset);
    ASSERT_GE(bytes.size(), peOffset + 4 + sizeof(IMAGE_FILE_HEADER)) << "PE header at " << peOffset;
    ASSERT_EQ(std::memcmp(bytes.data() + peOffset, "PE\0\0", 4), 0) << "no PE signature at " << peOffset;
    IMAGE_FILE_HEADER header{};
    // The file header follows directly after the 4 signature bytes.
    std::memcpy(&header, bytes.data() + peOffset + 4, sizeof header);

    // The expected machine comes from the test's own pointer size, so the test and the saver must
    // be built for the same architecture.
    const WORD machine = sizeof(void*) == 8 ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386;
    EXPECT_EQ(header.Machine, machine) << std::hex << header.Machine;
    EXPECT_TRUE(header.Characteristics & IMAGE_FILE_LARGE_ADDRESS_AWARE)
        << "Characteristics 0x" << std::hex << header.Characteristics;
}

}  // namespace
