#include "engine/editing/engine_limits.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_system.h"

namespace quorbel {
namespace {

constexpr std::int64_t kUnknownMemory = std::numeric_limits<std::int64_t>::max();

// A "KEY:  value kB" line of /proc/meminfo or /proc/self/status, in bytes; -1 when missing.
std::int64_t readKilobyteField(const char* path, const char* key) {
    std::FILE* file = std::fopen(path, "r");
    if (!file) return -1;
    char line[256];
    std::int64_t result = -1;
    const std::size_t keyLength = std::char_traits<char>::length(key);
    while (std::fgets(line, sizeof line, file)) {
        if (std::char_traits<char>::compare(line, key, keyLength) == 0 && line[keyLength] == ':') {
            long long kilobytes = 0;
            if (std::sscanf(line + keyLength + 1, "%lld", &kilobytes) == 1) result = kilobytes * 1024;
            break;
        }
    }
    std::fclose(file);
    return result;
}

// What the system can still give this process: the memory the kernel calls available (plus free swap),
// bounded by the room left under an address-space limit when one is set.
std::int64_t systemFreeMemory() {
    std::int64_t available = readKilobyteField("/proc/meminfo", "MemAvailable");
    if (available >= 0) {
        const std::int64_t swap = readKilobyteField("/proc/meminfo", "SwapFree");
        if (swap > 0) available += swap;
    } else {
        struct sysinfo info {};
        if (sysinfo(&info) != 0) return kUnknownMemory;
        const std::int64_t unit = info.mem_unit ? info.mem_unit : 1;
        available = (static_cast<std::int64_t>(info.freeram) + static_cast<std::int64_t>(info.bufferram) +
                     static_cast<std::int64_t>(info.freeswap)) * unit;
    }
    struct rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const std::int64_t used = std::max<std::int64_t>(0, readKilobyteField("/proc/self/status", "VmSize"));
        const std::int64_t cap = static_cast<std::int64_t>(std::min<rlim_t>(limit.rlim_cur, kUnknownMemory));
        available = std::min(available, std::max<std::int64_t>(0, cap - used));
    }
    return available;
}

}  // namespace

std::int64_t freeMemoryBytes() {
    const auto& probe = engineContext().freeMemoryProbe;
    return probe ? probe() : systemFreeMemory();
}

int createNewScoreEnable(short staves, short measures) {
    const int objects = static_cast<int>(staves) * static_cast<int>(measures);
    return objects <= kMaxMeasureObjects ? -1 : kMaxMeasureObjects;
}

int insertMeasEnable(std::int32_t measureCount, short n) {
    const std::int64_t total = static_cast<std::int64_t>(measureCount) + n;
    if (total <= kMaxMeasureObjects) return -1;
    return static_cast<int>(kMaxMeasureObjects - static_cast<std::int64_t>(measureCount));
}

int insertPageEnable(int page, int count, std::uint8_t options, const PageInsertionInput& input) {
    constexpr std::uint8_t kNoCheckOption = 0x02;
    if (options & kNoCheckOption) return -1;

    int perPage = input.defaultMeasuresPerPage;
    if (page >= 0 && !input.pageMeasures.empty()) {
        const int last = static_cast<int>(input.pageMeasures.size()) - 1;
        for (int p = std::min(page, last); p >= 0; --p) {
            if (input.pageMeasures[static_cast<std::size_t>(p)] >= 0) {
                perPage = input.pageMeasures[static_cast<std::size_t>(p)];
                break;
            }
        }
    }
    const std::int64_t need =
        std::min<std::int64_t>(static_cast<std::int64_t>(perPage) * count, kMaxPageMeasureRequest);
    // A need below the short range cannot come from valid counts; treat it as nothing to add.
    const short request = static_cast<short>(std::max<std::int64_t>(need, std::numeric_limits<short>::min()));
    const int fit = insertMeasEnable(input.measureCount, request);
    if (fit == -1) return -1;
    // Decision: pages whose blocks hold no measure (or a geometry of 0 measures per block) need no
    // measures; when even that does not fit, no page fits.
    // A main system already beyond the limit fits nothing (a negative count would read as "allowed").
    if (perPage <= 0 || fit <= 0) return 0;
    return fit / perPage;
}

namespace {

std::int32_t mainMeasureCount(const CKvDoc& doc) {
    const CKvSystem* system = doc.mainSystem();
    return system ? system->GetMeasNum() : 0;
}

}  // namespace

int insertMeasEnable(const CKvDoc& doc, short n) { return insertMeasEnable(mainMeasureCount(doc), n); }

int insertPageEnable(const CKvDoc& doc, int page, int count, std::uint8_t options) {
    std::vector<int> pageMeasures;
    const short pages = doc.GetPageNum();
    pageMeasures.reserve(static_cast<std::size_t>(std::max<short>(pages, 0)));
    for (short p = 0; p < pages; ++p) {
        const CKvPage* pagePtr = doc.GetPage(p);
        const short blocks = pagePtr ? pagePtr->GetBlockNum() : 0;
        int measures = blocks > 0 ? 0 : -1;
        for (short b = 0; b < blocks; ++b)
            if (const CKvBlock* block = pagePtr->GetBlock(b)) measures += block->measCount();
        pageMeasures.push_back(measures);
    }
    PageInsertionInput input;
    input.measureCount = mainMeasureCount(doc);
    input.pageMeasures = pageMeasures;
    if (const CKvFileInfo* geometry = doc.m_pFileInfo)
        input.defaultMeasuresPerPage = static_cast<int>(geometry->blocksPerPage_) * geometry->measPerBlock_;
    return insertPageEnable(page, count, options, input);
}

}  // namespace quorbel

int CheckFreeMemory(int nBytes) {
    if (quorbel::freeMemoryBytes() >= static_cast<std::int64_t>(nBytes)) return 1;
    ReportEngineError(kEngineErrorOutOfMemory);
    return 0;
}
