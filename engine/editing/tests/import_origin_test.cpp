#include <gtest/gtest.h>

#include "engine/editing/tests/doc_fixture.h"

namespace {

// The bit the program sets after a MIDI import goes with the score: a document emptied for the next score
// does not carry it over.
TEST(ImportOrigin, TheMidiBitLastsUntilTheDocumentIsEmptied) {
    CKvDoc doc;
    testing_doc::setGeometry(doc);
    ASSERT_EQ(doc.CreateDocument(2, 4, 1, 4, 4), 1);
    EXPECT_EQ(doc.IsImportedFromMidi(), 0);
    doc.SetImportedFromMidi();
    doc.UpdatePage(0);
    EXPECT_EQ(doc.IsImportedFromMidi(), 1);
    doc.Initialize();
    EXPECT_EQ(doc.IsImportedFromMidi(), 0);
}

}  // namespace
