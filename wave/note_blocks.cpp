// Note blocks: transitions, sections, voting, and the conversion to MIDI notes.
#include <algorithm>
#include <cmath>

#include "wave/pitch_recogniser.h"

namespace vextrum {
namespace {

constexpr int kMsPerWholeAtOneBpm = 240000;  // a whole note lasts 240000 / tempo ms
constexpr int kSamplesPerMs = 8;
constexpr int kMsPerFrame = 32;              // 256 samples at 8000 Hz
// The first frame's centre lies this many frames into the data: a note sounding from the data's start
// has lasted that long when the first frame is heard.
constexpr int kLeadFrames = kFrameCentreMs / kMsPerFrame;
constexpr double kSameLow = 0.95;            // frequencies within 5 % are one pitch
constexpr double kSameHigh = 1.05;
constexpr double kEdgeLogStep = 0.07;        // a transition's ends move while this close
constexpr double kEdgeLogShare = 0.125;      // ... and within this share of the whole step
constexpr double kVoteLow = 0.97;            // a frame votes for frequencies within 3 %
constexpr double kVoteHigh = 1.03;
// The twelfth root of two, the frequency ratio of two neighbouring semitones.
constexpr double kSemitone = 1.0594630943592953;
// In semitones; it lets a step just short of a whole semitone survive truncation.
constexpr double kPitchNudge = 0.05;

// The first frequency of a frame; 0 is treated as no pitch throughout.
int freqOf(const std::vector<FRAME_RESULT>& frames, int i) { return frames[static_cast<std::size_t>(i)].nFreq[0]; }

// |ln(a / b)|.
double logDistance(int a, int b) { return std::abs(std::log(static_cast<double>(a) / b)); }

}  // namespace

// Length in ms of the shortest note, the grid for start times and durations. Tempo 120 and minimum
// length 16 give 240000 / 120 / 16 = 125 ms.
int PitchRecogniser::noteUnitMs() const {
    // Tempo and minimum length below 1 would divide by zero: they count as 1, and the unit as 1 ms at least.
    const int unit = (kMsPerWholeAtOneBpm / std::max(1, m_nTempo)) / std::max(1, m_nMinLength);
    return std::max(1, unit);
}

// The same unit in whole analysis frames, rounded down: 125 ms are 1000 samples, which at a hop of
// 256 make 3 frames. Short units can give 0.
int PitchRecogniser::minSectionFrames() const { return (noteUnitMs() * kSamplesPerMs) / kHop; }

// The marks must be set first, since CreateSections cuts at them. GetTransitions does not clear
// old marks beforehand, so marks from an earlier run on the same frames would count again.
void PitchRecogniser::CalcSection() {
    GetTransitions();
    CreateSections();
}

// Follows the pitch as alternating rising and falling runs, from frame a to frame b, and marks the
// runs that change it by more than about 5 %. A second pass then removes marks that lead nowhere
// or stand too close together.
void PitchRecogniser::GetTransitions() {
    std::vector<FRAME_RESULT>& fr = m_arrFrame;
    const int n = static_cast<int>(fr.size());
    if (n < 1) return;
    const auto f = [&](int i) { return freqOf(fr, i); };
    const auto at = [&](int i) -> FRAME_RESULT& { return fr[static_cast<std::size_t>(i)]; };
    int a = 0;
    while (a < n && f(a) == 0) ++a;
    if (a == n) return;
    at(a).bTransBegin = 1;
    int b = a;
    bool rising = true;
    for (int i = a + 1; i < n; ++i) {
        if (f(i) == 0) {
            const int g = i;
            while (i < n && f(i) == 0) ++i;
            if (i == n) break;
            a = i;
            // The last pitch before the gap against the first after it: 200 and 220 give 0.91, a
            // change, so both sides are marked. Neither can be 0 here, as the gap has been skipped
            // in full.
            const double r = static_cast<double>(f(g - 1)) / f(i);
            if (r > kSameHigh || r < kSameLow) {
                at(g - 1).bTransBegin = 1;
                at(i).bTransEnd = 1;
            }
            // b may now lie past the last frame or in another gap; both are tested before f(b) is
            // used as a divisor.
            b = i + 1;
            continue;
        }
        // Both comparisons are strict, so two equal frequencies end a run just as a reversal does.
        if ((rising && f(i) > f(i - 1)) || (!rising && f(i) < f(i - 1))) {
            b = i;
            continue;
        }
        // A turning point: mark the pitch step of the run from a to b, its ends moved inward over
        // frames that are still at the start or end pitch.
        if (b < n && f(a) > 0 && f(b) > 0) {
            const double r = static_cast<double>(f(a)) / f(b);
            if (r > kSameHigh || r < kSameLow) {
                // From 200 to 240 the step is ln 1.2 = 0.182, an eighth of it 0.023. A frame at
                // 203 (0.015 away) still belongs to the start pitch, one at 206 (0.030) does not.
                // The fixed limit of 0.07 takes over for steps above 0.56, a ratio of about 1.75.
                const double step = logDistance(f(b), f(a));
                for (int k = a + 1; k <= b; ++k) {
                    const double d = logDistance(f(k), f(a));
                    if (!(d < kEdgeLogStep && d < step * kEdgeLogShare)) break;
                    // The next frame is compared with the moved end, so a slow drift in small
                    // steps is followed too.
                    a = k;
                }
                for (int k = b; k >= a; --k) {
                    const double d = logDistance(f(k), f(b));
                    if (!(d < kEdgeLogStep && d < step * kEdgeLogShare)) break;
                    b = k;
                }
                at(a).bTransBegin = 1;
                at(b).bTransEnd = 1;
            }
        }
        // The turning point itself, the frame before i, starts the next run.
        a = i - 1;
        b = i;
        rising = !rising;
    }
    // Leading marks followed by no voiced frame are dropped, up to the first that is.
    int k = 0;
    for (; k < n; ++k) {
        if (!at(k).bTransBegin) continue;
        if (k == n - 1 || !at(k + 1).bVoiced) {
            at(k).bTransBegin = 0;
            continue;
        }
        break;
    }
    if (k >= n) return;
    // Marks closer to the previous one than 3/5 of the shortest section (the least a section may hold)
    // are dropped. A section at the data's start counts the time before the first frame's centre.
    const int m = minSectionFrames();
    // A negative start makes the first distance longer by the lead time, matching the allowance in
    // CreateSections.
    int last = k == 0 ? -kLeadFrames : k;
    for (int j = k + 1; j < n; ++j) {
        if (!at(j).bTransBegin) continue;
        // Distances are taken from the last mark kept, not the last one seen. With m = 7 the limit
        // is 21 / 5 = 4 frames, so a mark 3 frames on is dropped.
        if (j - last < (3 * m) / 5) at(j).bTransBegin = 0;
        else last = j;
    }
}

// Grows a section from voiced frame s until frame i may end it and it is long enough, then has
// CalcBlockResult find its pitch. A tail that stays too short gives no section.
void PitchRecogniser::CreateSections() {
    m_arrBlock.clear();
    const std::vector<FRAME_RESULT>& fr = m_arrFrame;
    const int n = static_cast<int>(fr.size());
    const auto f = [&](int i) { return freqOf(fr, i); };
    const auto at = [&](int i) -> const FRAME_RESULT& { return fr[static_cast<std::size_t>(i)]; };
    const int m = minSectionFrames();
    int s = 0;
    while (s < n && f(s) == 0) ++s;
    if (s == n) return;
    int i = s;
    while (i < n) {
        // The test for the last frame must come before the one that reads frame i + 1.
        const bool ends = f(i) == 0 || at(i).bTransBegin || i == n - 1 || at(i + 1).bOnset;
        const int lead = s == 0 ? kLeadFrames : 0;
        // A section still too short runs on over the gap or mark that would have ended it.
        if (!ends || i == s || i - s + lead < (3 * m) / 5) {
            ++i;
            continue;
        }
        // Goes back to the last mark or gap inside the section; j ends at s - 1 when there is
        // none.
        int j = i - 1;
        while (j >= s && !(at(j).bTransBegin || at(j).bTransEnd || f(j) == 0)) --j;
        // A long stretch since that point is halved, and each half votes on its own pitch. With m
        // = 3, s = 10, j = 9 and i = 25, 16 > 9 gives mid = 17 and the sections 10..17 and 18..25.
        if (i - j > 3 * m) {
            const int mid = j + (i - j) / 2;
            m_arrBlock.push_back(CalcBlockResult(s, mid));
            m_arrBlock.push_back(CalcBlockResult(mid + 1, i));
        } else {
            m_arrBlock.push_back(CalcBlockResult(s, i));
        }
        ++i;
        while (i < n && f(i) == 0) ++i;
        if (i >= n) return;
        s = i;
        ++i;
    }
}

// Sums up frames s to e, both included, and takes as pitch the mean of the largest group of
// frequencies that agree. The range is clamped to the frames there are; with no frames at all the
// result is a silent block.
BLOCK_RESULT PitchRecogniser::CalcBlockResult(int s, int e) {
    BLOCK_RESULT block;
    const int n = static_cast<int>(m_arrFrame.size());
    s = std::clamp(s, 0, std::max(0, n - 1));
    e = std::clamp(e, s, std::max(0, n - 1));
    block.nStartFrame = s;
    block.nEndFrame = e;
    block.nFrames = e - s + 1;
    block.nDuration = block.nFrames * kMsPerFrame;
    block.nStartTime = s == 0 ? 0 : s * kMsPerFrame + kFrameCentreMs;  // the first frame's section starts with the data
    block.bSilent = 1;
    if (n == 0) return block;
    block.bOnset = m_arrFrame[static_cast<std::size_t>(s)].bOnset;
    const auto frame = [&](int j) -> const FRAME_RESULT& { return m_arrFrame[static_cast<std::size_t>(j)]; };
    for (int j = s; j <= e; ++j) {
        if (frame(j).bVoiced) {
            ++block.nVoicedFrames;
            block.bVoiced = 1;
        }
        if (!frame(j).bSilent) {
            block.bSilent = 0;
            ++block.nSoundFrames;
        }
    }
    // Votes: frame j gets one per frame of the section within 3 % of its frequency. Counted on the
    // sorted frequencies, which gives the same sets as comparing every pair.
    const auto len = static_cast<std::size_t>(block.nFrames);
    sortedFreq_.clear();
    for (int j = s; j <= e; ++j) sortedFreq_.push_back(frame(j).nFreq[0]);
    std::sort(sortedFreq_.begin(), sortedFreq_.end());
    // The sum over sorted positions from..to-1 is then one subtraction, voteSum_[to] -
    // voteSum_[from].
    voteSum_.assign(len + 1, 0.0);  // prefix sums of the sorted frequencies
    for (std::size_t k = 0; k < len; ++k) voteSum_[k + 1] = voteSum_[k] + sortedFreq_[k];
    voteCount_.assign(len, 0);
    std::vector<double>& sums = scratchSums_;
    sums.assign(len, 0.0);
    for (int j = s; j <= e; ++j) {
        const FRAME_RESULT& fj = frame(j);
        const int fv = fj.nFreq[0];
        // Skipped frames keep zero votes and so cannot set the pitch. The test for 0 also protects
        // the divisions below.
        if (!fj.bVoiced || fj.bSilent || fv == 0) continue;
        const auto lo = std::partition_point(sortedFreq_.begin(), sortedFreq_.end(),
                                             [&](int x) { return static_cast<double>(x) / fv < kVoteLow; });
        const auto hi = std::partition_point(lo, sortedFreq_.end(),
                                             [&](int x) { return static_cast<double>(x) / fv <= kVoteHigh; });
        const auto from = static_cast<std::size_t>(lo - sortedFreq_.begin());
        const auto to = static_cast<std::size_t>(hi - sortedFreq_.begin());
        const auto idx = static_cast<std::size_t>(j - s);
        voteCount_[idx] = static_cast<int>(to - from);
        sums[idx] = voteSum_[to] - voteSum_[from];
    }
    if (!block.bVoiced || block.bSilent) {
        block.nFreq = 0;
        return block;
    }
    std::size_t best = 0;
    // The earliest of equally supported frames wins, as only a higher count replaces it.
    for (std::size_t k = 1; k < len; ++k)
        if (voteCount_[k] > voteCount_[best]) best = k;
    block.nMaxVotes = voteCount_[best];
    // Counted from the section's start, not from the start of the data.
    block.nBestFrame = static_cast<int>(best);
    // More than a third must agree: of 4 frames at 200, 202, 204 and 300, the frame at 202 has 3
    // votes against a limit of 1, and the pitch is 606 / 3 = 202. The test also rules out a
    // division by zero votes.
    if (block.nMaxVotes > block.nFrames / 3) {
        block.nFreq = static_cast<int>(sums[best]) / block.nMaxVotes;
    } else {
        // Without enough agreement the section counts as unvoiced, although single frames had a
        // pitch.
        block.bVoiced = 0;
        block.nFreq = 0;
    }
    return block;
}

// Cuts the data into blocks of one note unit instead of following the pitch.
void PitchRecogniser::CalcBlock() {
    m_arrBlock.clear();
    const int n = static_cast<int>(m_arrFrame.size());
    if (n == 0) return;
    const std::int64_t blockSamples = static_cast<std::int64_t>(noteUnitMs()) * kSamplesPerMs;
    for (std::int64_t b = 0;; ++b) {
        // Multiplied before dividing, so that rounding does not add up from block to block. With
        // 1000 samples a block and a hop of 256, the blocks cover frames 0..4, 3..8 and so on;
        // neighbours overlap.
        const auto first = static_cast<int>(blockSamples * b / kHop);
        if (first > n - 1) break;
        const auto last = static_cast<int>(std::min<std::int64_t>(blockSamples * (b + 1) / kHop + 1, n - 1));
        m_arrBlock.push_back(CalcBlockResult(first, last));
    }
}

// Turns the blocks of CalcSection or CalcBlock into notes, changing m_arrBlock in place. Pitches
// come first because MergeBlocks compares them, and the final loop needs the rounded start times
// of the merged blocks.
void PitchRecogniser::ConvertToMidiBlock() {
    m_arrMidiBlock.clear();
    const auto first = std::find_if(m_arrBlock.begin(), m_arrBlock.end(),
                                    [](const BLOCK_RESULT& b) { return b.bVoiced != 0 && b.nFreq >= 1; });
    if (first == m_arrBlock.end()) {
        m_nRefFreq = 0;
        return;
    }
    // Pitch is relative: the first voiced block becomes m_nStartPitch, whatever its frequency.
    m_nRefFreq = first->nFreq;
    m_nRefPitch = m_nStartPitch;
    AdjustBlockResult();
    AdjustBlocksDuration();
    MergeBlocks();
    AdjustSemitones();
    for (std::size_t i = 0; i < m_arrBlock.size(); ++i) {
        const BLOCK_RESULT& b = m_arrBlock[i];
        MIDI_BLOCK note;
        note.nPitch = b.nPitch;
        note.nStartTime = b.nStartTime;
        // A note lasts until the next block starts, which closes gaps left by rounding; the last
        // has only its own duration. Blocks without a pitch go in with pitch 0.
        note.nDuration = i + 1 < m_arrBlock.size() ? m_arrBlock[i + 1].nStartTime - b.nStartTime : b.nDuration;
        if (keepEmptyNotes_ || note.nDuration != 0) m_arrMidiBlock.push_back(note);
    }
}

void PitchRecogniser::AdjustBlockResult() {
    const double semitone = std::log(kSemitone);
    for (BLOCK_RESULT& b : m_arrBlock) {
        if (!b.bVoiced || !b.nFreq || m_nRefFreq <= 0) {
            b.nPitch = 0;
            continue;
        }
        double x = std::log(static_cast<double>(b.nFreq) / m_nRefFreq) / semitone;
        // Truncation goes towards zero, so the nudge goes away from it. Against 200, a frequency
        // of 224 is 1.96 semitones up; 2.01 after the nudge gives 2, where plain truncation would
        // give 1.
        x += x > 0 ? kPitchNudge : -kPitchNudge;
        b.nPitch = m_nRefPitch + static_cast<int>(std::trunc(x));
        b.dPitch = m_nRefPitch + x;
        // The reference only moves up: after 200, a block at 204 still has the start pitch, and
        // later blocks are measured from 204.
        if (b.nPitch == m_nStartPitch && b.nFreq > m_nRefFreq) m_nRefFreq = b.nFreq;
    }
}

void PitchRecogniser::AdjustBlocksDuration() {
    const int unit = noteUnitMs();
    for (std::size_t i = 0; i < m_arrBlock.size(); ++i) {
        BLOCK_RESULT& b = m_arrBlock[i];
        // Rounds to the nearest unit: with 125 ms, a start at 300 becomes 250 and one at 320
        // becomes 375.
        int start = ((unit / 2 + b.nStartTime) / unit) * unit;
        if (i > 0) {
            const BLOCK_RESULT& prev = m_arrBlock[i - 1];
            // The previous block is already rounded, and a note may not start before that one
            // ends.
            start = std::max(start, prev.nStartTime + prev.nDuration);
        }
        b.nStartTime = start;
        // A duration under half a unit becomes 0.
        b.nDuration = ((unit / 2 + b.nDuration) / unit) * unit;
    }
}

void PitchRecogniser::MergeBlocks() {
    if (m_arrBlock.empty()) return;
    std::size_t kept = 0;
    for (std::size_t i = 1; i < m_arrBlock.size(); ++i) {
        BLOCK_RESULT& prev = m_arrBlock[kept];
        const BLOCK_RESULT& cur = m_arrBlock[i];
        // Equal pitch alone is not enough: the blocks must touch or overlap, and an onset keeps a
        // repeated note separate.
        if (cur.nPitch == prev.nPitch && cur.nStartFrame <= prev.nEndFrame + 1 && !cur.bOnset) {
            prev.nEndFrame = cur.nEndFrame;
            prev.nFrames += cur.nFrames;
        } else {
            // Kept blocks move forward in the same array; kept stays below i, so no unread block
            // is overwritten.
            m_arrBlock[++kept] = cur;
        }
    }
    m_arrBlock.resize(kept + 1);
}

// Moves notes off the scale tested by IsWholeTone to the neighbour nearer the measured pitch. For
// note 61, a dPitch of 61.6 rounds to 62; 61.2 rounds back to 61, so 60 is taken. Pitch 0 of
// unvoiced blocks passes the test and stays. Merging is over by now, so neighbours that become
// equal remain separate notes.
void PitchRecogniser::AdjustSemitones() {
    for (BLOCK_RESULT& b : m_arrBlock) {
        if (IsWholeTone(b.nPitch)) continue;
        int p = static_cast<int>(std::trunc(b.dPitch + 0.5));
        if (p == b.nPitch) p = b.nPitch - 1;
        b.nPitch = p;
    }
}

// Where blocks overlap the first one wins; a frame in no block gives -1.
int PitchRecogniser::GetBlockNum(int frame) const {
    for (std::size_t i = 0; i < m_arrBlock.size(); ++i)
        if (m_arrBlock[i].nStartFrame <= frame && frame <= m_arrBlock[i].nEndFrame) return static_cast<int>(i);
    return -1;
}

// True for the notes of the C major scale, the white keys: 60 % 12 = 0 is one, 61 % 12 = 1 is not.
int PitchRecogniser::IsWholeTone(int pitch) const {
    switch (pitch % 12) {
    case 0: case 2: case 4: case 5: case 7: case 9: case 11: return 1;
    default: return 0;
    }
}

}  // namespace vextrum
