// An error that escapes the program entry: a window-handle text that is no
// number. The box titled "Anwendungsfehler" names the error's class, the
// module and the address within it, then the message; after OK the process
// ends with exit code 1 and nothing else was shown.

#include "tests/e2e/support.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <regex>

using namespace e2e;
using testing::ElementsAre;
using testing::Field;

namespace {

// SizeOfImage from the optional header of the saver's file: an address
// within the module lies below it.
std::uint32_t ImageSize(const std::wstring& path)
{
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    auto read32 = [&](std::streamoff offset) {
        std::uint32_t value = 0;
        file.seekg(offset);
        file.read(reinterpret_cast<char*>(&value), sizeof value);
        return value;
    };
    const std::uint32_t pe = read32(0x3C);
    constexpr int kFileHeader = 4 + 20;     // "PE\0\0" and IMAGE_FILE_HEADER
    constexpr int kSizeOfImageOffset = 56;  // the same in PE32 and PE32+
    return read32(pe + kFileHeader + kSizeOfImageOffset);
}

}  // namespace

TEST(LastResortBox, WindowHandleThatIsNoNumberEndsWithTheBoxAndExitCode1)
{
    const std::uint32_t imageSize = ImageSize(SaverPath());
    ASSERT_GT(imageSize, 0x1000u);
    struct Case {
        const wchar_t* arguments;
        const wchar_t* message;
    };
    for (const Case& c :
         {Case{L"/p", L"'' ist kein gültiger Integerwert."}, Case{L"/l:12x", L"'12X' ist kein gültiger Integerwert."},
          Case{L"/p abc", L"'abc' ist kein gültiger Integerwert."},
          Case{L"/p 2147483648", L"'2147483648' ist kein gültiger Integerwert."}}) {
        SCOPED_TRACE(Narrow(c.arguments));
        SaverProcess saver(c.arguments);
        MessageBoxWindow box = saver.WaitForMessageBox(L"Anwendungsfehler", kPatience);
        const std::string text = Narrow(box.Text());
        EXPECT_THAT(saver.WindowsShown(), ElementsAre(Field(&WindowInfo::hwnd, box.Hwnd())));

        // Pointer-wide upper-case hexadecimal, as the module's offsets are shown.
        const std::regex format("Exception EConvertError in Modul velanto\\.scr bei ([0-9A-F]{" +
                                std::to_string(sizeof(void*) * 2) + "})\\.\n(.*)");
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(text, parts, format)) << "the box says \"" << text << "\"";
        const auto address = std::stoull(parts[1].str(), nullptr, 16);
        EXPECT_GT(address, 0u) << parts[1];
        EXPECT_LT(address, imageSize) << parts[1] << " lies outside velanto.scr";
        EXPECT_EQ(parts[2].str(), Narrow(c.message));

        box.PressOk(kPatience);
        EXPECT_EQ(saver.WaitExit(kPatience), 1u);
    }
}
