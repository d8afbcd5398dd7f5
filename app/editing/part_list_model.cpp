/*
 * Decodes the packed bytes of the score's staves into display rows and writes edits of those rows
 * back into the staves. Load must come first, because the edits find their staff through the
 * document pointer it stores. An item's index is also its staff's index, so reordering has to
 * change list and score together. Channel and instrument edits end in ApplyChannel, which settles
 * the program-agreement flag over the whole score and then reads the voice channels back into the
 * rows. Rows are copies: an edit has to change both the row and the staff for the two to agree.
 */
#include "app/editing/part_list_model.h"

#include <algorithm>
#include <cstring>

#include "app/shell/doc_services.h"
#include "engine/editing/drum_table.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_staff.h"
#include "platform/core/codepage.h"
#include "platform/core/ini_profile.h"
#include "platform/ui/message_box.h"

namespace partivona {
namespace {

constexpr std::uint8_t kChannelFlag = 0x80;  // of a voice's channel byte
constexpr std::uint8_t kChannelBits = 0x1F;
constexpr int kPortShift = 5;
constexpr std::uint8_t kPortBits = 0x03;
constexpr std::size_t kMaxInstrumentName = 255;
constexpr const char* kDeviceSection = "DEVICE";
constexpr const char* kUnnamedFallback = "Part ";

// Kind 4 is left out here but included below: its instrument is read from the head, while the
// channel and instrument edits treat it as a melodic staff.
bool isDrumKind(std::uint8_t kind) { return kind == 2 || kind == 3; }
bool takesHeadInstrument(std::uint8_t kind) { return kind == 2 || kind == 3 || kind == 4; }

// Spreads a packed channel byte into the wider row value: bits 0-4 stay in place, the port in bits
// 5-6 moves to bit 8, and the flag in bit 7 moves to bit 15. For example 0xA9 (flag, port 1,
// channel 9) becomes 0x8109. ApplyChannel packs the same fields again, so both must change
// together.
std::uint32_t lineChannel(std::uint8_t byte) {
    std::uint32_t value = byte & kChannelBits;
    value |= static_cast<std::uint32_t>((byte >> kPortShift) & kPortBits) << kLinePortShift;
    if (byte & kChannelFlag) value |= kLineFlag;
    return value;
}

// 1 when all eight have the value 1, 0 when none has it, `mixed` otherwise.
std::uint32_t summary(const std::array<std::uint32_t, kPartVoices>& values, std::uint32_t mixed) {
    // Counts only values equal to 1, so any other non-zero value weighs like 0: three ones among
    // eight give `mixed`, and eight twos give 0.
    const auto ones = std::count(values.begin(), values.end(), 1u);
    if (ones == kPartVoices) return 1;
    return ones == 0 ? 0 : mixed;
}

// The head starts with the drum-table index, low byte first: the bytes 0x02 0x01 give 258. A head
// shorter than two bytes counts as index 0.
std::uint16_t headIndex(const CKvStaff& staff) {
    const auto head = staff.head();
    return head.size() >= 2 ? static_cast<std::uint16_t>(head[0] | head[1] << 8) : 0;
}

std::string headName(const CKvStaff& staff) {
    const auto head = staff.head();
    if (head.size() <= 2) return {};
    const char* chars = reinterpret_cast<const char*>(head.data() + 2);
    // The name need not be terminated: strnlen stops at the end of the head, so a name that fills
    // it is taken whole.
    return platform::codePageToUtf8(std::string_view(chars, strnlen(chars, head.size() - 2)));
}

}  // namespace

void PartListOps::MoveStaff(CKvDoc& doc, int a, int b, int mode) {
    doc.MoveStaff(a, b, static_cast<unsigned long>(mode));
}

void PartListOps::SetParamFromDrumTable(CKvMeas& meas, int flag) { meas.SetParamFromDrumTable(flag); }

std::int16_t PartListOps::GetTransposition(CKvDoc& doc, int staff) {
    const CKvStaff* found = doc.GetStaff(staff, 0);
    return found ? found->transposition_ : 0;
}

void PartListOps::SetTransposition(CKvDoc& doc, int staff, std::int16_t semitones) {
    if (CKvStaff* found = doc.GetStaff(staff, 0)) found->transposition_ = semitones;
}

int VolumeFromX(int x, int left, int right) {
    const int width = right - left;
    if (x <= left + kVolumeMargin) return 0;
    // Maps the track between the margins to 0..127. With left 0 and right 138 the track is 128
    // pixels wide, so x = 69 gives 64 * 128 / 128 = 64. The width test also keeps the divisor
    // above zero.
    if (x < right - kVolumeMargin && width > 2 * kVolumeMargin)
        return (x - (left + kVolumeMargin)) * kMaxVolume / (width - 2 * kVolumeMargin);
    return kMaxVolume - 1;
}

// Neither the operations nor the profile is owned; both have to outlive the model.
PartListModel::PartListModel(PartListOps& ops, const platform::IniProfile* devices) : ops_(ops), devices_(devices) {}

// Null before the first Load. The pointer is looked up anew for each use rather than kept, because
// a backup may replace the staff object.
CKvStaff* PartListModel::staff(int index) const { return doc_ ? doc_->GetStaff(index, 0) : nullptr; }

// Both lookups are checked: an index outside the list throws std::out_of_range.
PartRow& PartListModel::row(int staff, int line) {
    return items_.at(static_cast<std::size_t>(staff)).lines.at(static_cast<std::size_t>(line));
}

int PartListModel::Load(CKvDoc& doc) {
    doc_ = &doc;
    items_.clear();
    const int count = doc.GetStavesCount(0);
    for (int s = 0; s < count; ++s) {
        const CKvStaff* st = staff(s);
        // Stopping here, rather than skipping the staff, keeps item index and staff index equal;
        // the list then ends before the missing staff.
        if (st == nullptr) break;
        tagTREELISTITEMLITE item;
        PartRow& head = item.lines[0];
        head.name = platform::codePageToUtf8(doc.GetStaffName(s, 0));
        // A staff without a name gets a text made for display, such as "Part 1" for staff 0 when
        // the resource has no string. It is not written to the staff.
        if (head.name.empty()) {
            const auto text = platform::ui::findString(IDS_UNNAMED_STAFF);
            head.name = (text ? *text : std::string(kUnnamedFallback)) + std::to_string(s + 1);
        }
        // A staff of a drum kind that has no head yet is shown like a melodic one, with programs
        // from its voice bytes.
        const bool drum = takesHeadInstrument(st->m_byStaffType) && st->headSize() > 0;
        std::array<std::uint32_t, kPartVoices> low{}, high{};
        for (int v = 0; v < kPartVoices; ++v) {
            PartRow& line = item.lines[static_cast<std::size_t>(v + 1)];
            const auto k = static_cast<std::size_t>(v);
            line.channel = lineChannel(st->m_abyChannel[k]);
            // The play-flag byte holds three things: bits 0-3 the play state, bits 4-5 the high
            // state and, in voice 1 only as read here, bit 7 the expanded flag. 0x91 gives state
            // 1, high state 1 and an expanded item.
            line.playState = st->m_abyPlayFlag[k] & 0x0F;
            line.playStateHigh = (st->m_abyPlayFlag[k] >> 4) & 0x03;
            line.volume = std::min<std::uint32_t>(st->m_abyVolume[k], kMaxVolume);
            if (drum) {
                line.program = headIndex(*st);
                line.instrument = headName(*st);
                line.melodic = 0;
            } else {
                line.program = st->m_abyProgram[k];
                line.melodic = 1;
                if (devices_) {
                    // The program number, written in decimal, is the key in the profile. Without a
                    // profile the instrument name stays empty.
                    line.instrument = devices_->getString(kDeviceSection, std::to_string(line.program));
                    if (line.instrument.size() > kMaxInstrumentName) line.instrument.resize(kMaxInstrumentName);
                }
            }
            low[k] = line.playState;
            high[k] = line.playStateHigh;
        }
        head.transposition = ops_.GetTransposition(doc, s);
        // The staff line shows voice 1 for these fields; only the two play states are summed up
        // over all eight voices.
        head.channel = item.lines[1].channel;
        head.program = item.lines[1].program;
        head.instrument = item.lines[1].instrument;
        head.volume = item.lines[1].volume;
        head.melodic = item.lines[1].melodic;
        // The value for "mixed" differs: 3 for the low state, 2 for the high one.
        head.playState = summary(low, 3);
        head.playStateHigh = summary(high, 2);
        item.expanded = (st->m_abyPlayFlag[0] >> 7) & 1;
        items_.push_back(std::move(item));
    }
    return LineCount();
}

int PartListModel::LineCount() const {
    int lines = 0;
    // A collapsed staff shows one line and an expanded one nine, so three staves with one expanded
    // give 11.
    for (const auto& item : items_) lines += item.expanded ? kPartLines : 1;
    return lines;
}

std::string PartListModel::InstrumentText(int staff, int line) const {
    const auto& item = items_.at(static_cast<std::size_t>(staff));
    const PartRow& r = item.lines.at(static_cast<std::size_t>(line));
    if (line == 0) {
        // Only the program numbers are compared, against voice 1; a differing instrument name
        // alone does not make the line mixed.
        for (int v = 2; v <= kPartVoices; ++v)
            if (item.lines[static_cast<std::size_t>(v)].program != item.lines[1].program) return kMixedPrograms;
        const PartRow& first = item.lines[1];
        return std::to_string(first.program) + ":" + first.instrument;
    }
    return std::to_string(r.program) + ":" + r.instrument;
}

void PartListModel::Rename(int index, const std::string& utf8, bool continuing) {
    if (!doc_ || index < 0 || index >= static_cast<int>(items_.size())) return;
    // While typing goes on, later changes fall into the undo step the first one opened, instead of
    // opening a step per keystroke.
    if (!continuing) {
        doc_->ResetBackup();
        doc_->ObjectBackup(1);
    }
    // The snapshot may have put a copy in the staff's place: look it up again.
    CKvStaff* st = staff(index);
    if (!st) return;
    const std::string bytes = platform::utf8ToCodePage(utf8);
    // One byte of the limit is kept back for the terminator, and the cut falls between whole
    // characters so that no half of a double-byte one is stored.
    const std::string_view name = platform::cutCodePage(bytes, kStaffNameChars - 1);
    // Clearing the whole field first removes the tail of a longer old name and leaves the zero
    // after the new one.
    std::memset(st->m_szName, 0, sizeof st->m_szName);
    std::memcpy(st->m_szName, name.data(), name.size());
    // Converted back from the stored bytes, so the list shows the name as cut and not as typed.
    row(index, 0).name = platform::codePageToUtf8(name);
    doc_->m_bChanged = 1;
}

// Only the voice lines are read back; the staff line keeps the value the edit gave it.
void PartListModel::refreshChannels() {
    for (std::size_t s = 0; s < items_.size(); ++s) {
        const CKvStaff* st = staff(static_cast<int>(s));
        if (!st) continue;
        for (int v = 0; v < kPartVoices; ++v)
            items_[s].lines[static_cast<std::size_t>(v + 1)].channel = lineChannel(st->m_abyChannel[v]);
    }
}

void PartListModel::ApplyChannel(int s, int line) {
    CKvStaff* edited = staff(s);
    if (!edited) return;
    doc_->m_bChanged = 1;
    const PartRow& chosen = row(s, line);
    const auto port = static_cast<std::uint8_t>((chosen.channel >> kLinePortShift) & kPortBits);
    // The byte is built with the flag set whatever the row had: channel 9 on port 1 gives 0x80 |
    // 0x20 | 0x09 = 0xA9.
    const auto c = static_cast<std::uint8_t>(kChannelFlag | port << kPortShift | (chosen.channel & kChannelBits));
    row(s, 0).channel &= ~kLineFlag;
    // All eight voices take the channel, even when the edit was made on a single voice line.
    std::fill(std::begin(edited->m_abyChannel), std::end(edited->m_abyChannel), c);
    // Voice 1 of the edited staff is the reference for the agreement test, so a new program must
    // be in the staff before this method runs.
    const std::uint8_t program = edited->m_abyProgram[0];
    const int count = static_cast<int>(items_.size());
    for (int j = 0; j < count; ++j) {
        CKvStaff* st = staff(j);
        if (!st) continue;
        for (int k = 0; k < kPartVoices; ++k) {
            // The reference voice itself keeps its flag.
            if (j == s && k == 0) continue;
            std::uint8_t& byte = st->m_abyChannel[k];
            // On the chosen port and channel, a voice with another program loses the flag and one
            // with the same program gains it. With c = 0x80 and program 1, a voice 0x80 with
            // program 41 becomes 0x00, and a voice 0x00 with program 1 becomes 0x80.
            if (byte == c && st->m_abyProgram[k] != program) byte = static_cast<std::uint8_t>(byte & ~kChannelFlag);
            if (byte == (c & ~kChannelFlag) && st->m_abyProgram[k] == program) byte = static_cast<std::uint8_t>(byte | kChannelFlag);
        }
    }
    // Every channel in use keeps a voice with the flag; the walk includes the last staff, so that its
    // channels are not left without one.
    for (int j = 0; j < count; ++j) {
        CKvStaff* st = staff(j);
        if (!st) continue;
        for (int k = 0; k < kPartVoices; ++k) {
            // Port and channel together make the place, so equal channels on different ports are
            // looked at separately. For place 0x03 the search is for a voice holding 0x83 anywhere
            // in the score.
            const auto place = static_cast<std::uint8_t>(st->m_abyChannel[k] & ~kChannelFlag);
            bool flagged = false;
            for (int jj = 0; jj < count && !flagged; ++jj) {
                const CKvStaff* other = staff(jj);
                if (!other) continue;
                for (int kk = 0; kk < kPartVoices && !flagged; ++kk)
                    flagged = other->m_abyChannel[kk] == (place | kChannelFlag);
            }
            // The change counts at once: the first voice met on a place without a flag gets it,
            // and later voices there find it and stay as they are.
            if (!flagged) st->m_abyChannel[k] = static_cast<std::uint8_t>(place | kChannelFlag);
        }
    }
    refreshChannels();
}

void PartListModel::ChooseChannel(int s, int line, int channel) {
    CKvStaff* st = staff(s);
    if (!st || channel < 0 || channel > 15 || line < 0 || line >= kPartLines) return;
    // The plain number also resets port and flag in the rows. On a drum staff the rows are left
    // alone, so ApplyChannel writes the line's present channel to the voices.
    if (!isDrumKind(st->m_byStaffType))
        for (PartRow& r : items_.at(static_cast<std::size_t>(s)).lines) r.channel = static_cast<std::uint32_t>(channel);
    ApplyChannel(s, line);
}

void PartListModel::ChooseInstrument(int s, int line, int group, ScoreSequencer* sequencer) {
    if (!doc_ || group < 0 || group >= static_cast<int>(kInstrumentGroups.size()) || line < 0 || line >= kPartLines)
        return;
    CKvStaff* st = staff(s);
    if (!st) return;
    auto& lines = items_.at(static_cast<std::size_t>(s)).lines;
    // On a drum staff the group does not choose the sound, though it still has to be in range; the
    // kit comes from the drum table.
    if (isDrumKind(st->m_byStaffType)) {
        doc_->ResetBackup();
        st->ObjectBackup(1, 1);
        st = staff(s);  // the live copy
        // The kit: the staff's own table (a stale head is sent to table 0 by the lookup), or without a
        // head the current table with its index.
        const bool hadHead = st->headSize() > 0;
        const _DRUMTABLEITEM* table = nullptr;
        try {
            table = GetDrumTable(hadHead ? st : nullptr);
        } catch (const quorbel::InvalidArgument&) {
            table = nullptr;
        }
        // Without a table the staff's head, clef and rows stay as they were, and the document is
        // not marked as changed.
        if (table == nullptr) return;
        const std::uint16_t index = hadHead ? headIndex(*st) : quorbel::engineContext().drumTableIndex;
        // Same layout as headIndex and headName read: two index bytes, low byte first, then the
        // name. The zeroed array ends and pads a name shorter than its field.
        std::array<std::uint8_t, kDrumStaffHeadBytes> head{};
        head[0] = static_cast<std::uint8_t>(index & 0xFF);
        head[1] = static_cast<std::uint8_t>(index >> 8);
        const std::size_t nameBytes = strnlen(table->tableName, kDrumNameChars - 1);
        std::memcpy(head.data() + 2, table->tableName, nameBytes);
        st->SetHead(static_cast<short>(head.size()), head.data());
        st->m_byClef = kPercussionClef;
        // Runs after SetHead, since the measures are refreshed from the table the staff's head
        // names.
        for (long m = 0; m < st->GetMeasNum(); ++m)
            if (CKvMeas* meas = st->GetMeas(m)) ops_.SetParamFromDrumTable(*meas, 1);
        const std::string name = platform::codePageToUtf8(std::string_view(table->tableName, nameBytes));
        for (PartRow& r : lines) {
            r.instrument = name;
            r.program = index;
            r.melodic = 0;
        }
    } else {
        const InstrumentGroup& g = kInstrumentGroups[static_cast<std::size_t>(group)];
        for (PartRow& r : lines) {
            r.instrument = g.name;
            r.program = g.program;
            r.melodic = lines[0].melodic;
        }
    }
    doc_->m_bChanged = 1;
    // Has to precede ApplyChannel, which compares the other voices with this program. A drum staff
    // keeps its program bytes, because its row holds a table index that is stored in the head.
    if (!isDrumKind(st->m_byStaffType))
        std::fill(std::begin(st->m_abyProgram), std::end(st->m_abyProgram), static_cast<std::uint8_t>(lines[0].program));
    ApplyChannel(s, line);
    if (sequencer) sequencer->SendProgramChanges(true);
}

void PartListModel::SetVolume(int s, int line, int volume, bool allLines, ScoreSequencer* sequencer) {
    CKvStaff* st = staff(s);
    if (!st || line < 0 || line >= kPartLines) return;
    const auto v = static_cast<std::uint32_t>(std::clamp(volume, 0, kMaxVolume));
    auto& lines = items_.at(static_cast<std::size_t>(s)).lines;
    // allLines decides only which rows change; the staff's eight volume bytes all take the value
    // either way. A volume of 200 is stored as 128.
    if (allLines) {
        for (PartRow& r : lines) r.volume = v;
    } else {
        lines[static_cast<std::size_t>(line)].volume = v;
    }
    doc_->m_bChanged = 1;
    std::fill(std::begin(st->m_abyVolume), std::end(st->m_abyVolume), static_cast<std::uint8_t>(v));
    if (sequencer) sequencer->SetStaffVolumes();
}

void PartListModel::SetTransposition(int s, int semitones) {
    if (!doc_ || s < 0 || s >= static_cast<int>(items_.size())) return;
    // Row and staff take the same limited value: 70 semitones become 60.
    const auto value = static_cast<std::int16_t>(std::clamp(semitones, -kMaxPartTransposition, kMaxPartTransposition));
    row(s, 0).transposition = value;
    ops_.SetTransposition(*doc_, s, value);
    doc_->m_bChanged = 1;
}

void PartListModel::ToggleExpanded(int s) {
    CKvStaff* st = staff(s);
    if (!st || s >= static_cast<int>(items_.size())) return;
    // Flips bit 7 alone, so voice 1's play states survive: 0x91 becomes 0x11. As the state lives
    // in the staff, the next Load finds it again.
    st->m_abyPlayFlag[0] = static_cast<std::uint8_t>(st->m_abyPlayFlag[0] ^ 0x80);
    items_[static_cast<std::size_t>(s)].expanded = (st->m_abyPlayFlag[0] >> 7) & 1;
}

void PartListModel::MoveStaff(int a, int b, bool swap) {
    const int count = static_cast<int>(items_.size());
    if (!doc_ || a < 0 || b < 0 || a >= count || b >= count || a == b) return;
    // Both ways of moving need one backup, taken before the first exchange, so that a move over
    // several staves is undone as a whole.
    doc_->ResetBackup();
    doc_->ObjectBackup(1);
    const auto ia = static_cast<std::size_t>(a), ib = static_cast<std::size_t>(b);
    if (swap) {
        std::swap(items_[ia], items_[ib]);
        ops_.MoveStaff(*doc_, a, b, kMoveStaffSwap);
        return;
    }
    // An insert is a run of neighbour exchanges, so that the score's order follows the list's.
    auto item = std::move(items_[ia]);
    items_.erase(items_.begin() + a);
    // Index b is right in both directions once the item is out. Moving 0 to 2 in A B C D leaves B
    // C D and gives B C A D; the exchanges 0-1 and 1-2 bring the score to the same order.
    items_.insert(items_.begin() + b, std::move(item));
    const int step = b > a ? 1 : -1;
    for (int i = a; i != b; i += step) ops_.MoveStaff(*doc_, i, i + step, kMoveStaffSwap);
}

}  // namespace partivona
