#include "support/TestFiles.h"
#include <windows.h>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace testsupport {

TempDir::TempDir()
{
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    static int counter = 0;
    char name[MAX_PATH];
    for (;;) {
        wsprintfA(name, "%svireska-test-%lu-%d", base, GetCurrentProcessId(), ++counter);
        if (CreateDirectoryA(name, nullptr)) break;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    path_ = name;
}

TempDir::~TempDir()
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((path_ + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA(File(fd.cFileName).c_str());
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryA(path_.c_str());
}

std::string BinPath(const std::string& name)
{
    char unix[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("VIRESKA_BIN", unix, MAX_PATH)) return name;
    // Wine maps the Unix root to drive Z:.
    std::string path = std::string("Z:") + unix + "/" + name;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool FileExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

long long FileSize(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA fa = {};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &fa)) return -1;
    return (static_cast<long long>(fa.nFileSizeHigh) << 32) | fa.nFileSizeLow;
}

std::vector<IniLine> ReadIni(const std::string& path)
{
    std::vector<IniLine> lines;
    std::istringstream in(ReadText(path));
    std::string line, section;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (line.empty()) continue;
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            lines.push_back({section, "", ""});
            continue;
        }
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        lines.push_back({section, line.substr(0, eq), line.substr(eq + 1)});
    }
    return lines;
}

std::string IniValue(const std::vector<IniLine>& ini, const std::string& section, const std::string& key)
{
    for (const auto& l : ini)
        if (l.section == section && l.key == key) return l.value;
    return "<absent>";
}

std::string NoBoardsIni()
{
    std::string text = "[CapDevEna]\r\n";
    for (int i = 1; i <= 20; ++i) text += "CapDev" + std::to_string(i) + "=0\r\n";
    return text;
}

void HideAllBoards(const TempDir& dir)
{
    WriteText(dir.File("CapDevEna.ini"), NoBoardsIni());
}

}  // namespace testsupport
