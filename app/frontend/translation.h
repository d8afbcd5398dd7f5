// The program's translations. Its texts are written in English; the Japanese translation
// (resources/translations/partivona_ja.ts, compiled into the program) is loaded under a Japanese locale.
#pragma once

#include <string>

class QLocale;
class QTranslator;

namespace partivona {

// Loads into translator the program's translation for the first of the locale's user-interface languages
// that has one; false when none has (English needs none). The caller installs it on the application.
bool LoadTranslation(QTranslator& translator, const QLocale& locale);

// The text in the installed translation, as UTF-8 (the source text when there is none).
std::string TranslatedText(const char* context, const char* source);

}  // namespace partivona
