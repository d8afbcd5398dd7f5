/*
 * Writes the bundle's whole help set to a folder on the first request that needs it, then passes
 * the topic's local file to the desktop; a failure on the way makes open() return false.
 */
#include "app/shell/help_opener.h"

#include <QDesktopServices>
#include <QDir>
#include <QSaveFile>
#include <QUrl>

#include "platform/core/paths.h"
#include "platform/ui/resource_bundle.h"

namespace partivona {

BundleHelpOpener::BundleHelpOpener(const platform::ui::ResourceBundle& bundle, std::string folder)
    : bundle_(bundle), folder_(std::move(folder)) {}

bool BundleHelpOpener::extract() {
    if (extracted_) return true;
    if (!platform::ensureDir(folder_)) return false;
    // Every page, so that links between them work.
    for (const std::string& topic : bundle_.helpTopics()) {
        const auto page = bundle_.helpPage(topic);
        if (!page) return false;
        QSaveFile file(QString::fromStdString(platform::joinPath(folder_, topic)));
        // QSaveFile replaces the old page only at commit(), so a failed write leaves no half page.
        // extracted_ stays false then, and the next open() starts the copying again.
        if (!file.open(QIODevice::WriteOnly) || file.write(*page) != page->size() || !file.commit()) return false;
    }
    extracted_ = true;
    return true;
}

bool BundleHelpOpener::open(const std::string& topic, QWidget*) {
    if (!bundle_.helpPage(topic) || !extract()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(platform::joinPath(folder_, topic))));
}

}  // namespace partivona
