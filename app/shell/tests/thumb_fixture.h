// The program with its thumbnail bar, view footer, page image view and re-recognition command, headless; page
// images written as small PNGs whose colour tells them apart.
#pragma once

#include <QImage>

#include <string>
#include <vector>

#include "app/frontend/frontend_state.h"
#include "app/frontend/thumb_list.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/frame_windows.h"
#include "app/shell/image_view.h"
#include "app/shell/rerecognition.h"
#include "app/shell/tests/program_fixture.h"
#include "app/shell/thumb_list.h"
#include "app/shell/view_footer.h"

namespace partivona::testing {

class ThumbProgramTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        services.view.makeImageView = [](CChildFrame& frame) -> QWidget* { return new CImageView(frame); };
        registerThumbnailBar(services);
        registerViewFooter(services);
        registerReRecognition(services);
        services.view.showPageImage = [this](CDravelDoc& doc, int page) {
            ++footerImageJumps;
            if (doc.m_bImagesLinked) doc.SelectPageImageWithThumbnail(page);
        };
    }
    void TearDown() override {
        ProgramTest::TearDown();
        FrontendState& state = frontendState();
        state.stages = nullptr;
        state.RecognitionBusyFlag = 0;
        state.engine.RecognitionStopFlag = 0;
        state.engine.progressSink = nullptr;
    }

    CDravelDoc* document() const { return app->documents().empty() ? nullptr : app->documents().back().get(); }
    CChildFrame* frame() const { return app->mainFrame()->MDIGetActive(); }
    CThumbListBar* bar() const { return dynamic_cast<CThumbListBar*>(frame()->thumbnailBar()); }
    CThumbListCtrl* list() const { return bar()->list(); }

    // A PNG filled with the colour; its path.
    std::string writeImage(const std::string& name, QRgb colour, int width = 60, int height = 80) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        const std::string path = (root_ / name).string();
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        return path;
    }
    // The colour of image i of the table below.
    static QRgb colourOf(int i) { return qRgb(40 * (i % 6), 255 - 30 * (i % 8), 20 * (i % 11)); }
    // Adds n page images p0.png .. to the document (frame 0 each); their paths.
    std::vector<std::string> addImages(CDravelDoc& doc, int n) {
        std::vector<std::string> paths;
        for (int i = 0; i < n; ++i) {
            paths.push_back(writeImage("p" + std::to_string(i) + ".png", colourOf(i)));
            EXPECT_TRUE(doc.AddPageImageFile(paths.back(), 0));
        }
        return paths;
    }
    std::vector<std::string> listPaths() const {
        std::vector<std::string> paths;
        for (int i = 0; i < list()->count(); ++i) paths.push_back(list()->GetItemPath(i));
        return paths;
    }
    static std::vector<std::string> docPaths(const CDravelDoc& doc) {
        std::vector<std::string> paths;
        for (const PageImageEntry& entry : doc.pageImages()) paths.push_back(entry.path);
        return paths;
    }
    // The colour in the middle of the thumbnail that item n shows.
    QRgb thumbnailColour(int n) const {
        const QImage& image = list()->thumbnailImage(list()->itemImage(n));
        return image.pixel(kPageListThumbnails.cellWidth / 2, kPageListThumbnails.cellHeight / 2);
    }

    int footerImageJumps = 0;
};

}  // namespace partivona::testing
