// The MIDI control module. Its classes live in the subfolders; this unit only names the library.
namespace plindor {
extern const char* const kLibraryName;
const char* const kLibraryName = "Plindor";
}  // namespace plindor
