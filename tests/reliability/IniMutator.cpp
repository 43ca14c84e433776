#include "IniMutator.h"
#include "settings/CMenu.h"

namespace {

const char Eol[] = "\r\n";

std::vector<int> Range(int first, int last)
{
    std::vector<int> v;
    for (int i = first; i <= last; ++i) v.push_back(i);
    return v;
}

}  // namespace

std::string IniMutator::Garbage(size_t length)
{
    std::string s;
    for (size_t i = 0; i < length; ++i) s += static_cast<char>(Below(256));
    return s;
}

std::string IniMutator::Number(const Key& key)
{
    static const char* const odd[] = {"2147483647", "-2147483648",
                                      "4294967295", "99999999999999",
                                      "-1",         "0",
                                      "8",          "1",
                                      "",           " ",
                                      "abc",        "12abc",
                                      "0x10",       "+5",
                                      "--3",        "1e9",
                                      "\"4002\"",   "4002 ; comment"};
    switch (Below(6)) {
    case 0:
    case 1:
        return key.good.empty() ? "0" : std::to_string(key.good[Below(static_cast<int>(key.good.size()))]);
    case 2: {  // a neighbour of a good value: one past either end of a group
        int base = key.good.empty() ? 0 : key.good[Below(static_cast<int>(key.good.size()))];
        return std::to_string(base + Below(101) - 50);
    }
    case 3:
        return odd[Below(sizeof(odd) / sizeof(odd[0]))];
    case 4:
        return std::to_string(static_cast<int32_t>(rng_()));
    default:
        return OneIn(2) ? std::string(300, '7') : Garbage(1 + Below(40));
    }
}

std::string IniMutator::PathValue(const std::string& existingDir)
{
    switch (Below(7)) {
    case 0:
        return existingDir;
    case 1:
        return existingDir + "\\missing\\folder";
    case 2:
        return std::string(300, 'p');
    case 3: {  // multi-byte CP932 ("録画" repeated) around the 260-character limit
        std::string s = existingDir + "\\";
        while (s.size() < 250 + static_cast<size_t>(Below(40))) s += "\x98\x5e\x89\xe6";
        return s;
    }
    case 4:
        return "C:\\\x81";  // a lead byte with no trail byte
    case 5:
        return "";
    default:
        return Garbage(1 + Below(300));
    }
}

std::string IniMutator::File(const std::vector<Key>& keys, const std::string& existingDir)
{
    if (OneIn(25)) return "";
    if (OneIn(25)) return Garbage(1 + Below(2000));
    std::string text;
    const char* section = nullptr;
    for (const Key& key : keys) {
        if (!section || std::string(section) != key.section) {
            section = key.section;
            if (!OneIn(20)) text += std::string("[") + section + "]" + Eol;
            if (OneIn(30)) text += std::string("[") + section + "]" + Eol;  // duplicated section
        }
        if (OneIn(10)) continue;  // missing key
        bool path = std::string(key.name) == "RecPath" || std::string(key.name) == "PicPath";
        int copies = OneIn(15) ? 2 : 1;  // duplicated key
        for (int c = 0; c < copies; ++c)
            text += std::string(key.name) + "=" + (path ? PathValue(existingDir) : Number(key)) + Eol;
        if (OneIn(40)) text += Garbage(1 + Below(80)) + Eol;  // a stray line
    }
    if (OneIn(20)) text.resize(text.size() / 2);  // cut off mid-line
    return text;
}

std::vector<IniFile> IniMutator::NextSet(const std::string& existingDir)
{
    static const std::vector<Key> setting = {
        {"Main", "WndPosLeft", {0, 100, -32000}},
        {"Main", "WndPosTop", {0, 100, -32000}},
        {"Main", "Channel", Range(1, 62)},
        {"Main", "Volume", {0, -500, -10000}},
        {"Menu", "CapDev", Range(Cmd::CapDevFirst, Cmd::CapDevFirst + 2)},
        {"Menu", "Input", Range(Cmd::InputNone, Cmd::InputLast)},
        {"Menu", "Resolution", Range(Cmd::Res1080p24, Cmd::ResPsp)},
        {"Menu", "FrameRate", Range(Cmd::FrameRate00, Cmd::FrameRate9x)},
        {"Menu", "AudDev", Range(Cmd::AudDevNone, Cmd::AudDevFirst + 2)},
        {"Menu", "SampRate", Range(Cmd::Samp48, Cmd::Samp441)},
        {"Menu", "AspectRatio", Range(Cmd::Aspect169, Cmd::Aspect43)},
        {"Menu", "Size", Range(Cmd::SizeFull, Cmd::SizeX05)},
        {"Menu", "Clip", {0, 1, 8}},
        {"Menu", "TopMost", {0, 8}},
        {"Menu", "YCEx", {0, 8}},
        {"Menu", "Deint", Range(Cmd::DeintLinear, Cmd::DeintNone)},
        {"Menu", "Smooth", {0, 8}},
        {"Menu", "NoPreview", {0, 8}},
        {"Menu", "DrpStop", {0, 8}},
        {"Menu", "VideoCmp", Range(Cmd::VideoCmpNone, Cmd::VideoCmpFirst + 4)},
        {"Menu", "AudCmp", Range(Cmd::AudCmpNone, Cmd::AudCmpFirst + 2)},
        {"Menu", "RecPath", {}},
        {"Menu", "PicFmt", Range(Cmd::PicBmp, Cmd::PicJpg)},
        {"Menu", "JpgQ", {20, 50, 80}},
        {"Menu", "PicPath", {}},
    };
    static const std::vector<Key> drag = {{"DragEna", "Ena", {0, 1}}};
    static const std::vector<Key> wheel = {{"ChannelVolumeOperationSwitch", "Ena", {0, 1}}};
    static const std::vector<Key> stabilizer = {{"PreviewStabilizer", "Ena", {0, 1}}};
    static const std::vector<Key> capDevs = {
        {"CapDevEna", "CapDev1", {0, 1}}, {"CapDevEna", "CapDev2", {0, 1}}, {"CapDevEna", "CapDev3", {0, 1}}};
    static const std::vector<Key> hwDeint = {{"HWDeint", "Ena", {0, 1}}};
    const std::pair<const char*, const std::vector<Key>*> files[] = {
        {"Setting.ini", &setting},
        {"DragDisabler.ini", &drag},
        {"ChannelVolumeOperationSwitch.ini", &wheel},
        {"PreviewStabilizer.ini", &stabilizer},
        {"CapDevEna.ini", &capDevs},
        {"HWDeint.ini", &hwDeint}};

    std::vector<IniFile> set;
    for (const auto& f : files)
        if (!OneIn(8)) set.push_back({f.first, File(*f.second, existingDir)});
    return set;
}
