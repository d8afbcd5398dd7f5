// CDravelDoc: the program's document. Each open score is one CDravelDoc that owns one engine document
// (CKvDoc) for its whole life, the native file's outer blocks and, until the engine document carries its
// own, the renderer its views draw with.
//
// This is the framework's part of the document (creation, new and open hooks, path, title, modified flag);
// the file types, save routes and edit commands build on it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/shell/command_target.h"
#include "app/shell/score_file.h"

class CKvDoc;
class CScoreView;

namespace partivona {

class CDravelView;

class CDravelDoc : public CCmdTarget {
public:
    // Creates the engine document and signals "ChangingPage".
    CDravelDoc();
    ~CDravelDoc() override;

    // Framework hooks: a new score (one staff, 40 measures), or the file at path. FALSE on failure (the
    // reader has shown its message); the document is then discarded.
    virtual bool OnNewDocument();
    virtual bool OnOpenDocument(const std::string& path);

    const std::string& GetPathName() const { return path_; }
    void SetPathName(const std::string& path);
    const std::string& GetTitle() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }
    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified = true) { modified_ = modified; }

    CKvDoc& engine() { return *engine_; }
    const CKvDoc& engine() const { return *engine_; }
    ScoreFileBlocks& fileBlocks() { return blocks_; }
    // The renderer of this document's views.
    CScoreView& renderer() { return *renderer_; }

    // Views showing this document (not owned); they register themselves.
    void AddView(CDravelView* view);
    void RemoveView(CDravelView* view);
    const std::vector<CDravelView*>& views() const { return views_; }
    // Repaints every view.
    void UpdateAllViews();

    // The file type of a path by its last four characters (any case): 1 .mid/.rmi, 2 .tpl, 4 .enc, 5 .wdm,
    // 6 .zmf, 3 anything else.
    static int FileTypeOf(const std::string& path);

    // Whether an editor of the part list holds the keyboard (the score view's keys then reach it as typed).
    // There is no part list yet: never.
    bool PartListEditorOpen() const { return false; }

    // Set when the document was opened from a command line naming a ".kvc" or ".mid" file.
    int m_bCommandLine = 0;

private:
    // Lays every block out once, as drawing expects after a score is made or read.
    void layOutBlocks();

    std::unique_ptr<CKvDoc> engine_;
    std::unique_ptr<CScoreView> renderer_;
    ScoreFileBlocks blocks_;
    std::string path_;
    std::string title_;
    bool modified_ = false;
    std::vector<CDravelView*> views_;
};

}  // namespace partivona
