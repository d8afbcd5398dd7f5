// The resource bundle (PartivonaRes.rcc): a Qt binary resource file that the program loads by path at
// start-up and takes its strings, menus, bitmaps, cursors, help pages and data resources from.
//
// Layout inside the bundle:
//   strings.txt                  the string table (platform/ui/string_table.h)
//   menus/<id>.txt               menus and accelerators (platform/ui/menu_resource.h)
//   bitmaps/<id>.xpm | .png      bitmaps by id (or by resource name)
//   cursors/<id>.xpm | .png      cursors by id; cursors/hotspots.txt gives their hot spots
//   help/<topic>                 help pages by topic file name
//   data/<type>/<id>             custom resources, e.g. data/RT_PATTERN_FILE/110
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QCursor>
#include <QImage>
#include <QString>

#include "platform/ui/menu_resource.h"
#include "platform/ui/string_table.h"

namespace platform::ui {

class ResourceBundle {
public:
    // Loads the bundle file; null when it is missing or not a resource file. Its string table is read
    // at once (a bundle whose table does not parse is refused too).
    static std::unique_ptr<ResourceBundle> load(const std::string& path);
    ~ResourceBundle();
    ResourceBundle(const ResourceBundle&) = delete;
    ResourceBundle& operator=(const ResourceBundle&) = delete;

    const std::string& path() const { return path_; }
    const StringTable& strings() const { return strings_; }

    // A custom resource's bytes; nullopt when the bundle has none of that type and id.
    std::optional<QByteArray> data(const std::string& type, std::uint32_t id) const;
    // A menu resource; nullopt when missing or malformed.
    std::optional<MenuResource> menu(std::uint32_t id) const;
    // A bitmap; a null image when missing.
    QImage bitmap(std::uint32_t id) const;
    // A bitmap by resource name (bitmaps/<name>.xpm | .png; a plain name, no folder parts); null when missing.
    QImage bitmap(const std::string& name) const;
    // A cursor with its hot spot; nullopt when missing.
    std::optional<QCursor> cursor(std::uint32_t id) const;
    // A help page's bytes by topic file name (a plain file name: no folder parts).
    std::optional<QByteArray> helpPage(const std::string& topic) const;
    // The topic file names of every help page.
    std::vector<std::string> helpTopics() const;

private:
    ResourceBundle() = default;
    QString resourcePath(const QString& relative) const;
    std::optional<QByteArray> read(const QString& relative) const;
    QImage image(const QString& folder, std::uint32_t id) const;
    QImage image(const QString& folder, const QString& name) const;

    std::string path_;
    QString root_;  // where the bundle is mapped in the resource tree, e.g. "/bundle-3"
    StringTable strings_;
};

}  // namespace platform::ui
