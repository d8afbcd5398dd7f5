// The title, lyricist and composer of a score, read from the texts of its first page. The texts are
// searched as code-page text (CP932 by default): the credit markers match only at character boundaries.
#include <string>
#include <string_view>

#include "engine/editing/kv_doc.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_page.h"
#include "platform/core/codepage.h"

namespace {

constexpr std::string_view kLyricsBy = "\x8D\xEC\x8E\x8C";  // "作詞" in CP932
constexpr std::string_view kMusicBy = "\x8D\xEC\x8B\xC8";   // "作曲" in CP932
constexpr std::string_view kComma = ",";
constexpr std::string_view kSpace = " ";
constexpr std::string_view kReturn = "\r";

bool holds(std::string_view text, std::string_view what) {
    return platform::findCodePage(text, what) != std::string_view::npos;
}

std::string withoutSpaces(std::string_view text) { return platform::removeCodePage(text, kSpace); }

}  // namespace

// The character after the comma that follows the lyricist is skipped whole, so that a double-byte character
// is never cut in half.
std::string CKvDoc::GetTittle(std::string& lyricist, std::string& composer) {
    if (GetPageNum() <= 0) throw quorbel::InvalidArgument("CKvDoc::GetTittle: the document has no page");
    CKvPage* page = GetPage(0);
    lyricist.clear();
    composer.clear();
    std::string title;
    int best = -1;
    for (const auto& msg : page->m_arrMsg) {
        if (!msg) continue;
        std::string work;
        const int size = msg->GetTextInfo(work);
        if (size == -1) continue;
        if (size > best) {
            best = size;
            title = work;
        }
        work = platform::trimCodePage(work);
        if (holds(work, kLyricsBy)) {
            work = platform::removeCodePage(work, kLyricsBy);
            if (const std::size_t i = platform::findCodePage(work, kComma); i != std::string::npos) {
                lyricist = withoutSpaces(std::string_view(work).substr(0, i));
                std::size_t rest = i + 1;
                rest += platform::codePageCharBytes(work, rest);
                work = rest < work.size() ? work.substr(rest) : std::string();
            } else if (const std::size_t j = platform::findCodePage(work, kReturn); j != std::string::npos) {
                lyricist = withoutSpaces(std::string_view(work).substr(0, j));
                work = work.substr(j + 1);
            } else {
                lyricist = work;
            }
        }
        if (holds(work, kMusicBy)) {
            work = platform::removeCodePage(work, kMusicBy);
            const std::size_t k = platform::findCodePage(work, kComma);
            composer = withoutSpaces(k != std::string::npos ? std::string_view(work).substr(k + 1) : work);
        }
    }
    if (lyricist.empty() && !composer.empty()) lyricist = composer;
    if (composer.empty() && !lyricist.empty()) composer = lyricist;
    lyricist = platform::removeCodePage(lyricist, kReturn);
    composer = platform::removeCodePage(composer, kReturn);
    return title;
}
