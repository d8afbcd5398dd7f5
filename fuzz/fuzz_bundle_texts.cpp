// The resource bundle's texts (string table, menu resources, cursor hot spots) come from a file beside the
// program, and its strings are used as formats: reading and formatting any bytes must be safe.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/menu_resource.h"
#include "platform/ui/string_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const platform::ui::StringTable table = platform::ui::StringTable::parse(text);
    for (const auto& [id, value] : table.entries()) (void)table.find(id);
    (void)platform::ui::parseMenuResource(text);
    (void)platform::ui::parseCursorHotSpots(text);
    // The bytes as a format, with arguments of the kinds it asks for.
    if (const auto kinds = platform::ui::formatArgKinds(text)) {
        std::vector<platform::ui::FormatArg> args;
        for (char kind : *kinds) {
            if (kind == 's') args.emplace_back(std::string("text"));
            else args.emplace_back(-12345LL);
        }
        (void)platform::ui::formatText(text, args);
    }
    return 0;
}
