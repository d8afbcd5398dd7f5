// The document's page images: the list and its commands, the links between page images and score pages,
// the batch path that adds recognised pages, the save before a re-recognition, reload and the work folder.
#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QPainter>
#include <QStandardPaths>

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <optional>
#include <random>
#include <system_error>

#include "app/frontend/frontend_state.h"
#include "app/frontend/load_sem.h"
#include "app/shell/app_context.h"
#include "app/shell/custom_splitter.h"
#include "app/shell/doc_services.h"
#include "app/shell/dravel_app.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/engine_seams.h"
#include "app/shell/frame_windows.h"
#include "app/shell/image_view.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_system.h"
#include "platform/core/atomic_file.h"
#include "platform/core/byte_stream.h"
#include "platform/image/image_file_types.h"
#include "platform/image/qt_image_file.h"
#include "platform/ui/message_box.h"

namespace partivona {
namespace {

namespace fs = std::filesystem;
using platform::ui::MB_ICONEXCLAMATION;
using platform::ui::MB_OK;

// Stamped into the options of each fresh document by ResetForRecognition, through
// SetHalvexMusicVersion.
constexpr std::uint32_t kProgramVersion = 8246;
// Starting value for a fresh document. AppendRecognizedPage replaces it with the first page's own
// system count.
constexpr std::uint16_t kFreshBlocksPerPage = 10;
// Serves as the initial carried staff size; the first page's builder overwrites it with the size
// it worked out.
constexpr short kScoreFontSize = 6;
// Names tried for a work folder, a frame file or a scan before giving up.
constexpr int kNameAttempts = 1000;

// Shows the wait cursor for the length of a scope. Qt stacks override cursors, so guards may nest,
// as when RemovePageImage and SelectPageImage run inside one another: the cursor returns to normal
// when the outermost guard ends. Without a QApplication both ends do nothing.
class WaitCursor {
public:
    WaitCursor() {
        if (QApplication::instance()) QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor() {
        if (QApplication::instance()) QApplication::restoreOverrideCursor();
    }
    // A copy would restore the cursor a second time and so pop an entry that belongs to an outer
    // guard.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

void showText(const char* text) { platform::ui::showMessageText(text, MB_OK | MB_ICONEXCLAMATION); }

QImage toQImage(const platform::image::Image& image) {
    if (image.empty()) return {};
    // This constructor only wraps the caller's pixel memory, with rows packed at four bytes a
    // pixel. The copy() below gives the result its own pixels, so it may outlive the source image.
    return QImage(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height, image.width * 4,
                  QImage::Format_ARGB32)
        .copy();
}

platform::image::Image fromQImage(const QImage& source) {
    // Converting first fixes the layout at one 32-bit value per pixel, which the row copy below
    // relies on.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    platform::image::Image out;
    out.width = image.width();
    out.height = image.height();
    // Both factors are widened before multiplying, so a large scan cannot overflow int.
    out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        // Rows are fetched one at a time because a QImage row may have its own stride, while the
        // output is packed: with a width of 100, row 3 starts at element 300.
        std::copy(row, row + out.width, out.pixels.begin() + static_cast<std::ptrdiff_t>(y) * out.width);
    }
    return out;
}

// Transparency flattened onto white (the transparent colour becomes white with it).
QImage flattened(const QImage& image) {
    // Without an alpha channel there is nothing to blend, so just the pixel format changes and
    // both branches return RGB32.
    if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_RGB32);
    QImage out(image.size(), QImage::Format_RGB32);
    // The fill must come before the drawing, since a new QImage holds undefined pixels and the
    // see-through parts would show them.
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(0, 0, image);
    painter.end();
    return out;
}

// Used on file extensions before the type lookup. The lambda takes unsigned char because tolower
// is undefined for negative char values, which bytes of a UTF-8 name can be.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A failed check counts as taken, so a caller looking for a free name moves on rather than writing
// where it could not look.
bool pathTaken(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error) || error;
}

// The frame suffix "(k)" of a path: k when the text after the last "(" is digits only and below frameCount
// (frameCount < 0: any count); the path before it in file.
std::optional<int> frameSuffix(const std::string& path, std::string& file) {
    if (path.empty() || path.back() != ')') return std::nullopt;
    const std::size_t open = path.rfind('(');
    if (open == std::string::npos) return std::nullopt;
    // For "scan.tif(3)" the length is 11 and the bracket is at 8, so 11 - 8 - 2 = 1 character is
    // taken: "3".
    const std::string digits = path.substr(open + 1, path.size() - open - 2);
    // Six digits at most keep the value at 999999 or below, so std::stoi below cannot throw for
    // range.
    if (digits.empty() || digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    // Written only on success. When there is no suffix the caller's string stays as it was, which
    // LoadPageImage uses by filling it with the whole path first.
    file = path.substr(0, open);
    return std::stoi(digits);
}

std::mt19937& randomEngine() {
    // Seeded once, on first use; later calls continue the same sequence, so successive folder
    // names differ in practice.
    static std::mt19937 engine(static_cast<std::uint32_t>(std::random_device{}()));
    return engine;
}

// The page's corner in the engine's coordinates relative to where the view draws it.
CPoint pageCorner(CKvDoc& engine) {
    CKvPage* page = engine.m_pCurPage;
    // With no current page the offset is zero, and callers then work with unshifted coordinates.
    if (!page) return CPoint(0, 0);
    const CRect screen = engine.GetPageScreenPos(page);
    return CPoint(page->m_rcPage.left - screen.left, page->m_rcPage.top - screen.top);
}

}  // namespace

// ---- free helpers ----------------------------------------------------------------------------------------

std::string RandomHexString(int n) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Both bounds are included, giving an index from 0 to 15 into the digits. A count of zero or
    // less returns an empty string.
    std::uniform_int_distribution<int> digit(0, 15);
    std::string text;
    for (int i = 0; i < n; ++i) text += kDigits[digit(randomEngine())];
    return text;
}

std::string FileNameFromPath(const std::string& path) { return platform::image::FileNameOfPath(path); }

// ---- selection and loading -------------------------------------------------------------------------------

int CDravelDoc::SelectPageImage(int n) {
    // The argument is read in one of two ways: as a list index when indexAsGiven_ is set or the
    // images are not linked, otherwise as a score page number that has to be looked up. The result
    // is the index now current, which may differ from the one asked for, or -1.
    int index = n;
    if (indexAsGiven_) {
        // The flag serves one call. It is cleared before the early returns below, so it cannot
        // leak into a later selection by page number.
        indexAsGiven_ = false;
    } else if (m_bImagesLinked) {
        // After images have been moved, page and index differ: with entries for pages 0, 2, 1,
        // page 2 is found at index 1. A page without an image returns -1 and leaves the current
        // image alone.
        const auto found = std::find_if(images_.begin(), images_.end(), [n](const PageImageEntry& e) { return e.page == n; });
        if (found == images_.end()) return -1;
        index = static_cast<int>(found - images_.begin());
    }
    // The picture is already in memory, so the views are refreshed without reading the file again.
    // Callers that need a real reload set currentImage_ to -1 first.
    if (index == currentImage_ && !loadedImage_.isNull()) {
        UpdateAllViews(kHintImageChanged);
        return currentImage_;
    }
    WaitCursor wait;
    if (images_.empty()) {
        currentImage_ = -1;
        return -1;
    }
    // An index outside the list goes to the nearest end: 5 with three images selects 2. The list
    // must not be empty here, which the check above ensures.
    currentImage_ = std::clamp(index, 0, imageCount() - 1);
    // Released before the load so the old and new pictures are not both held in memory.
    loadedImage_ = QImage();
    loadedImage_ = LoadPageImage(currentImage_);
    if (loadedImage_.isNull()) {
        // An unreadable entry is dropped from the list, except while recognition is busy, when the
        // list must keep its shape. RemovePageImage selects a neighbour through this method again,
        // so the two call each other until an image loads or the list is empty.
        if (!frontendState().RecognitionBusyFlag) {
            removingAfterLoadFailure = true;
            RemovePageImage();
            removingAfterLoadFailure = false;
        }
    } else {
        if (imageView_) imageView_->SetImage(&loadedImage_);
        UpdateAllViews(kHintImageChanged);
    }
    return currentImage_;
}

QImage CDravelDoc::LoadPageImage(int index) {
    // A null image is the failure result throughout this method; the callers test for it instead
    // of an error code.
    if (index < 0 || index >= imageCount()) return {};
    const PageImageEntry& entry = images_[static_cast<std::size_t>(index)];
    std::string file = entry.path;
    const std::optional<int> frame = frameSuffix(entry.path, file);
    // The type comes from the path without its frame suffix, since "scan.tif(3)" itself has no
    // usable extension.
    const int type = platform::image::ImageTypeFromExtension(lower(platform::image::GetPathExtension(file)));
    if (type == 0) return {};
    std::optional<platform::image::LoadedImage> loaded;
    // Frames count from 0: in a file of three, suffix (2) loads and (3) gives a null image without
    // a message. A failed load of a plain path does tell the user.
    if (frame) {
        // Only a frame the file has.
        if (*frame < platform::image::ImageFrameCount(file, type)) loaded = platform::image::LoadImageFile(file, type, *frame);
        if (!loaded) return {};
    } else {
        loaded = platform::image::LoadImageFile(file, type);
        if (!loaded) {
            showText(kImageUnreadableText);
            return {};
        }
    }
    QImage image = flattened(toQImage(loaded->image));
    // Mirroring both ways is a half turn: in a 100 by 50 image the pixel at (0, 0) goes to (99,
    // 49). The file on disk is not changed; the turn is applied at each load.
    if (entry.rotated == 1) image = image.mirrored(true, true);
    return image;
}

void CDravelDoc::showImage() {
    // The view gets the address of the member, so loadedImage_ has to be filled before this call.
    // m_bNoImageViewUpdate suppresses the hand-over while images are added.
    if (!m_bNoImageViewUpdate && imageView_) imageView_->SetImage(&loadedImage_);
}

void CDravelDoc::clearImageView() {
    loadedImage_ = QImage();
    // Unlike showImage this ignores m_bNoImageViewUpdate, so the view is told to drop the picture
    // even while updates are held back.
    if (imageView_) imageView_->SetImage(nullptr);
}

// Makes the new entry current without loading it. The caller must already have put that file's
// picture into loadedImage_, because the thumbnail is made from it.
void CDravelDoc::appendImageEntry(const std::string& path) {
    images_.push_back(PageImageEntry{path});
    currentImage_ = imageCount() - 1;
    if (thumbnails_) thumbnails_->AddThumbnail(path, loadedImage_);
    // The image row that was hidden for want of an image shows the first one.
    if (imageView_) imageView_->frame().splitter()->ShowRowHiddenForNow();
}

// The frame argument chooses what is added: 0 the first picture alone, -1 the first picture and
// the later frames, a positive number just that frame. Later frames are extracted to PNG files in
// the work folder and added by calling this method again. False means an unsupported type or an
// unreadable file; a frame that cannot be extracted is skipped and the result is still true.
bool CDravelDoc::AddPageImageFile(const std::string& path, int frame) {
    WaitCursor wait;
    const std::string name = FileNameFromPath(path);
    const std::size_t dot = name.rfind('.');
    const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    const int type = platform::image::ImageTypeFromExtension(lower(platform::image::GetPathExtension(name)));
    if (type == 0) return false;
    loadedImage_ = QImage();
    const std::optional<platform::image::LoadedImage> loaded = platform::image::LoadImageFile(path, type);
    if (!loaded) {
        showText(kImageUnreadableText);
        clearImageView();
        return false;
    }
    loadedImage_ = flattened(toQImage(loaded->image));
    showImage();
    // With a positive frame the first picture is loaded and shown but gets no entry; the extracted
    // frame below gets one instead.
    if (frame == 0 || frame == -1) appendImageEntry(path);

    const int frames = platform::image::ImageFrameCount(path, type);
    // Once creating the work folder has failed it is not tried again for later files; their first
    // pictures are still added.
    if (frames >= 2 && frame != 0 && !(workFolder_.empty() && workFolderFailed_)) {
        if (workFolder_.empty() && !CreateWorkFolder()) workFolderFailed_ = true;
        if (!workFolder_.empty()) {
            // The recursive calls below replace loadedImage_, so the file's first picture is kept
            // here and put back after the loop.
            const QImage first = loadedImage_;
            const int from = frame == -1 ? 1 : frame;
            // With three frames, -1 runs from 1 to 2. A request for frame 5 gives from 5 and to 2,
            // so the loop does not run.
            const int to = frame == -1 ? frames - 1 : std::min(frame, frames - 1);
            for (int f = from; f <= to; ++f) {
                const std::optional<platform::image::LoadedImage> extracted = platform::image::LoadImageFile(path, type, f);
                if (!extracted) continue;
                // Frames are written as PNG; a taken name gets a counter.
                const std::string stem = workFolder_ + "/" + base + std::to_string(f);
                std::string file = stem + ".png";
                for (int n = 2; pathTaken(file) && n < kNameAttempts; ++n) file = stem + "_" + std::to_string(n) + ".png";
                // The search ends either on a free name or when the attempts run out; asking again
                // tells the two apart, so an existing file is not overwritten.
                if (pathTaken(file)) continue;
                if (!platform::image::SaveImageFile(file, extracted->image, platform::image::ImageType::Png)) continue;
                // The PNG goes through the same path as a file the user picked, which gives it its
                // own entry and thumbnail.
                AddPageImageFile(file, -1);
            }
            loadedImage_ = first;
            showImage();
        }
    }
    SelectLastThumbnail();
    if (!m_bNoImageViewUpdate) UpdateAllViews(kHintImageChanged);
    return true;
}

// Takes in a picture that has no file yet. The list stores paths and LoadPageImage reads from
// disk, so the scan must be saved before it can have an entry; if saving fails, the picture
// already shown is cleared again and nothing is added.
void CDravelDoc::AddScannedPageImage(const QImage& image) {
    WaitCursor wait;
    loadedImage_ = image.copy();
    if (loadedImage_.isNull()) {
        showText(kImageUnreadableText);
        clearImageView();
        return;
    }
    loadedImage_ = flattened(loadedImage_);
    showImage();
    // Documents/Partivona, else the data folder; no change of the current directory.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    std::string dir;
    // The documents folder is preferred; the data folder serves when the system reports none. If
    // neither is known, dir stays empty and the save below is refused.
    if (!folder.isEmpty()) dir = (fs::path(folder.toStdString()) / "Partivona").string();
    else if (const CDravelApp* app = appContext().app) dir = app->environment().dataFolder;
    std::error_code error;
    // The error is not examined here: if the folder could not be made, saving into it fails below
    // and reports to the user.
    if (!dir.empty()) fs::create_directories(dir, error);
    const std::string stem =
        (fs::path(dir) / QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString()).string();
    std::string file = stem + ".png";
    // Names are exact to the second, so a second scan within the same second gets "-2" before the
    // extension.
    for (int n = 2; pathTaken(file) && n < kNameAttempts; ++n) file = stem + "-" + std::to_string(n) + ".png";
    // The order matters: the image is written only after the folder is known and the name is free.
    if (dir.empty() || pathTaken(file) || !platform::image::SaveImageFile(file, fromQImage(loadedImage_), platform::image::ImageType::Png)) {
        showText(kFileCannotOpenText);
        clearImageView();
        return;
    }
    appendImageEntry(file);
    SelectLastThumbnail();
    if (!m_bNoImageViewUpdate) UpdateAllViews(kHintImageChanged);
}

// Removes the current image and selects the one that moves into its place, or the new last one.
// SelectPageImage also calls this for an entry that failed to load, so it has no playback check of
// its own.
void CDravelDoc::RemovePageImage() {
    if (images_.empty()) {
        currentImage_ = -1;
        return;
    }
    // Thumbnails and entries share their indexes, so both are removed at the same position, before
    // currentImage_ changes.
    if (thumbnails_ && currentImage_ >= 0) thumbnails_->RemoveThumbnail(currentImage_);
    if (currentImage_ >= 0 && currentImage_ < imageCount()) {
        images_.erase(images_.begin() + currentImage_);
        clearImageView();
    }
    // Removing index 2 of three leaves two, so next is 1; removing index 0 leaves next at 0, now
    // the former second image.
    const int next = currentImage_ >= imageCount() ? imageCount() - 1 : currentImage_;
    if (images_.empty()) {
        currentImage_ = -1;
    } else {
        // Next is a list index. Without the flag a linked document would look it up as a page
        // number.
        indexAsGiven_ = true;
        currentImage_ = -1;  // the selection loads it again
        // If no image was current, next is -1 and the first image is chosen.
        SelectPageImage(std::max(next, 0));
        // The selection may itself have dropped unreadable entries, so the thumbnail follows
        // currentImage_ rather than next.
        if (thumbnails_ && currentImage_ >= 0) thumbnails_->SelectThumbnail(currentImage_);
    }
    UpdateAllViews(kHintImageChanged);
}

// Swaps the current image with its neighbour; step is -1 or 1. A move past either end, or without
// a current image, does nothing.
void CDravelDoc::moveCurrentImage(int step) {
    if (CKvCtrlTool::m_fPlaying) return;
    const int c = currentImage_;
    const int d = c + step;
    if (c < 0 || d < 0 || d >= imageCount()) return;
    // Every entry travels with its image, linked or not.
    std::swap(images_[static_cast<std::size_t>(c)], images_[static_cast<std::size_t>(d)]);
    if (thumbnails_) {
        // The thumbnails must be swapped as well, since later commands use one index for both
        // lists.
        thumbnails_->SwapThumbnails(c, d);
        thumbnails_->SelectThumbnail(d);
    }
    // Stays set for the next SelectPageImage call, which then takes its argument as a list index.
    // After a swap a linked entry's page no longer equals its position.
    indexAsGiven_ = true;
    // loadedImage_ still holds the picture that was moved, so no reload is needed.
    currentImage_ = d;
}

void CDravelDoc::OnMovePageImageUp() { moveCurrentImage(-1); }
void CDravelDoc::OnMovePageImageDown() { moveCurrentImage(1); }

void CDravelDoc::OnRotatePageImage() {
    if (CKvCtrlTool::m_fPlaying) return;
    if (images_.empty()) {
        currentImage_ = -1;
        return;
    }
    WaitCursor wait;
    // The first selected thumbnail decides; without a thumbnail list the current image is turned.
    const int i = thumbnails_ ? thumbnails_->FirstSelected() : currentImage_;
    if (i < 0 || i >= imageCount()) return;
    // The selected image by its index, linked or not.
    indexAsGiven_ = true;
    SelectPageImage(i);
    // The selection can end on another index, for instance when an unreadable entry was removed;
    // then no rotation mark is changed.
    if (currentImage_ != i) return;
    PageImageEntry& entry = images_[static_cast<std::size_t>(i)];
    // There are two states, upright and half turned, so a second use of the command undoes the
    // first.
    entry.rotated = entry.rotated ? 0 : 1;
    // Loading again applies the new mark from the file's own pixels, so LoadPageImage stays the
    // one place where the turn is done.
    loadedImage_ = LoadPageImage(currentImage_);
    if (loadedImage_.isNull()) {
        RemovePageImage();
        return;
    }
    if (thumbnails_) thumbnails_->RedrawThumbnail(currentImage_, loadedImage_);
    if (imageView_) imageView_->SetImage(&loadedImage_);
    UpdateAllViews(kHintImageChanged);
}

void CDravelDoc::SelectLastThumbnail() {
    if (thumbnails_ && thumbnails_->Count() > 0) thumbnails_->SelectThumbnail(thumbnails_->Count() - 1);
}

void CDravelDoc::UpdateAllViews(int hint) {
    // Score views are told first, then the image view; the hint says which part of the document's
    // state changed.
    for (CDravelView* view : views_) view->OnUpdate(hint);
    if (imageView_) imageView_->OnUpdate(hint);
}

// ---- the view links --------------------------------------------------------------------------------------

void CDravelDoc::SyncImageToScore(int row) {
    // Finds the height in the page image that matches a row of the score view and leaves it in
    // m_nImageTargetY for the views to read. The route is view row, page position, nearest
    // measure, image point, then display row. SyncScoreToImage goes the other way.
    CKvDoc& doc = *engine_;
    if (!m_bImagesLinked || !doc.m_pCurPage) return;
    const int pageIndex = doc.m_nCurPage;
    if (SelectPageImage(pageIndex) < 0) return;
    if (thumbnails_) thumbnails_->SelectThumbnail(currentImage_);
    // The row itself is the fallback when the page has no builder or no blocks; a negative row is
    // passed on unchanged.
    int target = row;
    const CDravelView* view = GetScoreView();
    if (row >= 0 && view && !loadedImage_.isNull() && loadedImage_.width() > 0) {
        const int zoom = std::max(1, view->zoom());
        const CPoint corner = pageCorner(doc);
        // Takes the zoom out before the page offset: at zoom 200, row 300 becomes 150, from which
        // corner.y is subtracted. The 64-bit product cannot overflow.
        const int y = static_cast<int>(std::int64_t{row} * 100 / zoom) - corner.y;
        const int displayWidth = static_cast<int>(std::int64_t{view->pageWidth()} * zoom / 100);
        // Builders are stored in page order. A score page beyond them has no recognition data and
        // gets a null pointer.
        CLoadSem* builder = pageIndex >= 0 && pageIndex < static_cast<int>(builders_.size())
                                ? builders_[static_cast<std::size_t>(pageIndex)].get()
                                : nullptr;
        CKvPage* page = doc.m_pCurPage;
        if (builder && page && page->GetBlockNum() > 0) {
            // The block whose top or bottom is nearest, then its nearest measure.
            int best = 0;
            long bestDistance = LONG_MAX;
            for (short b = 0; b < page->GetBlockNum(); ++b) {
                const CRect& rect = page->GetBlock(b)->m_rcBlock;
                // Distance is to the closer edge: for y = 210 a block from 100 to 200 is 10 away
                // and one from 260 to 360 is 50 away, so the first wins. On a tie the earlier
                // block stays.
                const long distance = std::min(std::labs(long{rect.top} - y), std::labs(long{rect.bottom} - y));
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = b;
                }
            }
            CKvBlock* block = page->GetBlock(static_cast<short>(best));
            POINT rel{0, 0};
            int staffRow = 0;
            short column = 0;
            // One unit inside the block's left edge, because only the row is known; the lookup
            // then fills in staff, measure column and the offset within it.
            const POINT at{block->m_rcBlock.left + 1, y};
            block->GetNearMeasFromPoint(at, &rel, &staffRow, &column);
            const POINT image = builder->ScoreToImagePoint(best, staffRow, column, rel.x, rel.y);
            const std::int64_t scale = currentImage_ >= 0 ? images_[static_cast<std::size_t>(currentImage_)].scale : 100;
            // The builder's image point is measured in the image scaled by the entry's percentage.
            // A 2000 wide image at scale 50 counts as 1000; shown 800 wide, an image y of 500
            // becomes 800 * 500 / 1000 = 400.
            const std::int64_t scaledWidth = std::int64_t{loadedImage_.width()} * std::max<std::int64_t>(scale, 1) / 100;
            if (scaledWidth > 0) target = static_cast<int>(std::int64_t{displayWidth} * image.y / scaledWidth);
        }
    }
    m_nImageTargetY = target;
    UpdateAllViews(kHintImageTarget);
}

void CDravelDoc::SyncScoreToImage(int row) {
    // Turns the score to the page of the current image and works out where in it the given image
    // row lies. The result goes to m_nScoreTargetX and m_nScoreTargetY, where negative values
    // stand for cases without a position.
    CKvDoc& doc = *engine_;
    if (!m_bImagesLinked || !doc.m_pCurPage || currentImage_ < 0 || currentImage_ >= imageCount()) return;
    const PageImageEntry entry = images_[static_cast<std::size_t>(currentImage_)];
    // A negative page marks an image that belongs to no score page.
    if (entry.page < 0) return;
    // The page is turned before the row is examined, so a call without a row still brings up the
    // right page.
    engineOps().JumpToPage(doc, entry.page);
    const CDravelView* view = GetScoreView();
    if (row < 0 || !view || !imageView_) {
        // The pair -1, -2 means no row or no view to measure with; -1, -1 below means a row above
        // the image's top margin. Views reading the target can tell them apart by y.
        m_nScoreTargetX = -1;
        m_nScoreTargetY = -2;
    } else {
        const int zoom = std::max(1, view->zoom());
        const std::int64_t d = std::int64_t{row - imageView_->marginY()} * 100 / zoom;
        if (d < 0) {
            m_nScoreTargetX = -1;
            m_nScoreTargetY = -1;
        } else {
            const std::int64_t pageWidth = view->pageWidth();
            CLoadSem* builder = entry.page < static_cast<int>(builders_.size()) ? builders_[static_cast<std::size_t>(entry.page)].get() : nullptr;
            std::int64_t y = d;  // without the page's builder: one to one
            std::int64_t x = 0;
            if (builder && pageWidth > 0 && !loadedImage_.isNull()) {
                // The reverse of the scaling in SyncImageToScore: d = 400, scale 50, image width
                // 2000 and page width 1000 give 400 * 50 * 2000 / 100000 = 400.
                const std::int64_t imageY = d * entry.scale * loadedImage_.width() / (pageWidth * 100);
                // Page layout units, measured as the view measures the page.
                const POINT score = builder->ImageToScorePoint(0, static_cast<std::int32_t>(imageY));
                x = score.x;
                y = score.y;
                // The builder lays systems out apart from where the image has them: the offset from the
                // nearest system's first staff in the image goes from that staff in the score.
                CKvPage* page = doc.GetPage(static_cast<short>(entry.page));
                const std::int32_t ss = builder->m_nStaffSize;
                std::int64_t nearest = -1;
                for (short b = 0; page && ss > 0 && b < page->GetBlockNum(); ++b) {
                    CKvBlock* block = page->GetBlock(b);
                    if (!block || block->GetStaffNum() == 0) continue;
                    // The point four staff sizes up from row 0 in the builder's units; staffTop
                    // below takes the matching point in the score with 4 * lineSpace().
                    const POINT staffImage = builder->ScoreToImagePoint(b, 0, 0, 0, -4 * ss);
                    const std::int64_t distance = std::llabs(std::int64_t{staffImage.y} - imageY);
                    // A value of -1 means no staff has been seen yet. Later blocks replace the
                    // result only when strictly nearer, so y ends up based on the nearest one.
                    if (nearest >= 0 && distance >= nearest) continue;
                    nearest = distance;
                    const POINT staffScore = builder->ImageToScorePoint(0, staffImage.y);
                    const std::int64_t staffTop = std::int64_t{page->m_rcPage.top} + block->m_rcBlock.top + block->rowY(0) -
                                                  4 * std::int64_t{block->lineSpace()};
                    // If the row maps to 530, the staff's image point to 500 and the staff top in
                    // the score is 620, the target is 620 + 30 = 650.
                    y = staffTop + (score.y - staffScore.y);
                }
            }
            // Back to view pixels: y = 650 at zoom 200 with an origin of 10 gives 1310.
            m_nScoreTargetX = static_cast<int>(zoom * x / 100 + view->mapping().originX);
            m_nScoreTargetY = static_cast<int>(zoom * y / 100 + view->mapping().originY);
        }
    }
    UpdateAllViews(kHintScoreTarget);
}

// ---- the batch path --------------------------------------------------------------------------------------

void CDravelDoc::ResetForRecognition() {
    // Prepares an empty document for the first page of a batch. The engine document is replaced
    // here, so references to the old one are invalid afterwards, and builders made for it must
    // already be gone.
    clearImageView();
    saveResult_ = 0;
    blocks_.scoreReady = false;
    firstBatchPageDone_ = false;
    running_ = 0;
    selectionEdit_ = 1;
    m_nRecordFirstMeas = -1;
    m_nRecordLastMeas = -1;
    if (const CDravelApp* app = appContext().app) {
        m_nDisplayDpiX = app->displayDpiX;
        m_nDisplayDpiY = app->displayDpiY;
        m_nPrinterDpiX = app->printerDpiX;
        m_nPrinterDpiY = app->printerDpiY;
    }
    if (CDravelApp* app = appContext().app) app->newScoreFlag = 0;
    // Everything below works on the new document, which is why the reference is taken after this
    // call.
    CreateEngineDocument();
    CKvDoc& doc = *engine_;
    const PageFormat format = ReadPageFormat();
    CKvCtrlTool& options = doc.m_CtrlTool;
    // Must run before the paper, margins and distances are read from the options below.
    ApplyPageFormat(options, format, static_cast<std::uint16_t>(format.staffSize));
    CKvFileInfo& info = *doc.m_pFileInfo;
    const POINT paper{options.paperWidth_, options.paperHeight_};
    const RECT margins{options.margins_[0], options.margins_[1], options.margins_[2], options.margins_[3]};
    const POINT dpi{static_cast<LONG>(options.resolutionX_), static_cast<LONG>(options.resolutionY_)};
    // The page values go in reversed order, second before first, and both distances are doubled: a
    // stored 20 is passed as 40.
    info.SetLogicPageInfo(paper, margins, static_cast<short>(options.pageValues_[1]), static_cast<short>(options.pageValues_[0]),
                          static_cast<short>(2 * options.proportions_[CKvCtrlTool::kBlockDistance]),
                          static_cast<short>(2 * options.proportions_[CKvCtrlTool::kStaffDistance]), dpi);
    info.blocksPerPage_ = kFreshBlocksPerPage;
    // Resetting the blocks has to come before the signature is written, or it would wipe it.
    blocks_ = ScoreFileBlocks();
    static constexpr char kMagic[4] = {'K', 'V', 'C', '\0'};
    std::copy(std::begin(kMagic), std::end(kMagic), blocks_.summary.begin());
    options.SetHalvexMusicVersion(kProgramVersion);
    doc.m_nCurPage = static_cast<std::int16_t>(doc.m_nCurPage + 1);
    // Starting values for the first builder. Afterwards each builder's final sizes are carried to
    // the next page.
    m_nCarriedPaperWidth = options.paperWidth_;
    m_nCarriedPaperHeight = options.paperHeight_;
    m_nCarriedStaffSize = kScoreFontSize;
    const DocServices& services = docServices();
    if (services.makeSequencer) {
        // The sequencer is created once and kept, but attached again on each reset because the
        // document it plays is new.
        if (!sequencer_) sequencer_ = services.makeSequencer(*this);
        if (sequencer_) sequencer_->Attach(doc, services.playControl, services.midiOutputPort);
    }
}

// Adds one recognised page to the score. The first page of a batch starts a new document and
// settles the layout; later pages start from the sizes the previous page ended with. Both branches
// store their builder so the links between image and score can use it.
void CDravelDoc::AppendRecognizedPage(int leftovers) {
    FrontendState& state = frontendState();
    if (!firstBatchPageDone_) {
        // Builders hold a pointer to the engine document that the reset is about to replace, so
        // they go first.
        builders_.clear();
        ResetForRecognition();
        CKvDoc& doc = *engine_;
        auto builder = std::make_unique<CLoadSem>(&doc);
        builder->m_pEngine = &state.engine;
        // The page count before this page is added equals its zero-based number: with two pages
        // present, the new one is 2.
        builder->m_nPageNumber = doc.GetPageNum();
        builder->m_nScale = 100;
        builder->m_nEffectiveScale = 100;
        builder->m_nPaperWidth = m_nCarriedPaperWidth;
        // Staff size and height start at zero for the first page and are read back from the
        // builder once it has finished; only the paper width is given.
        builder->m_nStaffSize = 0;
        builder->m_nPaperHeight = 0;
        builder->m_bAddLeftover = leftovers;
        builder->CopyRecognitionOutput();
        builder->SetupPageLayout();
        builder->CreatePageBlocks();
        builder->ApplyStaffConnections();
        builder->CreateNotesAndBeams();
        builder->CreateBlockSymbols();
        builder->AddRolledChords();
        if (builder->m_bAddLeftover) builder->AddLeftoverBitmaps();
        builder->FreeKeyChangeList();
        engineOps().JumpToPage(doc, doc.GetPageNum() - 1);
        // The first page's count replaces the starting value of 10, even when it is lower.
        doc.m_pFileInfo->blocksPerPage_ = static_cast<std::uint16_t>(builder->m_nSystemCount);
        m_nCarriedStaffSize = builder->m_nStaffSize;
        m_nCarriedPaperWidth = builder->m_nPaperWidth;
        m_nCarriedPaperHeight = builder->m_nPaperHeight;
        builders_.push_back(std::move(builder));
        firstBatchPageDone_ = true;
    } else {
        CKvDoc& doc = *engine_;
        auto builder = std::make_unique<CLoadSem>(&doc);
        builder->m_pEngine = &state.engine;
        builder->m_nPageNumber = doc.GetPageNum();
        builder->m_nPaperHeight = m_nCarriedPaperHeight;
        builder->m_nPaperWidth = m_nCarriedPaperWidth;
        builder->m_nStaffSize = m_nCarriedStaffSize;
        builder->m_nScale = 100;
        builder->m_nEffectiveScale = 100;
        builder->m_bAddLeftover = leftovers;
        builder->ConvertRecognizedPage();
        std::uint16_t& perPage = doc.m_pFileInfo->blocksPerPage_;
        // Later pages can only raise the figure: counts of 4, 6 and 5 leave it at 6.
        perPage = static_cast<std::uint16_t>(std::max<std::int32_t>(perPage, builder->m_nSystemCount));
        m_nCarriedStaffSize = builder->m_nStaffSize;
        m_nCarriedPaperWidth = builder->m_nPaperWidth;
        m_nCarriedPaperHeight = builder->m_nPaperHeight;
        // Pushed in page order, because the sync methods use the page number as the index.
        builders_.push_back(std::move(builder));
    }
    blocks_.scoreReady = true;
    if (CDravelView* view = GetScoreView()) view->SetReady(true);
    // Ends the state in which SelectPageImage keeps entries that fail to load.
    state.RecognitionBusyFlag = 0;
    // The engine's flag too: the idle pass copies it into the framework's, and closing must still ask.
    engine_->m_bChanged = 1;
    SetModifiedFlag(true);
}

// Takes over the builders of a finished recognition and links image i to page i. The vector must
// be in page order, as the sync methods index it by page.
void CDravelDoc::TakeRecognizedPages(std::vector<std::unique_ptr<CLoadSem>> pages, const std::vector<std::int32_t>& scales) {
    builders_ = std::move(pages);
    // Each image shows the page of its index; scales past the values stay 100.
    for (std::size_t i = 0; i < images_.size(); ++i) {
        PageImageEntry& entry = images_[i];
        entry.page = static_cast<std::int32_t>(i);
        entry.scale = i < scales.size() ? scales[i] : 100;
        entry.rotated = 0;
        entry.rotatedAtRecognition = 0;
    }
    m_bImagesLinked = true;
    m_nImageTargetY = 0;
    m_nScoreTargetX = 0;
    m_nScoreTargetY = 0;
    // A leftover flag would make the 0 below a list index instead of a page number.
    indexAsGiven_ = false;
    // Forces a real load; with image 0 already current, SelectPageImage would otherwise take its
    // shortcut and keep the old picture.
    currentImage_ = -1;
    SelectPageImage(0);
}

// ---- saving before a re-recognition, reload --------------------------------------------------------------

bool CDravelDoc::QuerySaveBeforeRecognition() {
    // Ends an edit in progress first, so the save below works on the finished document. True lets
    // the recognition go on, after a successful save or a refusal to save; false stops it, after a
    // cancel or a failed save.
    if (ScoreEditController* edit = editController()) edit->EndInPlaceEdit();
    const std::string name = FileNameFromPath(curPath_.empty() ? path_ : curPath_);
    const std::string shown = name.empty() ? title_ : name;
    const int answer = platform::ui::showMessageText(kAskSavePrefix + shown + "?",
                                                     platform::ui::MB_YESNOCANCEL | platform::ui::MB_ICONEXCLAMATION);
    if (answer == platform::ui::IDCANCEL) return false;
    if (answer != platform::ui::IDYES) return true;
    // The path last saved to takes precedence over the path opened. Without either, the user is
    // asked for a name.
    if (!name.empty()) return WriteNativeFileTo(curPath_.empty() ? path_ : curPath_);
    return SaveScoreAs(ProposedSaveName());
}

bool CDravelDoc::WriteNativeFileTo(const std::string& path) {
    std::error_code error;
    if (fs::exists(path, error)) {
        const fs::perms perms = fs::status(path, error).permissions();
        // Looks at the owner's write bit before anything is written, so a read-only file gets its
        // own message and stays as it is.
        if ((perms & fs::perms::owner_write) == fs::perms::none) {
            showText(kFileNoAccessText);
            return false;
        }
    }
    platform::ByteWriter out;
    // The score is built in memory first and the file replaced only if that worked, so a failed
    // save leaves the previous file in place.
    if (WriteScoreFile(DocType::Zmf, blocks_, *engine_, out) != 1 || !platform::writeFileAtomically(path, out.buffer())) {
        showText(kFileCannotOpenText);
        return false;
    }
    // Reached only after a successful write, so a failed save keeps the changed mark and the
    // backup state. Later saves go to this path.
    engine_->ResetBackup();
    engine_->m_bChanged = 0;
    curPath_ = path;
    return true;
}

void CDravelDoc::OnReloadFile() {
    if (path_.empty() || CKvCtrlTool::m_fPlaying) return;
    // The new engine document replaces the score only once it has been read.
    std::unique_ptr<CKvDoc> oldEngine = std::move(engine_);
    // Set aside together with the engine: builders point into their document, so after a failed
    // read the old set has to come back as a whole.
    std::unique_ptr<CKvCtrlTool> oldOptions = std::move(optionsCopy_);
    const ScoreFileBlocks oldBlocks = blocks_;
    std::vector<std::unique_ptr<CLoadSem>> oldBuilders = std::move(builders_);
    CreateEngineDocument();
    // A Zmf file is read with the Kvc type; other types are read as they are.
    const int type = FileTypeOf(path_) == DocType::Zmf ? DocType::Kvc : FileTypeOf(path_);
    if (ReadScoreFromPath(path_, type) != 1) {
        engine_ = std::move(oldEngine);
        optionsCopy_ = std::move(oldOptions);
        blocks_ = oldBlocks;
        builders_ = std::move(oldBuilders);
        platform::ui::showMessage(kMsgReloadFailed, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The sequencer moves to the new document before the old one is destroyed, so it is not left
    // attached to freed memory.
    if (sequencer_) sequencer_->Attach(*engine_, docServices().playControl, docServices().midiOutputPort);
    oldEngine.reset();
    UpdateScoreView(true);
}

// ---- the work folder -------------------------------------------------------------------------------------

bool CDravelDoc::CreateWorkFolder() {
    const QString temp = QDir::tempPath();
    if (temp.isEmpty()) return false;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        // Eight hexadecimal digits give about 4.3 billion names, so a clash is rare and simply
        // leads to another try.
        const std::string name = (fs::path(temp.toStdString()) / ("Partivona-" + RandomHexString(8))).string();
        if (pathTaken(name)) continue;
        std::error_code error;
        // create_directory returns false without an error when the folder already exists. That
        // counts as failure too, so a folder made by someone else in the meantime is not shared.
        if (!fs::create_directory(name, error) || error) return false;
        workFolder_ = name;
        return true;
    }
    return false;
}

// Extracted frames live here and are read again from disk by LoadPageImage, so this may run only
// when no entry needs them any more.
void CDravelDoc::DeleteWorkFolder() {
    if (workFolder_.empty()) return;
    std::error_code error;
    // Only files directly in the folder are deleted. If something else remains, removing the
    // folder fails quietly, but the stored name is cleared and a later multi-frame file gets a new
    // folder.
    for (const fs::directory_entry& entry : fs::directory_iterator(workFolder_, error))
        if (entry.is_regular_file(error)) fs::remove(entry.path(), error);
    fs::remove(workFolder_, error);
    workFolder_.clear();
}

// ---- commands --------------------------------------------------------------------------------------------

void CDravelDoc::registerImageCommands() {
    // Captures nothing and reads a static flag, so the handlers can hold copies of it after this
    // method returns.
    const auto playing = [] { return CKvCtrlTool::m_fPlaying != 0; };
    onCommand(ID_RELOAD_FILE, [this](CommandId) { OnReloadFile(); });
    // Reloading is offered only when there are changes to throw away; OnReloadFile checks the path
    // and playback again itself.
    onUpdate(ID_RELOAD_FILE, [this, playing](CCmdUI& ui) { ui.Enable(!playing() && !path_.empty() && engine_->m_bChanged != 0); });
    onCommand(ID_SHOW_MIDI_EVENTS, [this](CommandId) {
        // A static switch, so it applies to every open document, though just this document's view
        // is refreshed here.
        CKvCtrlTool::m_bShowMidiEvent = CKvCtrlTool::m_bShowMidiEvent ? 0 : 1;
        UpdateScoreView(true);
    });
    onUpdate(ID_SHOW_MIDI_EVENTS, [playing](CCmdUI& ui) {
        ui.Enable(!playing());
        ui.SetCheck(CKvCtrlTool::m_bShowMidiEvent ? 1 : 0);
    });
    // An empty handler; the update handler beside it still decides whether the command appears
    // enabled.
    onCommand(ID_DOC_NO_ACTION_1, [](CommandId) {});
    onUpdate(ID_DOC_NO_ACTION_1, [this, playing](CCmdUI& ui) {
        // The list is tested first so that mainSystem() is not asked for a system in an empty
        // document.
        const CKvSystem* system = engine_->m_arrSystem.empty() ? nullptr : engine_->mainSystem();
        ui.Enable(!playing() && system && system->GetStaffNum() > 0);
    });
    onCommand(ID_DOC_NO_ACTION_2, [](CommandId) {});
    onUpdate(ID_DOC_NO_ACTION_2, [playing](CCmdUI& ui) { ui.Enable(!playing()); });
    onCommand(ID_REMOVE_PAGE_IMAGE, [this](CommandId) {
        // Playback is checked here because RemovePageImage does not; the move and rotate commands
        // check it in their own methods.
        if (!CKvCtrlTool::m_fPlaying) RemovePageImage();
    });
    onCommand(ID_MOVE_PAGE_IMAGE_UP, [this](CommandId) { OnMovePageImageUp(); });
    onCommand(ID_MOVE_PAGE_IMAGE_DOWN, [this](CommandId) { OnMovePageImageDown(); });
    onCommand(ID_ROTATE_PAGE_IMAGE, [this](CommandId) { OnRotatePageImage(); });
    // The zoom steps of the score view.
    for (const CommandId id : {ID_ZOOM_IN, ID_ZOOM_OUT, ID_ZOOM_TOGGLE})
        onCommand(id, [this](CommandId command) {
            if (CDravelView* view = GetScoreView()) view->OnZoomStep(command);
        });
}

}  // namespace partivona
