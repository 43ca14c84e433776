#include "CTestRigConfig.h"
#include "StandInIds.h"

#include <algorithm>
#include <cwctype>

namespace {

bool ReadDword(HKEY key, const std::wstring& name, DWORD* value)
{
    if (!key) return false;
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    if (type == REG_DWORD && size == sizeof(DWORD)) {
        return RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
               ERROR_SUCCESS;
    }
    // A string value ("1", "11") as reg.exe or a hand-written configuration leaves it.
    wchar_t text[32] = {};
    size = sizeof(text) - sizeof(wchar_t);
    if (type != REG_SZ || RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text),
                                           &size) != ERROR_SUCCESS)
        return false;
    *value = static_cast<DWORD>(wcstoul(text, nullptr, 10));
    return true;
}

bool ReadString(HKEY key, const std::wstring& name, std::wstring* value)
{
    if (!key) return false;
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&text[0]), &size) !=
        ERROR_SUCCESS)
        return false;
    text.resize(wcsnlen(text.c_str(), text.size()));
    *value = text;
    return true;
}

std::wstring Trim(const std::wstring& s)
{
    size_t b = 0, e = s.size();
    while (b < e && iswspace(s[b])) ++b;
    while (e > b && iswspace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

BoardConfig::Negotiation NegotiationOf(const std::wstring& text)
{
    if (_wcsicmp(text.c_str(), L"ignore") == 0) return BoardConfig::Negotiation::Ignored;
    if (_wcsicmp(text.c_str(), L"none") == 0) return BoardConfig::Negotiation::None;
    return BoardConfig::Negotiation::Honoured;
}

std::wstring Numbered(const wchar_t* base, int index)
{
    return index == 0 ? std::wstring(base) : std::wstring(base) + L" " + std::to_wstring(index + 1);
}

}  // namespace

CTestRigConfig CTestRigConfig::Load()
{
    CTestRigConfig c;
    RegOpenKeyExW(HKEY_CURRENT_USER, KeyPath(), 0, KEY_READ, &c.key_);
    DWORD boards = 1;
    ReadDword(c.key_, L"Boards", &boards);
    c.boards_ = static_cast<int>(std::min<DWORD>(boards, standins::MaxBoards));
    for (int i = 0; i < standins::MaxBoards; ++i) {
        BoardConfig b;
        b.name = c.Text(L"Name", i, Numbered(L"Stand-in HD Capture", i));
        std::wstring model = c.Text(L"Model", i, L"preview");
        b.previewPin = _wcsicmp(model.c_str(), L"capture") != 0;
        b.crossbar = !c.Flag(L"NoCrossbar", i, false);
        b.tuner = !c.Flag(L"NoTuner", i, false);
        b.answer486 = c.Flag(L"Answer486", i, false);
        b.hdycInForce = c.Flag(L"HdycInForce", i, false);
        b.hdyc = c.Flag(L"Hdyc", i, false);
        b.noFrames = c.Flag(L"NoFrames", i, false);
        b.droppedFrames = !c.Flag(L"NoDroppedFrames", i, false);
        b.filterCountsApart = c.Flag(L"FilterCountsApart", i, false);
        b.runDelayMs = std::min<DWORD>(c.Number(L"RunDelayMs", i, 0), 60000);
        b.negotiation = NegotiationOf(c.Text(L"BufferNegotiation", i, L""));
        b.syncMarks = c.Flag(L"SyncMarks", i, false);
        c.boardList_.push_back(b);
    }
    std::wstring list = L"both";
    ReadString(c.key_, L"AudioDevices", &list);
    c.audio_ = ParseAudioList(list);
    std::wstring audioNegotiation;
    ReadString(c.key_, L"AudioBufferNegotiation", &audioNegotiation);
    DWORD marks = 0, asCard = 0, audioCounts = 0;
    ReadDword(c.key_, L"SyncMarks", &marks);
    ReadDword(c.key_, L"AudioAsCard", &asCard);
    ReadDword(c.key_, L"AudioDroppedFrames", &audioCounts);
    for (AudioConfig& a : c.audio_) {
        a.negotiation = NegotiationOf(audioNegotiation);
        a.syncMarks = marks != 0;
        a.deliverAhead = asCard == 0;
        a.droppedFrames = audioCounts != 0;
    }
    if (c.key_) RegCloseKey(c.key_);
    c.key_ = nullptr;
    return c;
}

BoardConfig CTestRigConfig::Board(int index) const
{
    if (index < 0 || index >= static_cast<int>(boardList_.size())) return BoardConfig{};
    return boardList_[index];
}

bool CTestRigConfig::Flag(const wchar_t* name, int index, bool fallback) const
{
    DWORD v = 0;
    if (ReadDword(key_, name + std::to_wstring(index + 1), &v)) return v != 0;
    if (ReadDword(key_, name, &v)) return v != 0;
    return fallback;
}

DWORD CTestRigConfig::Number(const wchar_t* name, int index, DWORD fallback) const
{
    DWORD v = 0;
    if (ReadDword(key_, name + std::to_wstring(index + 1), &v)) return v;
    if (ReadDword(key_, name, &v)) return v;
    return fallback;
}

std::wstring CTestRigConfig::Text(const wchar_t* name, int index, const std::wstring& fallback) const
{
    std::wstring v;
    if (ReadString(key_, name + std::to_wstring(index + 1), &v)) return v;
    if (ReadString(key_, name, &v)) return v;
    return fallback;
}

std::vector<AudioConfig> CTestRigConfig::ParseAudioList(const std::wstring& list)
{
    std::vector<AudioConfig> devices;
    size_t at = 0;
    while (at <= list.size() && static_cast<int>(devices.size()) < standins::MaxAudioDevices) {
        size_t end = list.find(L',', at);
        if (end == std::wstring::npos) end = list.size();
        std::wstring entry = Trim(list.substr(at, end - at));
        at = end + 1;
        if (entry.empty()) continue;
        std::wstring kind = entry, name;
        size_t colon = entry.find(L':');
        if (colon != std::wstring::npos) {
            kind = Trim(entry.substr(0, colon));
            name = Trim(entry.substr(colon + 1));
        }
        AudioConfig a;
        if (_wcsicmp(kind.c_str(), L"48") == 0) {
            a.rate44100 = false;
        } else if (_wcsicmp(kind.c_str(), L"44") == 0) {
            a.rate48000 = false;
        } else if (_wcsicmp(kind.c_str(), L"noconfig") == 0) {
            a.streamConfig = false;
        } else if (_wcsicmp(kind.c_str(), L"mx") == 0) {
            if (name.empty()) name = L"MX A/D Audio Capture";
        } else if (_wcsicmp(kind.c_str(), L"mx2") == 0) {
            if (name.empty()) name = L"MX A/D Audio Capture Secondary";
        } else if (_wcsicmp(kind.c_str(), L"both") != 0) {
            continue;  // an unknown kind lists nothing rather than a surprise
        }
        a.name = name.empty() ? Numbered(L"Stand-in Audio Capture", static_cast<int>(devices.size())) : name;
        devices.push_back(a);
    }
    return devices;
}

bool CTestRigConfig::LiveFlag(const wchar_t* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, KeyPath(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD v = 0;
    const bool on = ReadDword(key, name, &v) && v != 0;
    RegCloseKey(key);
    return on;
}

LONG CTestRigConfig::TakeInjectedDrops()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, KeyPath(), 0, KEY_READ | KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return 0;
    DWORD v = 0;
    LONG drops = 0;
    if (ReadDword(key, L"InjectDrops", &v)) {
        RegDeleteValueW(key, L"InjectDrops");
        drops = static_cast<LONG>(std::min<DWORD>(v, 100000));
    }
    RegCloseKey(key);
    return drops;
}
