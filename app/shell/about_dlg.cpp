/*
 * Builds a fixed-size dialog that paints its three texts itself instead of using label widgets.
 * The constructor reads the file's stamp and loads the label once, and paintEvent draws those
 * stored strings, looking up only the product line again. The constructor also puts a text into
 * the shared application context, which paintEvent does not draw.
 */
#include "app/shell/about_dlg.h"

#include <sys/stat.h>

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPushButton>

#include "app/frontend/translation.h"
#include "app/shell/app_context.h"
#include "app/shell/settings.h"
#include "platform/ui/command_ids.h"
#include "platform/ui/message_box.h"

namespace partivona {
namespace {

constexpr std::size_t kTextBufferChars = 254;  // the loaded texts keep at most 253 bytes
constexpr int kWidth = 340;
constexpr int kHeight = 130;
// Where the texts go, in dialog client pixels (their top-left corners).
constexpr QPoint kProductAt(70, 30);
constexpr QPoint kLabelAt(60, 60);
constexpr QPoint kStampAt(140, 62);

std::string loadCut(std::uint32_t id) {
    // A string that is not found gives an empty text; a longer one is cut to 254 - 1 = 253 bytes.
    return std::string(cutUtf8(platform::ui::findString(id).value_or(std::string()), kTextBufferChars - 1));
}

}  // namespace

std::string FormatStamp(std::time_t when) {
    std::tm local{};
    if (!localtime_r(&when, &local)) return kFallbackStamp;
    char text[32];
    // strftime returns 0 when the result does not fit; a four-digit year needs 17 characters plus
    // the terminator.
    if (std::strftime(text, sizeof text, "%Y/%m/%d,%H:%M ", &local) == 0) return kFallbackStamp;
    return text;
}

std::string FileStamp(const std::string& path) {
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0) return kFallbackStamp;
    return FormatStamp(status.st_mtime);
}

CAboutDlg::CAboutDlg(const std::string& programFile, QWidget* parent)
    : QDialog(parent), stamp_(FileStamp(programFile)), ok_(new QPushButton(QStringLiteral("OK"), this)) {
    setObjectName(QStringLiteral("IDD_ABOUTBOX_%1").arg(platform::ui::IDD_ABOUTBOX));
    setWindowTitle(QCoreApplication::translate("About", "About %1").arg(QString::fromStdString(platform::ui::uiContext().applicationTitle)));
    setFixedSize(kWidth, kHeight);
    ok_->setDefault(true);
    ok_->adjustSize();
    // Needs the size adjustSize has just set, to leave 12 pixels to the right and bottom edges.
    ok_->move(kWidth - ok_->width() - 12, kHeight - ok_->height() - 12);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    appContext().aboutText = loadCut(platform::ui::IDS_ABOUT_TEXT);
    label_ = loadCut(platform::ui::IDS_ABOUT_STAMP_LABEL);
}

void CAboutDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setFont(QApplication::font());
    painter.setPen(palette().color(QPalette::WindowText));
    const int ascent = QFontMetrics(painter.font()).ascent();
    // drawText takes the baseline, so the ascent is added to the top: with an ascent of 12, y 30
    // becomes 42.
    auto text = [&](QPoint at, const std::string& s) { painter.drawText(at.x(), at.y() + ascent, QString::fromStdString(s)); };
    text(kProductAt, TranslatedText("About", kAboutProductLine));
    text(kLabelAt, label_);
    text(kStampAt, stamp_);
}

}  // namespace partivona
