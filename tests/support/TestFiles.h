// Temporary working directories and small file helpers for the Windows tests.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A new empty directory under the temp folder, removed with its files on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

// A Windows path of a file in the build's bin folder (VIRESKA_BIN, a Unix path).
std::string BinPath(const std::string& name);

std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);
// The file's size in bytes, -1 when it cannot be read.
long long FileSize(const std::string& path);

// The sections and key=value lines of an INI file, in file order.
struct IniLine {
    std::string section, key, value;
};
std::vector<IniLine> ReadIni(const std::string& path);
// The value of the key in the section, or "<absent>" when the lines have none.
std::string IniValue(const std::vector<IniLine>& ini, const std::string& section, const std::string& key);

// A CapDevEna.ini that hides every capture device, so the program starts with
// no board at all; HideAllBoards writes it into the working directory.
std::string NoBoardsIni();
void HideAllBoards(const TempDir& dir);

}  // namespace testsupport
