// Writes a test tree for the duplicate scan from a seed.
//
//   generate_duplicate_tree --seed N --files N --bytes N FOLDER
//
// The tree has nested folders holding many small files, some medium ones and a few large
// ones; real copies, files that share a size but not their content, copies that differ only
// in their last byte, and hard links. The same seed and sizes give the same tree.

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        // xorshift64*
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1DULL;
    }
    std::uint64_t below(std::uint64_t bound) { return bound == 0 ? 0 : next() % bound; }
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
};

struct Written {
    std::string path;
    std::uint64_t size;
    std::uint64_t contentSeed;
};

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "generate_duplicate_tree: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

void makeFolders(const std::string& path) {
    std::string partial;
    for (size_t i = 0; i < path.size(); ++i) {
        partial += path[i];
        if ((path[i] == '/' && i > 0) || i + 1 == path.size()) {
            if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
                fail("mkdir " + partial);
            }
        }
    }
}

// Content is a pure function of (seed, size): equal seeds and sizes give equal files.
void writeContent(const std::string& path, std::uint64_t size, std::uint64_t seed, bool flipLastByte) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        fail("open " + path);
    }
    static std::vector<std::uint64_t> buffer(1 << 17); // 1 MiB
    Random random{seed * 0x9E3779B97F4A7C15ULL + 1};
    std::uint64_t left = size;
    while (left > 0) {
        const std::uint64_t chunk = left < buffer.size() * 8 ? left : buffer.size() * 8;
        for (size_t i = 0; i < (chunk + 7) / 8; ++i) {
            buffer[i] = random.next();
        }
        auto* bytes = reinterpret_cast<unsigned char*>(buffer.data());
        if (flipLastByte && left == chunk) {
            bytes[chunk - 1] ^= 0x01;
        }
        size_t offset = 0;
        while (offset < chunk) {
            const ssize_t put = ::write(fd, bytes + offset, chunk - offset);
            if (put <= 0) {
                fail("write " + path);
            }
            offset += static_cast<size_t>(put);
        }
        left -= chunk;
    }
    ::close(fd);
}

} // namespace

int main(int argc, char** argv) {
    std::uint64_t seed = 1, fileCount = 100000, totalBytes = 5ULL << 30;
    std::string root;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto value = [&]() -> std::uint64_t {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "missing value for %s\n", argument.c_str());
                std::exit(2);
            }
            return std::strtoull(argv[++i], nullptr, 10);
        };
        if (argument == "--seed") {
            seed = value();
        } else if (argument == "--files") {
            fileCount = value();
        } else if (argument == "--bytes") {
            totalBytes = value();
        } else {
            root = argument;
        }
    }
    if (root.empty()) {
        std::fprintf(stderr, "usage: generate_duplicate_tree --seed N --files N --bytes N FOLDER\n");
        return 2;
    }
    Random random{seed | 1};
    makeFolders(root);

    // Folders: a few levels, 100 files or so in each.
    std::vector<std::string> folders;
    const std::uint64_t folderCount = fileCount / 100 + 1;
    for (std::uint64_t i = 0; i < folderCount; ++i) {
        std::string folder = root;
        const std::uint64_t depth = 1 + random.below(5);
        for (std::uint64_t level = 0; level < depth; ++level) {
            folder += "/d" + std::to_string(random.below(level == 0 ? 16 : 6));
        }
        folder += "/f" + std::to_string(i);
        makeFolders(folder);
        folders.push_back(folder);
    }

    // Six tenths of the bytes go to a few large files, the rest to small and medium ones.
    const std::uint64_t largeCount = fileCount / 1000 + 4;
    const std::uint64_t largeBytes = totalBytes * 6 / 10;
    const std::uint64_t smallCount = fileCount - largeCount;
    const std::uint64_t smallBudget = totalBytes - largeBytes;
    const std::uint64_t smallMean = smallCount > 0 ? smallBudget / smallCount : 0;

    std::vector<Written> written;
    written.reserve(fileCount);
    std::uint64_t bytesWritten = 0, copies = 0, lastByteVariants = 0, sameSize = 0, hardLinks = 0;
    std::uint64_t nextSeed = 1;
    for (std::uint64_t i = 0; i < fileCount; ++i) {
        const std::string& folder = folders[random.below(folders.size())];
        const bool large = i >= smallCount;
        const double roll = random.unit();
        std::string path = folder + "/file" + std::to_string(i) +
                           (large        ? ".mov"
                            : roll < 0.3 ? ".jpg"
                                         : ".dat");
        if (!written.empty() && roll < 0.01) {
            // A hard link to an earlier file.
            const Written& target = written[random.below(written.size())];
            if (::link(target.path.c_str(), path.c_str()) != 0) {
                fail("link " + path);
            }
            ++hardLinks;
            continue;
        }
        std::uint64_t size;
        std::uint64_t contentSeed;
        bool flip = false;
        if (!written.empty() && roll < 0.16) {
            // A real copy of an earlier file.
            const Written& original = written[random.below(written.size())];
            size = original.size;
            contentSeed = original.contentSeed;
            ++copies;
        } else if (!written.empty() && roll < 0.19) {
            // Same size and content but for the last byte.
            const Written& original = written[random.below(written.size())];
            size = original.size;
            contentSeed = original.contentSeed;
            flip = true;
            ++lastByteVariants;
        } else if (!written.empty() && roll < 0.24) {
            // The size of an earlier file, other content.
            size = written[random.below(written.size())].size;
            contentSeed = nextSeed++;
            ++sameSize;
        } else if (large) {
            size = largeBytes / largeCount / 2 + random.below(largeBytes / largeCount);
            contentSeed = nextSeed++;
        } else {
            // Mostly small files, one in a hundred medium (up to 2 MiB).
            size = random.below(100) == 0 ? 65536 + random.below(2 << 20)
                                          : 1 + random.below(smallMean > 0 ? smallMean : 1);
            contentSeed = nextSeed++;
        }
        writeContent(path, size, contentSeed, flip);
        bytesWritten += size;
        if (!flip) {
            written.push_back({path, size, contentSeed}); // a variant is never copied again
        }
    }
    std::printf("files: %" PRIu64 "\nbytes: %" PRIu64 "\ncopies: %" PRIu64 "\nlast_byte_variants: %" PRIu64
                "\nsame_size_other_content: %" PRIu64 "\nhard_links: %" PRIu64 "\n",
                fileCount, bytesWritten, copies, lastByteVariants, sameSize, hardLinks);
    return 0;
}
