// Replays kept inputs through a fuzz target without libFuzzer, so that the
// seeds and every kept finding run as ordinary tests under any compiler.
// Usage: REPLAY FILE_OR_FOLDER...; fails when no input is found.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const fs::path given = argv[i];
        if (fs::is_directory(given)) {
            for (const auto& entry : fs::directory_iterator(given)) {
                // README and other notes beside the inputs are not inputs.
                if (entry.is_regular_file() && entry.path().extension() != ".md") {
                    inputs.push_back(entry.path());
                }
            }
        } else if (fs::is_regular_file(given)) {
            inputs.push_back(given);
        } else if (!fs::exists(given)) {
            std::fprintf(stderr, "replay: %s does not exist\n", given.c_str());
            return 2;
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "replay: no inputs\n");
        return 2;
    }
    std::sort(inputs.begin(), inputs.end());
    for (const fs::path& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        // Named first: a broken invariant aborts without saying which input.
        std::fprintf(stderr, "replay: %s\n", path.c_str());
        // An empty string's data() is a valid pointer, as libFuzzer's are.
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::error_code ignored;
    fs::remove_all(kmv::fuzz::scratchDir(), ignored);
    std::printf("replay: %zu inputs\n", inputs.size());
    return 0;
}
