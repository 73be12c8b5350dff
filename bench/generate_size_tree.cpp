// Writes a tree of files for the folder-size benchmark: nested folders holding files of mixed
// sizes (mostly small, some of tens of kilobytes), with hidden files and a hidden folder (which
// the measure leaves out), symbolic links, hard links, a sparse file and empty folders.
// The same seed gives the same tree.
//
//   generate_size_tree [--files N] [--seed N] TREE

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "generate_size_tree: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

void makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        fail("mkdir " + path);
    }
}

void writeFile(const std::string& path, size_t bytes, const std::vector<char>& data) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        fail("open " + path);
    }
    while (bytes > 0) {
        const size_t chunk = std::min(bytes, data.size());
        const ssize_t wrote = ::write(fd, data.data(), chunk);
        if (wrote <= 0) {
            fail("write " + path);
        }
        bytes -= static_cast<size_t>(wrote);
    }
    ::close(fd);
}

} // namespace

int main(int argc, char** argv) {
    long files = 100000;
    unsigned seed = 7;
    const char* tree = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc) {
            files = std::atol(argv[++i]);
        } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            seed = static_cast<unsigned>(std::atol(argv[++i]));
        } else {
            tree = argv[i];
        }
    }
    if (tree == nullptr || files < 100) {
        std::fprintf(stderr, "usage: generate_size_tree [--files N (>= 100)] [--seed N] TREE\n");
        return 2;
    }
    std::mt19937_64 random(seed);
    std::vector<char> data(64 * 1024, 'x');
    const std::string root = tree;
    makeFolder(root);

    // 40 top folders of 25 subfolders; files spread over the 1000 leaves, with a third level
    // in every fifth leaf.
    long written = 0;
    long leaf = 0;
    std::string firstFile;
    while (written < files) {
        const long top = leaf % 40;
        const long sub = (leaf / 40) % 25;
        std::string folder = root + "/d" + std::to_string(top);
        makeFolder(folder);
        folder += "/s" + std::to_string(sub);
        makeFolder(folder);
        if (leaf % 5 == 0) {
            folder += "/deep" + std::to_string(leaf / 1000);
            makeFolder(folder);
        }
        const long count = std::min<long>(files - written, 80 + static_cast<long>(random() % 41));
        for (long i = 0; i < count; ++i, ++written) {
            const unsigned kind = static_cast<unsigned>(random() % 100);
            size_t bytes = 0;
            if (kind < 90) {
                bytes = random() % 4096;
            } else {
                bytes = 4096 + random() % (60 * 1024);
            }
            // One in a hundred is hidden: the measure (and the reference sum) leaves it out.
            std::string path = folder;
            path += i % 100 == 99 ? "/.f" : "/f";
            path += std::to_string(written);
            path += ".dat";
            writeFile(path, bytes, data);
            if (firstFile.empty()) {
                firstFile = path;
            }
        }
        ++leaf;
    }

    // A hidden folder with a large file, links, a sparse file and empty folders.
    makeFolder(root + "/.cache");
    writeFile(root + "/.cache/blob.bin", 4 * 1024 * 1024, data);
    for (int i = 0; i < 50; ++i) {
        const std::string link = root + "/d0/link" + std::to_string(i);
        if (::symlink(firstFile.c_str(), link.c_str()) != 0 && errno != EEXIST) {
            fail("symlink " + link);
        }
        const std::string hard = root + "/d1/hard" + std::to_string(i);
        if (::link(firstFile.c_str(), hard.c_str()) != 0 && errno != EEXIST) {
            fail("link " + hard);
        }
    }
    const std::string sparse = root + "/d2/sparse.img";
    const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, 256L * 1024 * 1024) != 0 || ::pwrite(fd, data.data(), 4096, 0) != 4096) {
        fail("sparse " + sparse);
    }
    ::close(fd);
    for (int i = 0; i < 100; ++i) {
        makeFolder(root + "/d3/empty" + std::to_string(i));
    }
    std::printf("files: %ld\n", written);
    return 0;
}
