#include "base/stop.h"

#include <algorithm>

namespace base {

std::vector<std::uint8_t> ReadInChunks(std::uint64_t size, const ReadSome& read, const KeepGoing& keepGoing)
{
    // The bytes are kept in pieces as they come, joined at the end: a read
    // that storage holds keeps no more memory than what came before it and
    // the piece it reads into, however large the file.
    std::vector<std::vector<std::uint8_t>> pieces;
    std::uint64_t done = 0;
    bool ended = false;
    while (done < size && !ended) {
        std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::uint64_t>(size - done, readChunk)));
        std::size_t filled = 0;
        while (filled < piece.size()) {
            CheckKeepGoing(keepGoing);
            const std::size_t got = read(piece.data() + filled, piece.size() - filled);
            if (got == 0) {  // the file shrank meanwhile
                ended = true;
                break;
            }
            filled += got;
        }
        piece.resize(filled);
        done += filled;
        pieces.push_back(std::move(piece));
    }
    if (pieces.size() == 1) return std::move(pieces.front());
    std::vector<std::uint8_t> whole;
    whole.reserve(static_cast<std::size_t>(done));
    for (std::vector<std::uint8_t>& piece : pieces) {
        whole.insert(whole.end(), piece.begin(), piece.end());
        std::vector<std::uint8_t>().swap(piece);
    }
    return whole;
}

namespace {

// A read of the file failed: the file cannot be read.
struct ReadFailed {};

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadWholeFile(FileSystem& files, const std::wstring& path,
                                                       std::uint64_t maxSize,
                                                       const std::function<void()>& beforeOpening,
                                                       const KeepGoing& keepGoing)
{
    CheckKeepGoing(keepGoing);
    if (files.IsFolder(path)) return std::nullopt;
    if (beforeOpening) beforeOpening();
    CheckKeepGoing(keepGoing);
    const std::unique_ptr<OpenedFile> file = files.Open(path);
    if (!file) return std::nullopt;
    CheckKeepGoing(keepGoing);
    const std::optional<std::uint64_t> size = file->Size();
    if (!size || *size > maxSize) return std::nullopt;
    try {
        return ReadInChunks(
            *size,
            [&file](std::uint8_t* into, std::size_t max) {
                const std::optional<std::size_t> got = file->Read(into, max);
                if (!got) throw ReadFailed{};
                return *got;
            },
            keepGoing);
    } catch (const ReadFailed&) {
        return std::nullopt;
    }
}

}  // namespace base
