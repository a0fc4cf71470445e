#pragma once
// Windows numbers and paths the Wine tests and benchmarks drive programs with, as plain values
// (the native side has no <windows.h>). The server's own ids are in server/ServerIds.h.
namespace vantrel::wine {

// Window messages.
constexpr unsigned WM_CLOSE_ = 0x0010, WM_QUERYENDSESSION_ = 0x0011, WM_ENDSESSION_ = 0x0016, WM_CANCELMODE_ = 0x001F,
                   WM_CONTEXTMENU_ = 0x007B, WM_KEYDOWN_ = 0x0100, WM_COMMAND_ = 0x0111, WM_SYSCOMMAND_ = 0x0112,
                   WM_EXITSIZEMOVE_ = 0x0232;
// Buttons of message boxes and dialogs.
constexpr int IDOK_ = 1, IDCANCEL_ = 2, IDYES_ = 6, IDNO_ = 7;
// Virtual keys.
constexpr unsigned VK_RETURN_ = 0x0D, VK_ESCAPE_ = 0x1B, VK_SPACE_ = 0x20;

// The stand-in control program's message (WM_APP + 1 to its main window) that makes it the foreground
// window, so that injected keys reach it.
constexpr unsigned SI_FOREGROUND = 0x8000 + 1;

// The server's machine-wide settings folder and file.
constexpr const char* ServerSettingsFolder = "C:\\ProgramData\\Quorvik\\VantrelQXServer";
constexpr const char* ServerIniPath = "C:\\ProgramData\\Quorvik\\VantrelQXServer\\VantrelProServer.ini";

}  // namespace vantrel::wine
