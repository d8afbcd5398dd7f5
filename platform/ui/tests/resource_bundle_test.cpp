/*
 * Loads the bundle at PARTIVONA_TEST_BUNDLE and checks its strings, raw data, menus, pictures,
 * cursors and help pages against fixed expectations. The first test pairs successful lookups with
 * absent ids and upward paths. The other two cover bundle lifetime and inputs that must yield no
 * bundle. The tests share one Qt application object, set up before the first of them runs.
 */
#include "platform/ui/resource_bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QGuiApplication>

namespace platform::ui {
namespace {

class ResourceBundleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QGuiApplication keeps references to argc and argv, so they are static and outlive this
        // function.
        static int argc = 1;
        static char name[] = "platform_ui_tests";
        static char* argv[] = {name, nullptr};
        // Qt allows one application object per process, so an existing one is reused.
        if (!QGuiApplication::instance()) app_ = new QGuiApplication(argc, argv);
    }
    static inline QGuiApplication* app_ = nullptr;
};

TEST_F(ResourceBundleTest, ReadsEveryKindOfResource) {
    auto bundle = ResourceBundle::load(PARTIVONA_TEST_BUNDLE);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->strings().find(2), "Two lines\nsecond");
    EXPECT_EQ(bundle->data("RT_TEST", 3), QByteArray("abc"));
    EXPECT_FALSE(bundle->data("RT_TEST", 4));
    EXPECT_FALSE(bundle->data("../RT_TEST", 3));

    const auto menu = bundle->menu(5);
    ASSERT_TRUE(menu);
    // at() throws on a missing level, which gtest reports as a failure of this test.
    EXPECT_EQ(menu->menus.at(0).items.at(2).items.at(0).id, 101u);
    EXPECT_FALSE(bundle->menu(6));

    const QImage bitmap = bundle->bitmap(9);
    ASSERT_FALSE(bitmap.isNull());
    EXPECT_EQ(bitmap.size(), QSize(3, 2));
    EXPECT_EQ(QColor(bitmap.pixel(0, 0)), QColor(Qt::black));
    EXPECT_EQ(QColor(bitmap.pixel(1, 0)), QColor(Qt::white));
    EXPECT_TRUE(bundle->bitmap(10).isNull());
    // By name: the id's text names the same picture; no path leaves the bitmaps.
    EXPECT_EQ(bundle->bitmap(std::string("9")).size(), QSize(3, 2));
    EXPECT_TRUE(bundle->bitmap(std::string("../cursors/7")).isNull());
    EXPECT_TRUE(bundle->bitmap(std::string("IDB_MISSING")).isNull());

    const auto cursor = bundle->cursor(7);
    ASSERT_TRUE(cursor);
    EXPECT_EQ(cursor->hotSpot(), QPoint(1, 2));
    const auto unlisted = bundle->cursor(8);  // no hot spot given: the centre
    ASSERT_TRUE(unlisted);
    EXPECT_EQ(unlisted->hotSpot(), QPoint(2, 2));
    EXPECT_FALSE(bundle->cursor(9));

    EXPECT_TRUE(bundle->helpPage("topic.htm"));
    EXPECT_FALSE(bundle->helpPage("../strings.txt"));
    EXPECT_FALSE(bundle->helpPage("missing.htm"));
    EXPECT_EQ(bundle->helpTopics(), std::vector<std::string>{"topic.htm"});
}

TEST_F(ResourceBundleTest, BundlesLoadSideBySideAndAgain) {
    auto first = ResourceBundle::load(PARTIVONA_TEST_BUNDLE);
    auto second = ResourceBundle::load(PARTIVONA_TEST_BUNDLE);
    ASSERT_TRUE(first && second);
    // Destroying the first bundle must leave the second readable, although both came from the same
    // file.
    first.reset();
    EXPECT_EQ(second->strings().find(1), "One");
    EXPECT_EQ(second->data("RT_TEST", 3), QByteArray("abc"));
    second.reset();
    // Each bundle is a temporary that is gone before the next load, so this repeats load and
    // unload twenty times.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(ResourceBundle::load(PARTIVONA_TEST_BUNDLE));
}

TEST_F(ResourceBundleTest, MissingOrForeignFilesAreNoBundle) {
    const auto dir = std::filesystem::temp_directory_path() / "partivona-bundle-test";
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // load() reads it.
    std::ofstream(dir / "not.rcc") << "this is not a resource file";
    EXPECT_FALSE(ResourceBundle::load((dir / "not.rcc").string()));
    EXPECT_FALSE(ResourceBundle::load((dir / "missing.rcc").string()));
    EXPECT_FALSE(ResourceBundle::load(dir.string()));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace platform::ui
