#include "base/stop.h"

#include <algorithm>

namespace base {

std::vector<std::uint8_t> ReadInChunks(std::uint64_t size, const ReadSome& read, const KeepGoing& keepGoing)
{
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < data.size()) {
        CheckKeepGoing(keepGoing);
        const std::size_t got = read(data.data() + done, std::min(data.size() - done, readChunk));
        if (got == 0) break;  // the file shrank meanwhile
        done += got;
    }
    data.resize(done);
    return data;
}

}  // namespace base
