// The pattern data comes with the resource bundle: any resource, deciphered with the key, must end in a
// status, never a crash. The input is also taken at the resource's size (cut or padded with zeros), so
// that the template table check sees deciphered data of every kind.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/frontend/pattern_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    const std::string key = partivona::defaultPatternKeyText();
    (void)partivona::loadPatternData(input, key);
    std::vector<std::uint8_t> resource(input.begin(), input.end());
    resource.resize(partivona::kPatternResourceBytes, 0);
    (void)partivona::loadPatternData(std::span<const std::uint8_t>(resource), key);
    // Undeciphered: the bytes as the tables themselves.
    (void)partivona::patternTablesReadable(resource);
    return 0;
}
