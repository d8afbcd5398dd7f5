// Fret diagrams drawn with the real music font through the Qt device. With PARTIVONA_FRET_PNG_DIR set, the
// pictures are written there as fret_diagrams_100.png and fret_diagrams_200.png for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/harmony/fret_board.h"
#include "engine/harmony/tests/fret_shapes.h"
#include "engine/harmony/tests/qt_test_app.h"
#include "platform/gdi/qt_device.h"
#include "platform/gdi/qt_font_engine.h"

namespace {

using namespace fret_shapes;

class FretPixels : public ::testing::Test {
protected:
    static void SetUpTestSuite() { harmony_test::startQtApp(); }
    // Built on first use and never deleted, so the font is loaded a single time for the process
    // and no device can outlive the engine it draws with.
    static platform::gdi::QtFontEngine& fonts() {
        static platform::gdi::QtFontEngine* engine = [] {
            auto* e = new platform::gdi::QtFontEngine;
            e->addFontResource(std::string(PARTIVONA_SOURCE_DIR) + "/resources/fonts/TessarinC.ttf");
            return e;
        }();
        return *engine;
    }
};

// Dark pixels inside the rectangle.
int inkIn(const platform::gdi::GdiBitmap& bitmap, const CRect& r) {
    // Clamping to the bitmap lets a caller pass a rectangle that overhangs it. Right and bottom
    // are exclusive, so touching cells never count a pixel twice.
    int n = 0;
    for (int y = std::max(0, int(r.top)); y < std::min(bitmap.height(), int(r.bottom)); ++y)
        for (int x = std::max(0, int(r.left)); x < std::min(bitmap.width(), int(r.right)); ++x)
            if (GetRValue(bitmap.pixel(x, y)) < 128) ++n;
    return n;
}

TEST_F(FretPixels, FourDiagramsAtTwoZooms) {
    for (const short zoom : {short{100}, short{200}}) {
        // At zoom 100 a cell is 80 pixels and the bitmap 340 x 100; at zoom 200 they are 160 and
        // 660 x 180.
        const int cell = 80 * zoom / 100;
        auto bitmap = std::make_shared<platform::gdi::GdiBitmap>(4 * cell + 20, cell + 20, false);
        bitmap->fill(RGB(255, 255, 255));
        auto dc = platform::gdi::makeImageDC(fonts(), bitmap);

        CFretBoard boards[4];
        boards[0].m_FretInfo = cShape();
        boards[1].m_FretInfo = barredF();
        boards[2].m_FretInfo = fifthFret();
        boards[3].m_wType = kFretUkulele;
        boards[3].m_FretUkuleleInfo = ukuleleC();
        int total = 0;
        for (int i = 0; i < 4; ++i) {
            const int dx = 10 + i * cell;
            const int dy = 10;
            const CRect rect = boards[i].Draw(dc.get(), zoom, dx, dy, 1);
            EXPECT_GT(rect.Width(), 0) << i;
            // Ink lies in the diagram's cell.
            const int ink = inkIn(*bitmap, CRect(dx - 3, 0, dx + cell - 3, cell + 20));
            // The cells start 3 pixels left of dx and touch each other: x = 7 to 87, 87 to 167 and
            // so on at zoom 100. The minimum grows with the zoom, from 40 dark pixels to 80.
            EXPECT_GT(ink, 40 * zoom / 100) << "diagram " << i << " at " << zoom << " %";
            total += ink;
        }
        // Each cell was counted right after its own diagram was drawn, so new ink that a later
        // diagram puts into an earlier cell, or ink outside the four cells, makes this count
        // larger than the sum.
        EXPECT_EQ(inkIn(*bitmap, CRect(0, 0, bitmap->width(), bitmap->height())), total) << zoom;
        if (const char* dir = std::getenv("PARTIVONA_FRET_PNG_DIR")) {
            const std::string path = std::string(dir) + "/fret_diagrams_" + std::to_string(zoom) + ".png";
            EXPECT_TRUE(platform::gdi::imageOf(*bitmap).save(QString::fromStdString(path))) << path;
        }
    }
}

}  // namespace
