#include "shell/MainSettings.h"
#include "settings/IniPath.h"
#include "common/HResult.h"

RECT SavedWindowRect = {static_cast<LONG>(CW_USEDEFAULT), static_cast<LONG>(CW_USEDEFAULT), 0, 0};
int Channel = 1;
int Volume = 0;
bool DragEna = true;
bool ChannelVolumeOperationSwitch = false;
CMenu* TheMenu = nullptr;

namespace {

// GetPrivateProfileIntA returns UINT; the stored values are signed.
int ReadInt(const char* file, const char* section, const char* key, int def)
{
    char path[MAX_PATH];
    if (!IniPath(file, path)) return def;
    return static_cast<int>(GetPrivateProfileIntA(section, key, def, path));
}

void WriteInt(const char* key, int value)
{
    char path[MAX_PATH];
    if (!IniPath("Setting.ini", path)) return;
    char text[16];
    wsprintfA(text, "%d", value);
    Ignore(WritePrivateProfileStringA("Main", key, text, path));
}

}  // namespace

void LoadMainSettings()
{
    SavedWindowRect.left = ReadInt("Setting.ini", "Main", "WndPosLeft", static_cast<int>(CW_USEDEFAULT));
    SavedWindowRect.top = ReadInt("Setting.ini", "Main", "WndPosTop", static_cast<int>(CW_USEDEFAULT));
    Channel = ReadInt("Setting.ini", "Main", "Channel", 1);
    Volume = ReadInt("Setting.ini", "Main", "Volume", 0);
    // Both switches are on only for the exact value 1.
    DragEna = ReadInt("DragDisabler.ini", "DragEna", "Ena", 1) == 1;
    ChannelVolumeOperationSwitch =
        ReadInt("ChannelVolumeOperationSwitch.ini", "ChannelVolumeOperationSwitch", "Ena", 0) == 1;
}

void SaveMainSettings()
{
    WriteInt("WndPosLeft", SavedWindowRect.left);
    WriteInt("WndPosTop", SavedWindowRect.top);
    WriteInt("Channel", Channel);
    WriteInt("Volume", Volume);
}
