// The score engine library. Its classes live in the subfolders; this unit only names the library.
namespace quorbel {
extern const char* const kLibraryName;
const char* const kLibraryName = "Quorbel";
}  // namespace quorbel
