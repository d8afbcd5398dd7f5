// Score model: registering symbols in a system's message map, adding them under containers (sorted
// handle lists) and resolving them back by handle.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/model/kv_msg.h"
#include "engine/model/kv_object.h"
#include "engine/model/kv_system.h"

namespace {

constexpr int kSymbolsPerContainer = 40;  // a busy measure

// Returns a bare owning pointer. The callers pass it straight to AddMsgToMap or AddMsg and never
// delete it themselves.
CKvMsg* newNote(std::int16_t x, std::int16_t y) {
    auto* msg = new CKvMsg;
    msg->m_nKind = MsgKind::Note;
    msg->m_nX = x;
    msg->m_nY = y;
    return msg;
}

// Positions that arrive out of order, as an editor inserts them.
std::int16_t scatteredX(int i) { return static_cast<std::int16_t>((i * 97) % 256); }

struct Score {
    // Declared before the containers, which were initialised with its address, so it is destroyed
    // after them.
    CKvSystem system;
    std::vector<std::unique_ptr<CKvObject>> containers;

    explicit Score(int symbols) {
        // Rounds up so that a partly filled last container still gets its place: 100000 symbols
        // give 2500 containers, 41 give 2, 0 give none.
        const int count = (symbols + kSymbolsPerContainer - 1) / kSymbolsPerContainer;
        containers.reserve(static_cast<std::size_t>(count));
        for (int c = 0; c < count; ++c) {
            auto container = std::make_unique<CKvObject>();
            container->Initialize(&system, ObjType::Measure);
            containers.push_back(std::move(container));
        }
    }
    // Empties the containers in the destructor body, while they and the system are all still
    // alive.
    ~Score() {
        for (auto& container : containers) container->RemoveAllMsg();
    }
    // Needs symbols no greater than the constructor's count, or the container index can run past
    // the end. Symbols 0 to 39 go to container 0 with x running 0, 97, 194, 35, so new notes often
    // belong before earlier ones.
    void fill(int symbols) {
        for (int i = 0; i < symbols; ++i)
            containers[static_cast<std::size_t>(i / kSymbolsPerContainer)]->AddMsg(
                newNote(scatteredX(i), static_cast<std::int16_t>(i % 9)), 1, 1);
    }
};

void BM_RegisterInMap(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Built and destroyed inside the loop, so teardown of the filled map is timed too.
        CKvSystem system;
        for (int i = 0; i < n; ++i) system.AddMsgToMap(newNote(0, 0));
        benchmark::DoNotOptimize(system.GetMapSize());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RegisterInMap)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_AddUnderContainers(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // A fresh score each iteration keeps the lists from growing; its construction and
        // destruction are part of the time.
        Score score(n);
        score.fill(n);
        benchmark::DoNotOptimize(score.system.GetMapSize());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AddUnderContainers)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ResolveByHandle(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // Built once before the loop, so only the lookups are timed.
    Score score(n);
    score.fill(n);
    for (auto _ : state) {
        // Summing a field of each resolved message makes the loop read it, and the sum keeps the
        // lookups from being optimised away.
        std::int64_t sum = 0;
        for (auto& container : score.containers)
            for (short i = 0; i < container->GetMsgNum(); ++i)
                if (const CKvMsg* msg = container->GetMsg(i)) sum += msg->m_nX;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ResolveByHandle)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
