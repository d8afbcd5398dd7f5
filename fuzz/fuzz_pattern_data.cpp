// The pattern data comes with the resource bundle: any resource, deciphered with the key, must end in a
// status, never a crash. The input is also taken at the resource's size (cut or padded with zeros), so
// that the template table check sees deciphered data of every kind. Then step 0 of the recognition engine
// reads the buffer as it is, and an edit of a small valid buffer made from the input (a 32-bit little-endian
// offset, then bytes XORed into the buffer from there, wrapping at its end): it must end cleanly ("error" or
// an internal failure that fails the page), and tables it accepts must read a line without fault.
#include <algorithm>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "app/frontend/pattern_data.h"
#include "recognition/frame/pattern_data.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/frame/recognition_engine.h"
#include "platform/core/byte_stream.h"
#include "recognition/graph/other_symbol_recognition.h"
#include "recognition/heads/templates.h"
#include "recognition/text/character_tables.h"
#include "recognition/text/word_recogniser.h"

namespace {

using namespace recognition;

// Character tables of three characters in two groups, the model block, a cost table, a direction table and
// a table A of two symbol templates with every value in range; each section scrambled with the key.
std::vector<std::uint8_t> baseBuffer() {
    CharacterTableSet set;
    const std::uint8_t codes[] = {'a', 'b', '-'};
    for (std::uint8_t code : codes) {
        CharacterStats s;
        s.code = code;
        s.sizeRatio = s.widthRatio = 1024;
        s.sizeSpread = s.widthSpread = 100;
        s.lineOffset = {0, 700, 1000};
        s.lineSpread = {100, 100, 100};
        s.contextSpread = {100, 100, 100, 100, 100};
        s.boldInk = 60;
        s.regularInk = 40;
        s.boldInkSpread = s.regularInkSpread = 10;
        set.stats.push_back(s);
        CharacterTemplate t;
        t.code = code;
        t.bias = 500;
        t.styles = 3;
        for (std::size_t k = 0; k < t.feature.size(); k += 2) {
            t.feature[k] = static_cast<std::uint8_t>(code * (k + 1));
            t.feature[k + 1] = static_cast<std::uint8_t>(k % 40);
        }
        set.templates.push_back(t);
    }
    for (std::int32_t g = 0; g < 2; ++g) {
        CharacterSubGroup sub;
        sub.first = g == 0 ? 0 : 2;
        sub.end = g == 0 ? 2 : 3;
        sub.threshold = 20000;
        for (std::size_t k = 1; k < sub.feature.size(); k += 2) sub.feature[k] = 12;
        set.subGroups.push_back(sub);
        CharacterGroup group;
        group.first = g;
        group.end = g + 1;
        group.threshold = 20000;
        for (std::size_t k = 1; k < group.feature.size(); k += 2) group.feature[k] = 12;
        set.groups.push_back(group);
    }
    set.header.statsCount = 3;
    set.header.groupCount = 2;
    set.header.subGroupCount = 2;
    set.header.templateCount = 3;
    set.model.tableOffset = {516, 516 + 27, 516 + 27 + 729};
    std::vector<std::uint8_t> buffer(kPatternBufferBytes, 0);
    const std::vector<std::uint8_t> section0 = WriteCharacterSection(set);
    const std::vector<std::uint8_t> model = WriteCharacterModelBlock(set.model);
    std::copy(section0.begin(), section0.end(), buffer.begin());
    std::copy(model.begin(), model.end(), buffer.begin() + static_cast<std::ptrdiff_t>(kPatternCharacterModelOffset));
    for (std::size_t i = 0; i < kPatternDirectionTableBytes; ++i)
        buffer[kPatternDirectionTableOffset + i] = static_cast<std::uint8_t>((i * 37) % 200);
    for (std::size_t i = 0; i < kPatternCostTableBytes; ++i) buffer[kPatternCostTableOffset + i] = static_cast<std::uint8_t>(i % 256);
    platform::ByteWriter templates;
    WriteTemplateHeader(templates, TemplateHeader{1, 2, 0, 0});
    for (const std::int32_t code : {48, 2001}) {
        OtherSymbolTemplate t;
        t.code = code;
        for (std::size_t k = 0; k < t.feature.size(); k += 2) {
            t.feature[k] = static_cast<std::uint8_t>(k * 7);
            t.feature[k + 1] = static_cast<std::uint8_t>(k % 40);
        }
        t.widthMax = t.heightMax = 1000;
        WriteOtherSymbolTemplate(templates, t);
    }
    std::copy(templates.buffer().begin(), templates.buffer().end(),
              buffer.begin() + static_cast<std::ptrdiff_t>(kTemplateSectionStart[kTemplateSection]));
    for (std::size_t s = 0; s < kTemplateSectionStart.size(); ++s) {
        const std::size_t start = kTemplateSectionStart[s];
        const std::size_t end = s + 1 < kTemplateSectionStart.size() ? kTemplateSectionStart[s + 1] : kPatternBufferBytes;
        ScrambleSectionBytes(std::span<std::uint8_t>(buffer.data() + start, end - start), 0);
    }
    return buffer;
}

// A line with two letters and a dash.
PageImage line() {
    PageImage image;
    const std::int32_t width = 90, height = 40;
    const std::size_t words = kBitImageHeaderWords + static_cast<std::size_t>(BitImageStride(width)) * height;
    image.table.adopt(EngineTable<std::uint32_t>::allocateZeroed(words), words);
    InitBitImage(image, width, height);
    for (std::int32_t y = 8; y < 32; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            if ((x >= 5 && x < 20 && (y < 12 || x < 9)) || (x >= 24 && x < 40 && (y > 26 || x > 35)) || (x >= 50 && x < 70 && y >= 19 && y < 22))
                image.setBlack(x, y);
    return image;
}

// Step 0 on the buffer, then one line read and one symbol classified with the tables it accepted.
void runStepZero(const std::vector<std::uint8_t>& buffer) {
    static const PageImage text = line();
    RecognitionContext ctx;
    ctx.PatternBuffer = buffer;
    const RecognitionStages& stages = DefaultRecognitionStages();
    try {
        if (InitRecognition(ctx, stages) == nullptr) {
            RecogniseWordBitmap(ctx, text, 1);
            if (OtherSymbolTemplateCount(ctx) > 0) {
                SymbolImage dot;
                dot.height = dot.width = 6;
                dot.pixels.assign(36, 1);
                ctx.PageSpacing = 20 * 1024;
                std::int32_t anchor = 0;
                (void)ClassifySymbolImage(ctx, dot, anchor);
            }
        }
    } catch (const RecognitionFailure&) {
    } catch (const std::bad_alloc&) {
    }
    ResetRecognizer(ctx, stages);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    const std::string key = partivona::defaultPatternKeyText();
    (void)partivona::loadPatternData(input, key);
    std::vector<std::uint8_t> resource(input.begin(), input.end());
    resource.resize(partivona::kPatternResourceBytes, 0);
    (void)partivona::loadPatternData(std::span<const std::uint8_t>(resource), key);
    // Undeciphered: the bytes as the tables themselves.
    (void)partivona::patternTablesReadable(resource);

    runStepZero(resource);
    static const std::vector<std::uint8_t> base = baseBuffer();
    std::vector<std::uint8_t> edited = base;
    if (size >= 4) {
        std::size_t at = (data[0] | (data[1] << 8) | (data[2] << 16) | (std::size_t{data[3]} << 24)) % edited.size();
        for (std::size_t i = 4; i < size; ++i, at = (at + 1) % edited.size()) edited[at] ^= data[i];
    } else {
        edited.resize(size);  // a short buffer: step 0 must refuse it
    }
    runStepZero(edited);
    return 0;
}
