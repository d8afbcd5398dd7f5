// The engine stream comes from score files on disk: reading any bytes must fail cleanly or give a document
// that can be written again. Input: one selector byte (file version and the answer to the page-rebuild
// question), then the stream without its length word; the length is set to what follows, so every mutation
// reaches the records themselves.
#include <cstdint>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/model/engine_context.h"
#include "platform/core/byte_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t selector = data[0];
    static constexpr std::int16_t kVersions[] = {8246, 8240, 8239, -1};
    platform::ByteWriter stream;
    stream.u32(static_cast<std::uint32_t>(size - 1));
    stream.bytes(data + 1, size - 1);
    const std::vector<std::uint8_t> bytes = stream.take();

    CKvDoc doc;
    doc.m_nLoadVersion = kVersions[selector & 3];
    doc.askRebuildPages_ = [selector] { return (selector & 4) != 0; };
    platform::ByteReader in(bytes);
    if (doc.Load(in, 3, (selector & 8) ? 480 : 0) == 1) {
        platform::ByteWriter out;
        doc.Save(out);
        doc.FileVerUp(8200);
        doc.ChangeMsgInfos();
        doc.ChangeMeasInfos();
    }
    quorbel::resetEngineContext();
    return 0;
}
