// Process-wide values of the window: position, channel, volume and the two
// switches read from their own INI files. Setting.ini [Main] holds the first four.
#pragma once
#include <windows.h>

class CMenu;

extern RECT SavedWindowRect;               // outer rectangle of the normal window
extern int Channel;                        // tuner channel, 1 to 62
extern int Volume;                         // IBasicAudio units, -10000 to 0
extern bool DragEna;                       // DragDisabler.ini [DragEna] Ena == 1
extern bool ChannelVolumeOperationSwitch;  // swaps the plain and the Ctrl wheel
extern CMenu* TheMenu;                     // the settings record, kept by the entry point

void LoadMainSettings();
void SaveMainSettings();
