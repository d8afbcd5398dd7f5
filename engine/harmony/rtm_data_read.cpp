// Reading a pattern: the pattern is an ordinary native score file; its notes and MIDI messages become
// events in 1/1024 of a measure.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/editing/score_file_layout.h"
#include "engine/harmony/harmony_files.h"
#include "engine/harmony/rtm_data.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/core/byte_stream.h"
#include "platform/core/paths.h"
#include "platform/core/rounding.h"
#include "platform/ui/message_box.h"

namespace {

// The lowest summary version that is refused; loadNative compares the file's signed 16-bit version
// with it.
constexpr std::int16_t kFirstNewerVersion = quorbel::kScoreFileVersion + 1;
constexpr std::uint8_t kControllerStatus = 0xB0;
constexpr std::uint8_t kProgramStatus = 0xC0;
constexpr std::uint8_t kBankSelect = 0;
constexpr std::uint8_t kBankSelectLsb = 32;
constexpr std::uint8_t kVolumeController = 7;
constexpr std::uint32_t kMaxEventStart = 0xFFFF;

// Both readers take little-endian bytes, so 0x34 0x12 gives 0x1234, and neither checks that enough
// bytes follow.
std::uint16_t get16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }
std::uint32_t get32(const std::uint8_t* at) {
    // The top byte is widened to unsigned before its shift, because shifting a byte of 0x80 or
    // more by 24 as an int would reach the sign bit.
    return static_cast<std::uint32_t>(at[0] | at[1] << 8 | at[2] << 16) | static_cast<std::uint32_t>(at[3]) << 24;
}

// Returns 0 so that a caller can show the message and leave in one statement.
int fail(std::uint32_t messageId) {
    platform::ui::showMessage(messageId);
    return 0;
}

// Packs a message with the status in the low byte. Data bytes are cut to 7 bits, so they cannot
// pass for a status: 0xC2 with first data byte 5 gives 0x05C2.
std::uint32_t shortMessage(std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
    return status | static_cast<std::uint32_t>(d1 & 0x7F) << 8 | static_cast<std::uint32_t>(d2 & 0x7F) << 16;
}

// The packed MIDI short message of a kind-66 symbol (status | d1 << 8 | d2 << 16) lives in its link word.
std::uint32_t packedMessageOf(const CKvMsg& msg) { return msg.m_dwLinkID; }

// The status is compared without its channel nibble, so the controller matches on all 16 channels:
// 0x07B3 does, whatever its value byte holds.
bool isVolumeController(std::uint32_t packed) {
    return (packed & 0xF0) == kControllerStatus && ((packed >> 8) & 0xFF) == kVolumeController;
}

// Steps 2.1 to 2.6 of the native layout into doc; 1, or 0 after the message the layout prescribes.
int loadNative(platform::ByteReader& in, CKvDoc& doc) {
    using namespace quorbel;
    // The first word is either the header's size or already part of the summary. Only a matching
    // size together with the magic counts as a header; otherwise the reader goes back to 0 and
    // these bytes are read again.
    const std::uint32_t first = in.u32();
    if (in.failed()) return fail(kMsgScoreFileDamaged);
    bool headered = false;
    if (first == kScoreHeaderBytes) {
        const auto header = in.view(kScoreHeaderBytes);
        if (in.failed()) return fail(kMsgScoreFileDamaged);
        if (std::memcmp(header.data() + kScoreHeaderMagicAt, kScoreHeaderMagic, sizeof kScoreHeaderMagic) == 0) {
            headered = true;
            if (static_cast<std::int16_t>(get16(header.data() + kScoreHeaderVersionAt)) > kScoreFileVersion)
                return fail(kMsgScoreFileTooNew);
            const std::uint16_t textLength = in.u16();
            if (in.failed()) return fail(kMsgScoreFileDamaged);
            if (textLength > 1 && !in.skip(textLength)) return fail(kMsgScoreFileDamaged);
        }
    }
    // A file without a header, or with a foreign one, is read from its start.
    if (!headered) in.seek(0);

    // The summary is read as one block, and the version and font table size are then picked from
    // fixed offsets in it.
    const auto summary = in.view(kScoreSummaryBytes);
    if (in.failed()) return fail(kMsgScoreFileDamaged);
    const auto version = static_cast<std::int16_t>(get16(summary.data() + kScoreSummaryVersionAt));
    if (std::memcmp(summary.data(), kScoreSummaryMagic, sizeof kScoreSummaryMagic) != 0 || version >= kFirstNewerVersion)
        return fail(kMsgScoreFileTooNew);
    const std::uint32_t fontBytes = get32(summary.data() + kScoreSummaryFontTableAt);
    // The font table is passed over unread. From here on a failure returns 0 without a message
    // from this function.
    if (!in.skip(fontBytes)) return 0;
    // Mend: the options record is skipped by what its reader takes, not by its length word plus 136 (a
    // file of version 8246 holds more after it).
    doc.m_nLoadVersion = version;
    // These three readers share one stream, so they must run in file order, each starting where
    // the last one stopped. The first two fail at 0 or below, Load only below 0.
    if (doc.m_CtrlTool.Read(in, version) <= 0) return 0;
    if (!doc.m_pFileInfo || doc.m_pFileInfo->Read(in) <= 0) return 0;
    if (doc.Load(in, 3, 0) < 0) return 0;
    return 1;
}

}  // namespace

std::string CRtmData::GetFullFileName(const std::string&, const RHYTHM_INFO& info) const {
    const std::string folder =
        quorbel::harmonyFolderPath(quorbel::harmonyName(kRhythmFolderStringId, kDefaultRhythmFolder));
    const std::string& name = info.m_strFileName;
    // Names stay inside the pattern folder: no absolute name, no drive, no way up.
    if (folder.empty() || name.empty() || name.front() == '\\' || name.front() == '/' ||
        name.find(':') != std::string::npos)
        return {};
    // The path is rebuilt part by part, so "Latin\Bossa" becomes folder, Latin, Bossa with the
    // platform's separators. Empty and "." parts drop out, and a ".." part ends the call with an
    // empty result.
    std::string path = folder;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("\\/", start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        start = end + 1;
        if (part == "..") return {};
        if (part.empty() || part == ".") continue;
        path = platform::joinPath(path, part);
    }
    // Runs only after the loop has accepted each part of the name. If nothing on disk matches, the
    // path as spelled is returned and the caller finds no file there.
    if (auto found = platform::resolveNoCase(folder, name)) return *found;
    return path;
}

// The old pattern goes first, so each early return leaves no events and the loaded flag at 0.
int CRtmData::ReadRtmData(const std::string& groupName, const RHYTHM_INFO& info) {
    DeleteAllEvents();
    m_bLoaded = 0;
    const std::string path = GetFullFileName(groupName, info);
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return 0;
    const auto size = std::filesystem::file_size(path, ec);
    // The size is checked before the buffer is allocated, so an oversized file costs no memory.
    if (ec || size > kMaxRtmFileBytes) return 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) return 0;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // If fewer bytes arrive than the size promised, the buffer is cut to what was read and no zero
    // padding is parsed.
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return ReadRtmBytes(bytes);
}

// Loads the bytes into a temporary document, then walks it twice: first the staves, for their
// records and setup messages, then the measures, for notes and MIDI messages. The document is
// freed on return; only the copied values remain.
int CRtmData::ReadRtmBytes(std::span<const std::uint8_t> bytes) {
    DeleteAllEvents();
    m_bLoaded = 0;
    try {
        auto doc = std::make_unique<CKvDoc>();
        doc->m_bUndoOn = 0;
        platform::ByteReader in(bytes);
        if (!loadNative(in, *doc)) return 0;
        CKvSystem* system = doc->mainSystem();
        if (!system) return 0;
        const long measureCount = system->GetMeasNum();
        // Mend: starts are 16-bit; a longer pattern is refused rather than wrapped.
        if (measureCount < 0 || static_cast<std::size_t>(measureCount) > kMaxRtmMeasures) return 0;
        const auto measures = static_cast<short>(measureCount);
        // Mend: an event names its staff in four bits; staves past the sixteenth are not read.
        const short staves = static_cast<short>(std::min<std::size_t>(static_cast<std::size_t>(std::max<short>(system->GetStaffNum(), 0)), kMaxRtmStaves));
        m_nMeasNum = measures;
        for (short s = 0; s < staves; ++s) {
            const CKvStaff* staff = system->GetStaff(s);
            if (!staff) {
                // A missing staff fails the whole read, since events find their staff record by
                // index and a gap would shift the later ones. A missing measure further down is
                // merely passed over.
                DeleteAllEvents();
                return 0;
            }
            RtmStaffInfo info;
            info.volume = staff->m_abyVolume[0];
            // Kept to 0..15 so that combining it with a status byte cannot change the kind of
            // message.
            info.channel = static_cast<std::uint8_t>(staff->m_abyChannel[0] & 0x0F);
            info.bankMsb = 0;
            info.program = staff->m_abyProgram[0];
            info.keyOffset = static_cast<std::int8_t>(staff->m_byPlay);
            m_arrStaffInfo.push_back(info);
            // Key and start stay 0, which places the three messages at the very beginning of the
            // pattern. Bank select comes before the program change because a synthesizer applies
            // the bank at the next program change. Programs count from 1 here but from 0 in MIDI,
            // so 25 is sent as 24.
            tagMidiMsg setup;
            setup.channel = info.channel;
            setup.value = shortMessage(static_cast<std::uint8_t>(kControllerStatus | info.channel), kBankSelect, info.bankMsb);
            m_arrEvents.push_back(setup);
            setup.value = shortMessage(static_cast<std::uint8_t>(kControllerStatus | info.channel), kBankSelectLsb, 0);
            m_arrEvents.push_back(setup);
            setup.value = shortMessage(static_cast<std::uint8_t>(kProgramStatus | info.channel),
                                       static_cast<std::uint8_t>(info.program - 1), 0);
            m_arrEvents.push_back(setup);
        }
        // Events are stored measure by measure and, within one, staff by staff, so starts are not
        // sorted across staves. ConvertToPlayData scans the whole array and does not depend on
        // their order.
        for (short m = 0; m < measures; ++m) {
            for (short s = 0; s < staves; ++s) {
                CKvMeas* meas = system->GetMeas(s, m);
                if (!meas) continue;
                const int length = meas->m_nWholeCount;
                m_nMeasLength = static_cast<std::int16_t>(length);
                // Mend: a measure of length 0 has no time to place events in.
                if (length <= 0) continue;
                const int measureStart = m * kRtmMeasureUnits;
                // Must come before the loop, which fetches the next symbol in its condition; a
                // continue therefore moves on to the following symbol.
                meas->ResetGetNextMsg(0, 1, 0, 0);
                short index = 0;
                while (CKvMsg* msg = meas->GetNextMsg(index)) {
                    tagMidiMsg event;
                    event.staff = static_cast<std::uint8_t>(s & 0x0F);
                    std::int64_t start = 0;
                    if (msg->m_nKind == MsgKind::Note) {
                        NoteHead head;
                        // A note that ends a tie gives no event, so the held sound is not struck
                        // again.
                        if ((msg->m_wFlags & MsgFlag::TieEnd) || !msg->GetNoteHead(head)) continue;
                        // The head's offset is added in 64 bits and clamped before scaling. In a
                        // measure of 960 ticks, tick 240 becomes 240 x 1024 / 960 = 256.
                        const std::int64_t tick = msg->m_wOrgStartTime + static_cast<std::int32_t>(head.offset);
                        start = MulDiv(platform::clampTo<std::int32_t>(tick), kRtmMeasureUnits, length);
                        event.key = head.key;
                        event.velocity = head.velocity;
                        event.offVelocity = head.velocity2;
                        const int duration = MulDiv(platform::clampTo<std::int32_t>(msg->GetRealNoteDur()),
                                                    kRtmMeasureUnits, length);
                        // A negative duration would turn into a huge unsigned value, so it is
                        // raised to 0.
                        event.value = static_cast<std::uint32_t>(std::max(duration, 0));
                    } else if (msg->m_nKind == MsgKind::MidiShort) {
                        const std::uint32_t packed = packedMessageOf(*msg);
                        // Volume messages are left out of the pattern; the staff record carries
                        // the volume instead. Other messages keep key 0, which exempts them from
                        // transposition.
                        if (isVolumeController(packed)) continue;
                        start = MulDiv(msg->m_wOrgStartTime, kRtmMeasureUnits, length);
                        event.value = packed;
                    } else {
                        continue;
                    }
                    // From measure time to pattern time: 256 in measure 2 becomes 2304. A head
                    // offset that gives -10 in measure 1 lands at 1014, in the measure before; in
                    // measure 0 it stays negative and is dropped below.
                    start += measureStart;
                    // Mend: a start outside the 16-bit field is skipped, never wrapped.
                    if (start < 0 || start > kMaxEventStart) continue;
                    event.start = static_cast<std::uint16_t>(start);
                    m_arrEvents.push_back(event);
                }
            }
        }
        // Set last, so the flag stays 0 on each failing path above.
        m_bLoaded = 1;
        return 1;
    } catch (const std::bad_alloc&) {
        DeleteAllEvents();
        return 0;
    }
}
