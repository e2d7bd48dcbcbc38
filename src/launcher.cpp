// The program proper lives in a library beside this file. Loaded privately, its many libraries
// (Qt's among them) stay out of the scope that every library loaded later searches for each of
// its symbols; the audio decoders bring well over a hundred libraries of their own, and linking
// them against a scope that held all of Qt's cost more than a tenth of a second at each start.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace {
constexpr char Library[] = "libtarn-player.so";
}

int main(int argc, char *argv[])
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - sizeof Library - 1);
    if (n <= 0) {
        std::fprintf(stderr, "tarn-player: cannot find where the program is\n");
        return 127;
    }
    path[n] = '\0';
    char *slash = std::strrchr(path, '/');
    std::strcpy(slash ? slash + 1 : path, Library);

    void *program = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
    if (!program) {
        std::fprintf(stderr, "tarn-player: %s\n", dlerror());
        return 127;
    }
    using Entry = int (*)(int, char **);
    const auto entry = reinterpret_cast<Entry>(dlsym(program, "tarn_main"));
    if (!entry) {
        std::fprintf(stderr, "tarn-player: %s\n", dlerror());
        return 127;
    }
    return entry(argc, argv);
}
