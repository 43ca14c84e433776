// The packaged binaries as Windows reads them: each one's version resource
// through the version API, and the program's manifest through the system's own
// activation-context parser as well as from the raw resource.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

// A file of the unpacked package (VIRESKA_PACKAGE, a Unix path) as a Windows path.
std::wstring PackageFile(const wchar_t* name)
{
    wchar_t unix[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"VIRESKA_PACKAGE", unix, MAX_PATH)) return name;
    std::wstring path = std::wstring(L"Z:") + unix + L"/" + name;
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

// The package's version text, as the file VERSION of the tree has it.
std::string PackageVersion()
{
    char root[MAX_PATH] = {};
    GetEnvironmentVariableA("VIRESKA_ROOT", root, MAX_PATH);
    std::ifstream in(std::string("Z:") + root + "/VERSION");
    std::string line;
    std::getline(in, line);
    return line;
}

// A text file of the unpacked package, as bytes.
std::string PackageText(const wchar_t* name)
{
    std::string text;
    HANDLE file = CreateFileW(PackageFile(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(file);
    return text;
}

std::wstring Widen(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

struct Binary {
    const wchar_t* file;
    DWORD fileType;
};
const Binary Binaries[] = {
    {L"Vireska.exe", VFT_APP},
    {L"Lumaro.dll", VFT_DLL},
    {L"TamselFilters.dll", VFT_DLL},
};

std::wstring StringValue(const std::vector<BYTE>& info, const wchar_t* block, const wchar_t* name)
{
    wchar_t* text = nullptr;
    UINT len = 0;
    std::wstring path = std::wstring(L"\\StringFileInfo\\") + block + L"\\" + name;
    if (!VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&text), &len) || !text)
        return L"<none>";
    return text;
}

TEST(ReleaseResources, EveryBinaryCarriesThePackageVersion)
{
    const std::string version = PackageVersion();
    unsigned major = 0, minor = 0, patch = 0;
    ASSERT_EQ(3, std::sscanf(version.c_str(), "%u.%u.%u", &major, &minor, &patch)) << version;
    for (const Binary& b : Binaries) {
        SCOPED_TRACE(testing::Message() << "binary " << std::string(b.file, b.file + wcslen(b.file)));
        const std::wstring path = PackageFile(b.file);
        DWORD handle = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
        ASSERT_GT(size, 0u) << "no version resource";
        std::vector<BYTE> info(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT len = 0;
        ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
        ASSERT_GE(len, sizeof(VS_FIXEDFILEINFO));
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(minor, major));
        EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, patch));
        EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
        EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
        EXPECT_EQ(fixed->dwFileType, b.fileType);
        EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask & VS_FF_DEBUG, 0u);

        // The strings of the block that the translation table names.
        struct {
            WORD language, codePage;
        }* translation = nullptr;
        ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                                   reinterpret_cast<void**>(&translation), &len));
        ASSERT_GE(len, 4u);
        wchar_t block[16];
        swprintf(block, 16, L"%04x%04x", translation->language, translation->codePage);
        EXPECT_EQ(StringValue(info, block, L"FileVersion"), Widen(version));
        EXPECT_EQ(StringValue(info, block, L"ProductVersion"), Widen(version));
        EXPECT_EQ(StringValue(info, block, L"ProductName"), L"Vireska");
        EXPECT_EQ(StringValue(info, block, L"OriginalFilename"), b.file);
        EXPECT_NE(StringValue(info, block, L"FileDescription"), L"<none>");
        EXPECT_EQ(translation->language, 0x0411) << "not Japanese";

        // A year (or a span of years), and the same line as the package's own
        // license text.
        const std::wstring copyright = StringValue(info, block, L"LegalCopyright");
        EXPECT_TRUE(std::regex_match(
            copyright, std::wregex(L"Copyright \\(C\\) 20[0-9]{2}(-20[0-9]{2})? Vireska developers")))
            << std::string(copyright.begin(), copyright.end());
        EXPECT_NE(PackageText(L"licenses\\Vireska-LICENSE.txt")
                      .find(std::string(copyright.begin(), copyright.end())),
                  std::string::npos)
            << "licenses\\Vireska-LICENSE.txt does not carry the copyright of the version resource";
    }
}

// Every resource of every binary (version, manifest, menu, dialogs, icon) in
// the language that the translation table names.
TEST(ReleaseResources, EveryResourceIsJapanese)
{
    for (const Binary& b : Binaries) {
        SCOPED_TRACE(testing::Message() << "binary " << std::string(b.file, b.file + wcslen(b.file)));
        HMODULE module = LoadLibraryExW(PackageFile(b.file).c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_TRUE(module);
        std::vector<std::wstring> found;
        EnumResourceTypesW(
            module,
            [](HMODULE m, LPWSTR type, LONG_PTR out) -> BOOL {
                return EnumResourceNamesW(
                    m, type,
                    [](HMODULE m, LPCWSTR type, LPWSTR name, LONG_PTR out) -> BOOL {
                        return EnumResourceLanguagesW(
                            m, type, name,
                            [](HMODULE, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR out) -> BOOL {
                                wchar_t entry[128];
                                swprintf(entry, 128, L"type %ls name %ls language %04x",
                                         IS_INTRESOURCE(type) ? std::to_wstring(LOWORD(type)).c_str() : type,
                                         IS_INTRESOURCE(name) ? std::to_wstring(LOWORD(name)).c_str() : name,
                                         language);
                                reinterpret_cast<std::vector<std::wstring>*>(out)->push_back(entry);
                                return TRUE;
                            },
                            out);
                    },
                    out);
            },
            reinterpret_cast<LONG_PTR>(&found));
        FreeLibrary(module);
        EXPECT_FALSE(found.empty());
        for (const std::wstring& entry : found)
            EXPECT_NE(entry.find(L"language 0411"), std::wstring::npos)
                << std::string(entry.begin(), entry.end());
    }
}

// The manifest resource of the program, as text.
std::string ManifestText(const std::wstring& exe)
{
    HMODULE module =
        LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) return "";
    std::string text;
    if (HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
        const DWORD size = SizeofResource(module, res);
        if (HGLOBAL data = LoadResource(module, res))
            text.assign(static_cast<const char*>(LockResource(data)), size);
    }
    FreeLibrary(module);
    return text;
}

// The activation context Windows makes from the program's manifest when it
// starts the program.
class ProgramActCtx {
public:
    explicit ProgramActCtx(const std::wstring& exe)
    {
        ACTCTXW ctx = {sizeof(ctx)};
        ctx.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        ctx.lpSource = exe.c_str();
        ctx.lpResourceName = MAKEINTRESOURCEW(1);
        handle_ = CreateActCtxW(&ctx);
    }
    ~ProgramActCtx()
    {
        if (Valid()) ReleaseActCtx(handle_);
    }
    ProgramActCtx(const ProgramActCtx&) = delete;
    ProgramActCtx& operator=(const ProgramActCtx&) = delete;
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }
    std::wstring Setting(const wchar_t* ns, const wchar_t* name) const
    {
        wchar_t value[64] = {};
        SIZE_T written = 0;
        if (!QueryActCtxSettingsW(0, handle_, ns, name, value, 64, &written)) return L"<none>";
        return value;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

struct SupportedOs {
    const char* name;
    GUID id;
    const char* text;
};
const SupportedOs Systems[] = {
    {"Windows 7",
     {0x35138b9a, 0x5d96, 0x4fbd, {0x8e, 0x2d, 0xa2, 0x44, 0x02, 0x25, 0xf9, 0x3a}},
     "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"},
    {"Windows 8",
     {0x4a2f28e3, 0x53b9, 0x4441, {0xba, 0x9c, 0xd6, 0x9d, 0x4a, 0x4a, 0x6e, 0x38}},
     "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"},
    {"Windows 8.1",
     {0x1f676c76, 0x80e1, 0x4239, {0x95, 0xbb, 0x83, 0xd0, 0xf6, 0xd0, 0xda, 0x78}},
     "{1f676c76-80e1-4239-95bb-83d0f6d0da78}"},
    {"Windows 10 and 11",
     {0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}},
     "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"},
};

TEST(ReleaseResources, ProgramManifestNamesWindows7To11AndSystemDpiAwareness)
{
    const std::wstring exe = PackageFile(L"Vireska.exe");
    const std::string text = ManifestText(exe);
    ASSERT_FALSE(text.empty()) << "no manifest resource 1 in Vireska.exe";
    for (const SupportedOs& os : Systems)
        EXPECT_NE(text.find(os.text), std::string::npos) << os.name << " is not named in the manifest";
    EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos) << text;

    ProgramActCtx ctx(exe);
    ASSERT_TRUE(ctx.Valid()) << "the system does not accept the manifest, error " << GetLastError();

    // The supported systems as the system's parser found them: the right
    // namespace and element, not only the right text.
    SIZE_T needed = 0;
    QueryActCtxW(0, ctx.Get(), nullptr, CompatibilityInformationInActivationContext, nullptr, 0, &needed);
    ASSERT_GE(needed, sizeof(DWORD));
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(QueryActCtxW(0, ctx.Get(), nullptr, CompatibilityInformationInActivationContext,
                             buffer.data(), buffer.size(), &needed));
    // A count, then the elements: GUID and type (20 bytes) in the toolchain's
    // header; newer systems add a 64-bit MaxVersionTested (32 bytes, the count
    // padded to 8). Either layout is read.
    DWORD count = 0;
    std::memcpy(&count, buffer.data(), sizeof(count));
    size_t first = 4, stride = 20;
    if (needed == 8 + 32 * static_cast<size_t>(count)) first = 8, stride = 32;
    ASSERT_EQ(needed, first + stride * count) << "unknown layout of the compatibility information";
    for (const SupportedOs& os : Systems) {
        bool found = false;
        for (DWORD i = 0; i < count; ++i) {
            COMPATIBILITY_CONTEXT_ELEMENT e;
            std::memcpy(&e, buffer.data() + first + stride * i, sizeof(e));
            if (e.Type == ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS && IsEqualGUID(e.Id, os.id)) found = true;
        }
        EXPECT_TRUE(found) << os.name << " is not among the supported systems the parser read";
    }

    EXPECT_EQ(ctx.Setting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"), L"true");
    EXPECT_NE(text.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos)
        << text;
    EXPECT_EQ(ctx.Setting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
              L"system");
}

// Under the program's activation context the common controls are those of
// version 6: the dialogs, message boxes and folder chooser draw as the
// system's current controls.
TEST(ReleaseResources, ProgramManifestBringsCommonControls6)
{
    ProgramActCtx ctx(PackageFile(L"Vireska.exe"));
    ASSERT_TRUE(ctx.Valid()) << "error " << GetLastError();
    ULONG_PTR cookie = 0;
    ASSERT_TRUE(ActivateActCtx(ctx.Get(), &cookie));
    HMODULE comctl = LoadLibraryW(L"comctl32.dll");
    ASSERT_TRUE(comctl);
    // The module of the side-by-side assembly, by its folder: Wine's version 6
    // answers DllGetVersion with 5, as its version 5 does.
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(comctl, path, MAX_PATH);
    std::wstring folder = path;
    for (wchar_t& c : folder) c = towlower(c);
    EXPECT_NE(folder.find(L"\\winsxs\\amd64_microsoft.windows.common-controls_6595b64144ccf1df_6.0."),
              std::wstring::npos)
        << std::string(folder.begin(), folder.end());
    FreeLibrary(comctl);
    DeactivateActCtx(0, cookie);
}

}  // namespace
