// The saver window's picture preparation, driven directly: what it does with
// settings and lists that only another tool or a failed read can leave.

#include "mainform/mainform.h"
#include "settingform/settings.h"
#include "settingform/settings_store.h"
#include "win/application.h"

#include "registry_fixture.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <set>

namespace {

class SaverWindowTest : public testing::Test {
protected:
    SaverWindowTest() : key_(SettingsKey), folder_(L"velanto-mainform-test") {}
    ~SaverWindowTest() override
    {
        win::Application::Get().DestroyForms();
        Form1 = nullptr;
    }

    void CreateSaverWindow() { win::Application::Get().CreateForm(Form1); }

    // A one-colour 24-bit bitmap file.
    std::wstring WriteBitmap(const std::wstring& name, int width, int height, COLORREF colour)
    {
        const int stride = (width * 3 + 3) & ~3;
        std::vector<std::uint8_t> bmp(54 + static_cast<size_t>(stride) * height);
        auto put32 = [&](size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        };
        bmp[0] = 'B';
        bmp[1] = 'M';
        put32(2, static_cast<std::uint32_t>(bmp.size()));
        put32(10, 54);
        put32(14, 40);
        put32(18, static_cast<std::uint32_t>(width));
        put32(22, static_cast<std::uint32_t>(height));
        bmp[26] = 1;
        bmp[28] = 24;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint8_t* p = &bmp[54 + static_cast<size_t>(y) * stride + x * 3];
                p[0] = GetBValue(colour);
                p[1] = GetGValue(colour);
                p[2] = GetRValue(colour);
            }
        return Write(name, bmp);
    }

    std::wstring Write(const std::wstring& name, const std::vector<std::uint8_t>& bytes)
    {
        return folder_.Write(name, bytes);
    }

    static COLORREF StagedPixel(int x, int y)
    {
        return Form1->Image1.Pixels().Row(y)[x] & 0xFFFFFF;
    }

    ScratchKey key_;
    TempFolder folder_;
};

TEST_F(SaverWindowTest, CreationStagesTheBuiltInPictureWithDefaults)
{
    CreateSaverWindow();
    ASSERT_NE(Form1, nullptr);
    EXPECT_EQ(ScreenWidth, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(Form1->Image1.Width(), ScreenWidth);
    EXPECT_EQ(BackBuffer->Height(), ScreenHeight);
    EXPECT_EQ(std::vector<std::int32_t>({PlayOrder, TileWidth, TileHeight, Interval, Pause}),
              std::vector<std::int32_t>({0, 32, 32, 2500, 1500}));
    EXPECT_EQ(TileList.size(), static_cast<size_t>(((ScreenWidth + 31) / 32) * ((ScreenHeight + 31) / 32)));
    EXPECT_TRUE(PictureReady);
    EXPECT_EQ(RevealState, rsRevealing);
    EXPECT_EQ(NextImageIndex, 0) << "the built-in picture does not advance the index";
    EXPECT_TRUE(Form1->Timer1.Enabled());
    EXPECT_EQ(Form1->Timer1.Interval(), 2500u);
    EXPECT_EQ(Form1->Timer2.Interval(), 1500u);
    EXPECT_FALSE(Form1->Timer2.Enabled());
    EXPECT_NE(StagedPixel(ScreenWidth / 2, ScreenHeight / 2), 0u) << "a picture is staged";
    EXPECT_EQ(BackBuffer->Pixels().Row(ScreenHeight / 2)[ScreenWidth / 2] & 0xFFFFFF, 0u) << "BackBuffer is black";
}

TEST_F(SaverWindowTest, TileSizesOutsideTheDialogsRangeStayBounded)
{
    CreateSaverWindow();
    struct Row { std::int32_t width, height; size_t tiles; int bufferWidth, bufferHeight; };
    const Row rows[] = {
        {0, 0, static_cast<size_t>(ScreenWidth) * ScreenHeight, 1, 1},
        {-5, 64, static_cast<size_t>(ScreenWidth) * ((ScreenHeight + 63) / 64), 1, 64},
        {2147483647, 2147483647, 1, ScreenWidth, ScreenHeight},
    };
    for (const Row& row : rows) {
        TileWidth = row.width;
        TileHeight = row.height;
        PrepareNextPicture();
        EXPECT_EQ(TileList.size(), row.tiles) << row.width << " x " << row.height;
        EXPECT_EQ(Form1->Image2.Width(), row.bufferWidth) << row.width;
        EXPECT_EQ(Form1->Image2.Height(), row.bufferHeight) << row.height;
    }
}

TEST_F(SaverWindowTest, AnIndexPastTheListTakesTheBuiltInPicture)
{
    CreateSaverWindow();
    const std::wstring red = WriteBitmap(L"red.bmp", 8, 8, RGB(255, 0, 0));
    const std::wstring blue = WriteBitmap(L"blue.bmp", 8, 8, RGB(0, 0, 255));
    // What a read that failed among the paths leaves: a count of 4, two paths.
    ImageFiles = {red, blue};
    ImageCount = 4;
    NextImageIndex = 0;
    struct Turn { std::wstring file; COLORREF centre; std::int32_t next; };
    const Turn turns[] = {{red, RGB(0, 0, 255) /* BGR in the DIB */, 1},
                          {blue, RGB(255, 0, 0), 2},
                          {L"", 0xFFFFFFFF, 3},
                          {L"", 0xFFFFFFFF, 0},
                          {red, RGB(0, 0, 255), 1}};
    for (const Turn& turn : turns) {
        PrepareNextPicture();
        EXPECT_EQ(CurrentImageFile, turn.file);
        EXPECT_EQ(NextImageIndex, turn.next);
        COLORREF centre = StagedPixel(ScreenWidth / 2, ScreenHeight / 2);
        if (turn.centre != 0xFFFFFFFF)
            EXPECT_EQ(centre, turn.centre) << testing::PrintToString(turn.file);
        else
            EXPECT_NE(centre, 0u) << "the built-in picture is staged";
    }
}

TEST_F(SaverWindowTest, RandomOrderDrawsAmongAllEntries)
{
    CreateSaverWindow();
    ImageFiles = {WriteBitmap(L"a.bmp", 4, 4, RGB(1, 2, 3)), WriteBitmap(L"b.bmp", 4, 4, RGB(4, 5, 6)),
                  WriteBitmap(L"c.bmp", 4, 4, RGB(7, 8, 9))};
    ImageCount = 3;
    PlayOrder = 1;
    std::set<std::wstring> shown;
    for (int i = 0; i < 60; ++i) {
        PrepareNextPicture();
        shown.insert(CurrentImageFile);
    }
    EXPECT_EQ(shown.size(), 3u);
}

TEST_F(SaverWindowTest, AFailedPreparationKeepsTheStagedPictureAndTheTurn)
{
    CreateSaverWindow();
    const std::wstring good = WriteBitmap(L"good.bmp", 8, 8, RGB(0, 255, 0));
    ImageFiles = {good, Write(L"bad.bmp", {'B', 'M', 1, 2, 3})};
    ImageCount = 2;
    NextImageIndex = 0;
    PrepareNextPicture();
    ASSERT_EQ(StagedPixel(ScreenWidth / 2, ScreenHeight / 2), RGB(0, 255, 0));
    BitBlt(BackBuffer->Dc(), 0, 0, 10, 10, Form1->Image1.Dc(), ScreenWidth / 2, ScreenHeight / 2, SRCCOPY);

    EXPECT_THROW(PrepareNextPicture(), win::Error);
    EXPECT_EQ(NextImageIndex, 1) << "the failed entry stays the next one";
    EXPECT_EQ(CurrentImageFile, ImageFiles[1]);
    EXPECT_EQ(StagedPixel(ScreenWidth / 2, ScreenHeight / 2), RGB(0, 255, 0));
    EXPECT_EQ(BackBuffer->Pixels().Row(5)[5] & 0xFFFFFF, RGB(0, 255, 0)) << "BackBuffer is untouched";
}

}  // namespace
