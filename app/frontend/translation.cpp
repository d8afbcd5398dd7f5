/*
 * Finds the compiled translation that suits a locale and hands translated text to code that works
 * with std::string.
 */
#include "app/frontend/translation.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace partivona {

namespace {
constexpr const char* kTranslationName = "partivona";
constexpr const char* kTranslationFolder = ":/i18n";  // the compiled translations in the program's resources
}  // namespace

bool LoadTranslation(QTranslator& translator, const QLocale& locale) {
    // For the language ja-JP the search tries partivona_ja_JP and then shorter names such as
    // partivona_ja.
    return translator.load(locale, QString::fromLatin1(kTranslationName), QStringLiteral("_"),
                           QString::fromLatin1(kTranslationFolder));
}

std::string TranslatedText(const char* context, const char* source) {
    return QCoreApplication::translate(context, source).toStdString();
}

}  // namespace partivona
