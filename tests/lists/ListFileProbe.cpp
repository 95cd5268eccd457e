// Saves one point file and prints the outcome, so that a test can
// run a save as another (unprivileged) user:
//   list_file_probe points <path> <value>...
// Prints "ok" or the error on standard output; exits 0 on success, 1 on
// failure and 2 on a usage error.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lists/ListFiles.h"

int main(int argc, char** argv) {
    if (argc < 4 || std::string(argv[1]) != "points")
        return 2;
    std::vector<double> points;
    for (int i = 3; i < argc; ++i)
        points.push_back(std::strtod(argv[i], nullptr));
    const ListFileWriteResult r = WritePointFile(argv[2], points, static_cast<int>(points.size()));
    std::printf("%s\n", r.ok ? "ok" : r.error.c_str());
    return r.ok ? 0 : 1;
}
