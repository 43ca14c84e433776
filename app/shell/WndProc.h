// The main window procedure: every user action reaches the program here and is
// handed to the part that acts on it.
#pragma once
#include <windows.h>

extern bool Dragging;             // a left-button drag-move is in progress
extern POINT DragOrigin;          // client point where the left button went down
extern int SizeBeforeFullScreen;  // the size the next double-click in full screen returns to

// Timers of the main window.
constexpr UINT_PTR ReservationTimer = 1;  // for the whole life of the window
constexpr UINT ReservationPeriodMs = 20000;
constexpr UINT_PTR CounterTimer = 2;  // while a recording runs
constexpr UINT CounterPeriodMs = 500;
constexpr UINT_PTR MinuteTimer = 3;  // one-shot: a reservation's start or end on its minute

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

void RefreshTitle(HWND hwnd);
void OnWheelChannel(HWND hwnd, WPARAM wParam);
void OnWheelVolume(WPARAM wParam);
void SetVolume(int volume);
void SetChannel();
void PaintWindow(HWND hwnd);
