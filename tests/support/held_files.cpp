/*
 * Wraps picture sources so that a worker passes gates on its way through them, and notes each path
 * before its load goes on. InMemory builds sources over the files map and hands them to Around,
 * which adds the gates to in-memory and other sources alike. The gates and the noted paths belong
 * to this object, which the returned functions point back to.
 */
#include "tests/support/held_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace test_support {

HeldFiles::~HeldFiles()
{
    // The gates must open first: a worker still held at one could not end, and the wait would run
    // out.
    OpenAll();
    EXPECT_TRUE(base::WaitForWorkers(std::chrono::seconds(20))) << "a worker did not end";
}

void HeldFiles::OpenAll()
{
    for (Gate* gate : {&finding, &loading, &reading, &loaded})
        gate->Open();
}

std::vector<std::wstring> HeldFiles::Loads()
{
    std::lock_guard lock(mutex_);
    return loads_;
}

show::PictureSources HeldFiles::InMemory()
{
    return Around({[this](const std::wstring& path) { return files.count(path) > 0; },
                   [this](const std::wstring& path, imaging::Picture& holder, const base::KeepGoing& keepGoing) {
                       const Bytes& file = files.at(path);
                       size_t at = 0;
                       const auto readPiece = [&](std::uint8_t* into, size_t max) {
                           reading.Pass();
                           // With 10 bytes and a max of 4 the pieces are 4, 4 and 2, and a further
                           // call returns 0.
                           const size_t n = std::min(max, file.size() - at);
                           std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), n, into);
                           at += n;
                           ++piecesRead;
                           return n;
                       };
                       holder.Load(imaging::PictureFormatOf(path),
                                   base::ReadInChunks(file.size(), readPiece, keepGoing));
                   },
                   [this](imaging::Picture& holder) { holder.LoadBitmapData(builtIn); },
                   {}});
}

show::PictureSources HeldFiles::Around(show::PictureSources inner)
{
    return {[this, exists = std::move(inner.exists)](const std::wstring& path) {
                finding.Pass();
                return exists(path);
            },
            [this, load = std::move(inner.load)](const std::wstring& path, imaging::Picture& holder,
                                                 const base::KeepGoing& keepGoing) {
                {
                    // The lock ends before the gate, so Loads can answer while the worker is held
                    // there.
                    std::lock_guard lock(mutex_);
                    loads_.push_back(path);
                }
                loading.Pass();
                load(path, holder, keepGoing);
                // Not reached when load throws, so a failed load doesn't count as an arrival here.
                loaded.Pass();
            },
            std::move(inner.loadBuiltIn), std::move(inner.cancelReads)};
}

}  // namespace test_support
