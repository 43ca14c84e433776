// The main window procedure: every user action reaches the program here and is
// handed to the part that acts on it.
#pragma once
#include <windows.h>

extern bool Dragging;              // a left-button drag-move is in progress
extern POINT DragOrigin;           // client point where the left button went down
extern int SizeBeforeFullScreen;   // the size the next double-click in full screen returns to

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

void RefreshTitle(HWND hwnd);
void OnWheelChannel(HWND hwnd, WPARAM wParam);
void OnWheelVolume(WPARAM wParam);
void SetVolume(int volume);
void SetChannel();
void PaintWindow(HWND hwnd);
