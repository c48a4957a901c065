// SPDX-License-Identifier: GPL-3.0-or-later
// A Windows stand-in for MicroWorlds EX, run under wine by the end-to-end tests and the demo.
// Installed as mwex.exe; it reads its command line the way a Windows program usually does
// (GetCommandLineW split by CommandLineToArgvW) and shows a window naming the work.
//
// For tests:
//   MWEX_STANDIN_LOG=<file>          appends one line per start to <file>, as JSON: the command
//                                    line, the arguments, whether CreateFileW opens each, the
//                                    current folder and the program's own path (a Unix path is
//                                    taken as wine maps it)
//   MWEX_STANDIN_QUIT_AFTER_MS=<ms>  quits by itself after that time
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

namespace
{

std::wstring environment(const wchar_t* name)
{
    std::vector<wchar_t> value(32768);
    const DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    return n > 0 && n < value.size() ? std::wstring(value.data(), n) : std::wstring();
}

std::string utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

std::string json(const std::wstring& text)
{
    std::string out = "\"";
    for (const char c : utf8(text)) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escaped[8];
            wsprintfA(escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The log's path: a Unix path as wine maps it, through wine's own export where it has one.
std::wstring logPath()
{
    std::wstring path = environment(L"MWEX_STANDIN_LOG");
    if (path.empty() || path[0] != L'/')
        return path;
    using ToDos = WCHAR*(CDECL*)(LPCSTR);
    const auto toDos = reinterpret_cast<ToDos>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (!toDos)
        return path;
    const std::string unix = utf8(path);
    WCHAR* dos = toDos(unix.c_str());
    if (!dos)
        return path;
    path = dos;
    HeapFree(GetProcessHeap(), 0, dos);
    return path;
}

std::wstring g_caption;

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT area;
        GetClientRect(window, &area);
        DrawTextW(dc, g_caption.c_str(), -1, &area, DT_CENTER | DT_VCENTER | DT_WORDBREAK);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_TIMER:
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    const std::wstring commandLine = GetCommandLineW();
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(commandLine.c_str(), &argc);
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    LocalFree(argv);

    wchar_t current[MAX_PATH * 4] = {};
    GetCurrentDirectoryW(MAX_PATH * 4, current);
    wchar_t program[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH * 4);

    const std::wstring work = arguments.empty() ? std::wstring() : arguments[0];
    g_caption = work.empty() ? L"MicroWorlds EX (stand-in)\n\n新しい作品"
                             : L"MicroWorlds EX (stand-in)\n\n" + work;

    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = L"MwexStandin";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, L"MwexStandin", L"MicroWorlds EX (stand-in)",
                                  WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 640, 400,
                                  nullptr, nullptr, instance, nullptr);
    ShowWindow(window, show);
    UpdateWindow(window);

    // Written once the window is up, so that a test that sees the line may look for the window.
    const std::wstring log = logPath();
    if (!log.empty()) {
        std::string line = "{\"commandLine\":" + json(commandLine) + ",\"arguments\":[";
        std::string opens;
        for (size_t i = 0; i < arguments.size(); ++i) {
            HANDLE file = CreateFileW(arguments[i].c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            const bool opened = file != INVALID_HANDLE_VALUE;
            if (opened)
                CloseHandle(file);
            line += (i ? "," : "") + json(arguments[i]);
            opens += std::string(i ? "," : "") + (opened ? "true" : "false");
        }
        line += "],\"opens\":[" + opens + "],\"current\":" + json(current) +
                ",\"program\":" + json(program) + "}\n";
        HANDLE file = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
            CloseHandle(file);
        }
    }

    const std::wstring quitAfter = environment(L"MWEX_STANDIN_QUIT_AFTER_MS");
    if (!quitAfter.empty())
        SetTimer(window, 1, static_cast<UINT>(_wtoi(quitAfter.c_str())), nullptr);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
