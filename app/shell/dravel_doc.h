// CDravelDoc: the program's document. Each open score is one CDravelDoc that owns one engine document
// (CKvDoc) for its whole life and the native file's outer blocks; its views draw with the engine
// document's renderer.
//
// Implementation by concern: dravel_doc.cpp (life, new score, views, playback entry points),
// dravel_doc_files.cpp (file types, reading, saving, Save and Save As, the close prompt),
// dravel_doc_edit.cpp (the edit commands and the repaint), doc_clipboard.cpp (the clipboard).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QImage>

#include "app/shell/command_target.h"
#include "app/shell/guess_item.h"
#include "app/shell/score_file.h"
#include "engine/model/note_time.h"
#include "platform/core/ascii.h"

class CKvCtrlTool;
class CKvDoc;
class CLoadSem;
class CKvMsg;
class CScoreView;

namespace platform {
class ByteReader;
class ByteWriter;
}  // namespace platform

namespace partivona {

class CDravelView;
class CImageView;
class ScoreEditController;
class ScoreSequencer;

// File types by the ending of a path.
namespace DocType {
inline constexpr int Midi = 1;      // ".mid", ".midi", ".rmi"
inline constexpr int Template = 2;  // ".tpl"
inline constexpr int Kvc = 3;       // ".kvc" and every other ending
inline constexpr int Encore = 4;    // ".enc"
inline constexpr int Wdm = 5;       // ".wdm"
inline constexpr int Zmf = 6;       // ".zmf"
}  // namespace DocType

// Messages of the document's file routes.
inline constexpr std::uint32_t kMsgSaveReadOnly = 62029;    // Save As onto a read-only file
inline constexpr std::uint32_t kMsgSaveCannotCreate = 62030;  // cannot be written; saving over a vanished file
inline constexpr std::uint32_t kMsgSaveOverReadOnly = 62031;  // Save onto a read-only file
inline constexpr std::uint32_t kMsgPathOpenElsewhere = 61218;  // Save As onto another open document's path
inline constexpr std::uint32_t kMsgNotAvailable = 63500;      // a file type or command whose part is not built yet
inline constexpr std::uint32_t kMsgWdmRefused = 63501;        // ".wdm" files are neither read nor written
inline constexpr std::uint32_t kMsgAskToSave = 61442;         // "%s": the close prompt
inline constexpr std::uint32_t kSaveFilterId = 50118;
// Shown when reading or writing the file itself fails.
inline constexpr const char* kFileErrorText = "The score file cannot be read or written.";
// The title of a new document when the strings give none.
inline constexpr const char* kDefaultUntitled = "Score";
using quorbel::kVoiceCount;  // the voices of a staff

// Whether text ends with tail, letters compared without case.
inline bool EndsWithNoCase(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() && platform::equalNoCase(std::string_view(text).substr(text.size() - tail.size()), tail);
}


// The page format of new scores (profile section "Page Format"), tenths of a millimetre.
struct PageFormat {
    std::int32_t sizeX = 2100;
    std::int32_t sizeY = 2970;
    std::int32_t marginLeft = 220;
    std::int32_t marginTop = 200;
    std::int32_t marginRight = 220;
    std::int32_t marginBottom = 250;
    std::int32_t topIndent = 200;
    std::int32_t staffSize = 6;
};

// One page image of a document: the file (a path ending in "(k)" names frame k of a multi-frame file), the
// score page it shows (-1: none), the percentage it was resampled by for recognition, whether it is shown
// turned by 180 degrees, and that flag when it was last recognised.
struct PageImageEntry {
    std::string path;
    std::int32_t page = -1;
    std::int32_t scale = 100;
    std::int32_t rotated = 0;
    std::int32_t rotatedAtRecognition = 0;

    bool operator==(const PageImageEntry&) const = default;
};

// The thumbnail list of the page images in the child frame; the document keeps it in step with its list.
class PageThumbnails {
public:
    virtual ~PageThumbnails() = default;
    virtual void AddThumbnail(const std::string& path, const QImage& image) = 0;
    virtual void RemoveThumbnail(int index) = 0;
    virtual void SwapThumbnails(int a, int b) = 0;
    // Selects one item (the others deselected) and scrolls it into view.
    virtual void SelectThumbnail(int index) = 0;
    virtual int FirstSelected() const = 0;  // -1 when none is selected
    virtual int Count() const = 0;
    virtual void RedrawThumbnail(int index, const QImage& image) = 0;
};

// Update hints of the document's views: the current page image changed, the page image view scrolls to
// its target, the score view scrolls to its target.
inline constexpr int kHintImageChanged = 1280;
inline constexpr int kHintImageTarget = 1282;
inline constexpr int kHintScoreTarget = 1283;
// Commands of the page images and the document.
inline constexpr std::uint32_t ID_RELOAD_FILE = 30815;
inline constexpr std::uint32_t ID_SHOW_MIDI_EVENTS = 50025;
inline constexpr std::uint32_t ID_DOC_NO_ACTION_1 = 26312;
inline constexpr std::uint32_t ID_DOC_NO_ACTION_2 = 25032;
inline constexpr std::uint32_t ID_REMOVE_PAGE_IMAGE = 60021;
inline constexpr std::uint32_t ID_MOVE_PAGE_IMAGE_UP = 60022;
inline constexpr std::uint32_t ID_MOVE_PAGE_IMAGE_DOWN = 60023;
inline constexpr std::uint32_t ID_ROTATE_PAGE_IMAGE = 62362;
inline constexpr std::uint32_t kMsgReloadFailed = 61921;
inline constexpr const char* kImageUnreadableText = "The image file cannot be read!";
inline constexpr const char* kAskSavePrefix = "Save the changes to ";
inline constexpr const char* kFileNoAccessText = "The file cannot be accessed.";
inline constexpr const char* kFileCannotOpenText = "The file cannot be opened.";


// The page format of new scores from the settings.
PageFormat ReadPageFormat();
// Paper, margins and first indent of the format into a document's options, with the given staff size.
void ApplyPageFormat(CKvCtrlTool& options, const PageFormat& format, std::uint16_t staffSize);
// n hexadecimal digits (0-9, A-F) of a generator seeded once.
std::string RandomHexString(int n);
// The text after the last '/' of a path.
std::string FileNameFromPath(const std::string& path);

// The MIDI channel of staff i of count staves: the first count % 16 channels take ceil(count / 16)
// consecutive staves each, the others floor(count / 16).
std::uint8_t SpreadChannel(int count, int i);

class CDravelDoc : public CCmdTarget {
public:
    // Creates the engine document and the sequencer, takes the application's resolutions and signals
    // "ChangingPage".
    CDravelDoc();
    // Stops a running sequencer, then frees the engine document.
    ~CDravelDoc() override;

    // Framework hooks. FALSE on failure (the reader has shown its message); the document is then
    // discarded.
    virtual bool OnNewDocument();
    virtual bool OnOpenDocument(const std::string& path);
    virtual bool OnSaveDocument(const std::string& path);

    // Reads a file of the type from its bytes (native types, MIDI import, Encore import); 1 or 0.
    int ReadScoreFile(platform::ByteReader& file, const std::string& path, int type);
    // Reads the file at path by type; 1 on success (the rhythm symbols are then shown), 0 when it cannot
    // be opened or read.
    int ReadScoreFromPath(const std::string& path, int type);
    // Writes the document to path by type; 1 or 0. Native types replace the file only once the whole
    // new file is written.
    int SaveScoreByType(const std::string& path, int type);
    // The Save As dialog with the proposed name; true when a file was written.
    bool SaveScoreAs(const std::string& proposedName);
    // Moves the first block of every page right so that staff names and brace fit.
    void IndentForStaffNames();

    // Save (57603) and Save As (57604); the result also goes to the save result.
    void OnFileSave();
    void OnFileSaveAs();
    // Runs Save and returns its result (asked before the document closes).
    bool DoFileSave();
    // The close prompt: true when the document may close (nothing to save, saved, or changes dropped).
    bool SaveModified();
    // The name Save As proposes: the path without its extension (cut at the last "." of the file name),
    // or the title without a path.
    std::string ProposedSaveName() const;

    const std::string& GetPathName() const { return path_; }
    // Takes the path and its file name as title, and adds the path to the recent-file list.
    void SetPathName(const std::string& path, bool addToRecent = true);
    void ClearPathName() { path_.clear(); }
    const std::string& GetTitle() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }
    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified = true) { modified_ = modified; }

    CKvDoc& engine() { return *engine_; }
    const CKvDoc& engine() const { return *engine_; }
    ScoreFileBlocks& fileBlocks() { return blocks_; }
    // The renderer of this document's views: the engine document's own.
    CScoreView& renderer();

    // Views showing this document (not owned); they register themselves. The first is the score view.
    void AddView(CDravelView* view);
    void RemoveView(CDravelView* view);
    const std::vector<CDravelView*>& views() const { return views_; }
    CDravelView* GetScoreView() const { return views_.empty() ? nullptr : views_.front(); }
    // The score view's editing controller; null when it has none.
    ScoreEditController* editController() const;
    // Repaints every view.
    void UpdateAllViews();
    // Places the pages' screen rectangles in one column, or side by side one page width + 50 apart; only
    // left and right change.
    void ArrangePages(bool sideBySide);
    // The repaint after an edit: the whole view, or the selection's rectangles (the last redraw rectangle
    // without a selection). Nothing without a view.
    void UpdateScoreView(bool all);

    // The file type of a path by its last four characters (any case).
    static int FileTypeOf(const std::string& path);

    // Whether an editor of the part list holds the keyboard (the score view's keys then reach it as typed).
    // There is no part list yet: never.
    bool PartListEditorOpen() const { return false; }

    // Page images (dravel_doc_images.cpp) ---------------------------------------------------------------
    // Makes an image current: by score page when linked, else by index (and once by index after
    // SetIndexAsGiven); its index, or -1.
    int SelectPageImage(int n);
    // The image of entry index, loaded and turned as shown; null when it cannot be read.
    QImage LoadPageImage(int index);
    // frame 0: the file; -1: the file and every further frame; k > 0: frame k only (extracted).
    bool AddPageImageFile(const std::string& path, int frame);
    // A scanned page, written as PNG to the scan folder and added.
    void AddScannedPageImage(const QImage& image);
    void RemovePageImage();
    void OnMovePageImageUp();
    void OnMovePageImageDown();
    void OnRotatePageImage();
    void SelectLastThumbnail();
    // The two view links: the score view scrolled to row (its position less the page origin; -1
    // proportional, -2 horizontal), and the image view scrolled to row (its position; -1 horizontal).
    void SyncImageToScore(int row);
    void SyncScoreToImage(int row);
    // Adds the page the recognition engine holds (the batch path; on the user-interface thread while
    // "ChangingPage" is reset). The first page replaces the score.
    void AppendRecognizedPage(int leftovers);
    // A fresh engine document with the settings' page format, for a recognition that replaces the score.
    void ResetForRecognition();
    // Asked before a re-recognition replaces the score: false when cancelled or the save failed.
    bool QuerySaveBeforeRecognition();
    bool WriteNativeFileTo(const std::string& path);
    void OnReloadFile();
    bool CreateWorkFolder();
    void DeleteWorkFolder();
    // The wizard's hand-over: the builders (owned from now on), each for the page of its index, and the
    // recognition scales of the first images.
    void TakeRecognizedPages(std::vector<std::unique_ptr<CLoadSem>> pages, const std::vector<std::int32_t>& scales);
    // Sends an update hint to the views.
    void UpdateAllViews(int hint);

    const std::vector<PageImageEntry>& pageImages() const { return images_; }
    std::vector<PageImageEntry>& pageImages() { return images_; }
    int imageCount() const { return static_cast<int>(images_.size()); }
    int currentImage() const { return currentImage_; }
    const QImage& loadedImage() const { return loadedImage_; }
    const std::vector<std::unique_ptr<CLoadSem>>& builders() const { return builders_; }
    const std::string& workFolder() const { return workFolder_; }
    void SetImageView(CImageView* view) { imageView_ = view; }
    CImageView* imageView() const { return imageView_; }
    void SetThumbnails(PageThumbnails* thumbnails) { thumbnails_ = thumbnails; }
    // The page image of score page n made current, and its thumbnail selected; the image index or -1.
    int SelectPageImageWithThumbnail(int n) {
        const int index = SelectPageImage(n);
        if (index >= 0 && thumbnails_) thumbnails_->SelectThumbnail(index);
        return index;
    }
    void SetIndexAsGiven() { indexAsGiven_ = true; }
    // The current image by index, nothing loaded (RemovePageImage then removes that one).
    void SetCurrentImage(int index) { currentImage_ = index; }
    bool scoreReady() const { return blocks_.scoreReady; }
    bool firstBatchPageDone() const { return firstBatchPageDone_; }
    void ClearFirstBatchPageDone() { firstBatchPageDone_ = false; }

    // The next file read keeps its blocks and staves where the file has them: the view's first drawing pass
    // does not space them again at the options' block and staff distances.
    void keepPageLayout() { keepPageLayout_ = true; }

    bool m_bImagesLinked = true;
    bool m_bNoImageViewUpdate = false;  // adding images does not show them
    int m_nImageTargetY = 0;            // hint 1282
    int m_nScoreTargetX = 0;            // hint 1283; y -2 leave, -1 proportional
    int m_nScoreTargetY = 0;
    std::int32_t m_nCarriedStaffSize = 6;
    std::int32_t m_nCarriedPaperWidth = 2100;
    std::int32_t m_nCarriedPaperHeight = 2970;
    // Set while an image that failed to load is removed (the thumbnail list ignores its changes).
    static inline bool removingAfterLoadFailure = false;

    // Playback entry points of the main frame's commands.
    void PlayScore(int mode);
    void PlayWithTick(const std::array<std::int16_t, 5>& ticks);
    void StopPlayback();
    bool sequencerRunning() const { return running_ != 0; }
    // Clears the playing flag without stopping the sequencer (the control was stopped by the caller).
    void ClearRunning() { running_ = 0; }
    ScoreSequencer* sequencer() const { return sequencer_.get(); }

    // Deletes every recorded event of the transcription and empties the tie list (its symbols stay).
    void ClearTranscriptionLists();
    std::vector<tagGuessItem>& guessItems() { return guessItems_; }
    // The recorded range (measure numbers; -1 before recording reaches a measure).
    std::int32_t m_nRecordFirstMeas = -1;
    std::int32_t m_nRecordLastMeas = -1;
    std::vector<CKvMsg*>& tieList() { return tieList_; }

    // Clipboard of the score selection ("Partivona Data1"): 1 on success, 0 when nothing was copied or
    // pasted (the score is then unchanged).
    int CopyToClipboard();
    int PasteFromClipboard();
    static bool ClipboardHasScoreData();

    int saveResult() const { return saveResult_; }
    int playMode() const { return playMode_; }
    int selectionEditFlag() const { return selectionEdit_; }
    int fileType() const { return fileType_; }

    // Set when the document was opened from a command line naming a ".kvc" or ".mid" file.
    int m_bCommandLine = 0;
    // Copies of the application's display and printer resolutions (dots per inch).
    int m_nDisplayDpiX = 96;
    int m_nDisplayDpiY = 96;
    int m_nPrinterDpiX = 360;
    int m_nPrinterDpiY = 360;

private:
    void CreateEngineDocument();
    void FreeEngineDocument();
    bool newPlainScore();
    void adjustMeasureWidths();
    // Lays every block out once, as drawing expects after a score is made or read.
    void layOutBlocks();
    void refreshPartPanel();
    void sendScoreLoaded();
    void startSequencer(int play, int click);

    // File routes (dravel_doc_files.cpp).
    bool Serialize(bool storing, platform::ByteReader* in, platform::ByteWriter* out);
    int readMidiFile(const std::string& path);
    int readEncoreFile(platform::ByteReader& file);
    int CreateDefaultScore();
    int exportMidi(const std::string& path);
    bool frameworkSave(const std::string& path);
    void makeBackup(const std::string& path);

    // Edit commands (dravel_doc_edit.cpp).
    void registerEditCommands();
    // Page image commands (dravel_doc_images.cpp).
    void registerImageCommands();
    void showImage();
    void clearImageView();
    void appendImageEntry(const std::string& path);
    void moveCurrentImage(int step);

    std::unique_ptr<CKvDoc> engine_;
    std::unique_ptr<CKvCtrlTool> optionsCopy_;  // the engine document's second option slot
    std::unique_ptr<ScoreSequencer> sequencer_;
    ScoreFileBlocks blocks_;
    bool openedModified_ = false;  // a read that kept a partly converted score opens modified
    bool keepPageLayout_ = false;  // see keepPageLayout
    std::string path_;
    std::string title_;
    std::string curPath_;     // the path being read or written
    std::string backedUp_;    // the file whose backup this opening of the score has made; empty: none yet
    std::string workFolder_;  // the page images' work folder; emptied when a file is opened
    bool modified_ = false;
    std::vector<CDravelView*> views_;
    int fileType_ = DocType::Zmf;
    std::int32_t running_ = 0;  // the sequencer plays or records for this document
    std::int32_t playMode_ = 0;
    std::int32_t stopping_ = 0;
    std::int32_t saveResult_ = 0;
    std::int32_t selectionEdit_ = 1;
    std::vector<tagGuessItem> guessItems_;
    std::vector<CKvMsg*> tieList_;  // not owned
    // Page images.
    std::vector<PageImageEntry> images_;
    int currentImage_ = -1;
    QImage loadedImage_;
    bool indexAsGiven_ = false;
    bool workFolderFailed_ = false;
    bool firstBatchPageDone_ = false;
    std::vector<std::unique_ptr<CLoadSem>> builders_;
    CImageView* imageView_ = nullptr;       // not owned; it registers itself
    PageThumbnails* thumbnails_ = nullptr;  // not owned
};

}  // namespace partivona
