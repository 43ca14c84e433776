#include "StillFiles.h"
#include "support/TestFiles.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace stilltest {

std::vector<std::string> PicFiles(const std::string& dir)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\Pic*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do names.push_back(fd.cFileName);
        while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {
uint32_t U32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(s[at + i]);
    return v;
}
uint16_t U16(const std::string& s, size_t at)
{
    return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8);
}
}  // namespace

Bmp ReadBmp(const std::string& path)
{
    Bmp b;
    const std::string s = testsupport::ReadText(path);
    b.fileBytes = s.size();
    if (s.size() < 54 || s[0] != 'B' || s[1] != 'M') return b;
    b.bfSize = U32(s, 2);
    b.bfOffBits = U32(s, 10);
    b.biSize = U32(s, 14);
    b.width = int32_t(U32(s, 18));
    b.height = int32_t(U32(s, 22));
    b.planes = U16(s, 26);
    b.bitCount = U16(s, 28);
    b.biCompression = U32(s, 30);
    b.biSizeImage = U32(s, 34);
    if (b.width <= 0 || b.height <= 0 || b.bitCount != 24) return b;
    const size_t row = (size_t(b.width) * 3 + 3) & ~size_t(3);
    if (s.size() < b.bfOffBits + row * b.height) return b;
    b.pixels.resize(size_t(b.width) * 3 * b.height);
    for (int y = 0; y < b.height; ++y)
        std::memcpy(&b.pixels[size_t(y) * b.width * 3], s.data() + b.bfOffBits + row * y,
                    size_t(b.width) * 3);
    b.ok = true;
    return b;
}

std::vector<uint8_t> PlainConversion(const uint8_t* uyvy, int width, int height, bool bt709)
{
    const float redCr = bt709 ? 1.5748f : 1.402f, greenCb = bt709 ? 0.1873f : 0.34414f;
    const float greenCr = bt709 ? 0.4681f : 0.71414f, blueCb = bt709 ? 1.8556f : 1.772f;
    auto clamp = [](int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    std::vector<uint8_t> out(size_t(width) * 3 * height);
    for (int k = 0; k < height; ++k) {
        const uint8_t* s = uyvy + size_t(k) * width * 2;
        uint8_t* d = &out[size_t(height - 1 - k) * width * 3];
        for (int g = 0; g < width / 2; ++g, s += 4, d += 6) {
            const int cb = s[0] - 128, cr = s[2] - 128;
            volatile double rdd = double(cr) * double(redCr);
            volatile double g1 = double(cr) * double(greenCr);
            volatile double g2 = double(cb) * double(greenCb);
            volatile double bdd = double(cb) * double(blueCb);
            const int rd = int(rdd), gd = int(g1 + g2), bd = int(bdd);
            for (int p = 0; p < 2; ++p) {
                const int y = s[1 + 2 * p];
                d[3 * p + 0] = clamp(y + bd);
                d[3 * p + 1] = clamp(y - gd);
                d[3 * p + 2] = clamp(y + rd);
            }
        }
    }
    return out;
}

namespace {

std::vector<std::string>* catching = nullptr;

BOOL CALLBACK FindBox(HWND hwnd, LPARAM out)
{
    char cls[32] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    if (lstrcmpA(cls, "#32770") == 0 && IsWindowVisible(hwnd)) {
        *reinterpret_cast<HWND*>(out) = hwnd;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK CloseBox(HWND, UINT, UINT_PTR, DWORD)
{
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
    if (!box || !catching) return;
    std::string text;
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char cls[32] = {}, buf[1024] = {};
        GetClassNameA(c, cls, sizeof cls);
        GetWindowTextA(c, buf, sizeof buf);
        if (lstrcmpiA(cls, "Static") == 0) text += buf;
    }
    catching->push_back(text);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

UINT_PTR timer = 0;

}  // namespace

BoxCatcher::BoxCatcher()
{
    catching = &texts;
    timer = SetTimer(nullptr, 0, 50, CloseBox);
}

BoxCatcher::~BoxCatcher()
{
    KillTimer(nullptr, timer);
    catching = nullptr;
}

bool Contains(const std::vector<std::string>& texts, const char* part)
{
    for (const auto& t : texts)
        if (t.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace stilltest

namespace stilltest {

namespace {

// The Unix name of a Windows path, through Wine's own kernel32 export.
std::string UnixPath(const std::string& path)
{
    using Fn = char*(CDECL*)(const WCHAR*);
    auto fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!fn) return "";
    WCHAR wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
    char* unix = fn(wide);
    if (!unix) return "";
    std::string s = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return s;
}

}  // namespace

Decoded DecodeWithDjpeg(const std::string& jpegPath)
{
    Decoded d;
    const std::string ppm = jpegPath + ".ppm";
    std::string cmd = "/usr/bin/djpeg -pnm -outfile " + UnixPath(ppm) + " " + UnixPath(jpegPath);
    STARTUPINFOA si = {sizeof si};
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return d;
    // Wine cannot wait on the handle of a Unix process: wait for the whole file.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    for (DWORD start = GetTickCount(); GetTickCount() - start < 20000; Sleep(50)) {
        const std::string s = testsupport::ReadText(ppm);
        int w = 0, h = 0, maxval = 0, used = 0;
        if (s.size() < 2 || std::sscanf(s.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &used) != 3 ||
            maxval != 255)
            continue;
        const size_t bytes = size_t(w) * h * 3;
        if (s.size() < size_t(used) + 1 + bytes) continue;
        d.width = w;
        d.height = h;
        d.rgb.assign(s.begin() + used + 1, s.begin() + used + 1 + bytes);
        break;
    }
    DeleteFileA(ppm.c_str());
    return d;
}

}  // namespace stilltest
