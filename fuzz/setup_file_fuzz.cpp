// libFuzzer target for the setup.dta reader: whatever the bytes, the file is
// read as the parser reads the same text, and every key and value it gives
// keeps the file's rules (keys trimmed and in capitals, nothing spans lines).

#include "shared/setup_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

std::string g_folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Memory-backed where the machine has it: a file is written per input.
    for (const char* base : {"/dev/shm", "/tmp"}) {
        std::string pattern = std::string(base) + "/tallyrow-setup-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data())) {
            g_folder = pattern;
            break;
        }
    }
    if (g_folder.empty())
        std::abort();
    std::atexit([] { std::filesystem::remove_all(g_folder); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = MKesLib::ParseSetupText(text);
    for (const auto& [key, value] : parsed) {
        if (key.empty() || key.find_first_of("\n") != std::string::npos ||
            value.find('\n') != std::string::npos)
            std::abort();
        for (char c : key)
            if (c >= 'a' && c <= 'z')
                std::abort();
        const char ends[] = {key.front(), key.back()};
        for (char c : ends)
            if (c == ' ' || c == '\t')
                std::abort();
        if (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t'))
            std::abort();
    }
    {
        std::ofstream file(g_folder + "/" + MKesLib::kSetupFileName,
                           std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    const auto read = MKesLib::ReadSetupFile(g_folder);
    if (!read || *read != parsed)
        std::abort();
    return 0;
}
