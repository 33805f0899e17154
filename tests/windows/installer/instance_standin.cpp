// A running launcher as the setup sees one: the single-instance object and a
// window of the launcher's class, run from the install folder under the
// program's name. It notes "ready" once both exist and "closed" when the
// window is asked to close, then ends.
//   instance_standin.exe INSTANCE_NAME WINDOW_CLASS RECORD_FILE
// A launcher that does not close when asked (it notes "asked" and stays):
//   instance_standin.exe --stubborn INSTANCE_NAME WINDOW_CLASS RECORD_FILE
// A program that holds one of the installed files open without sharing
// until its standard input ends:
//   instance_standin.exe --hold FILE RECORD_FILE
// The player answering No to a question box with the title given (the
// launcher's question about the WebView2 runtime), once it shows:
//   instance_standin.exe --answer-no TITLE RECORD_FILE
#include <windows.h>

#include <string>

namespace {

std::wstring g_record;
bool g_stubborn = false;

void note(const char* line) {
  HANDLE f = CreateFileW(g_record.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  std::string text = std::string(line) + "\n";
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  FlushFileBuffers(f);
  CloseHandle(f);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      if (g_stubborn) {
        note("asked");
        return 0;
      }
      note("closed");
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

int hold(const wchar_t* path) {
  HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 6;
  note("ready");
  char buffer[64];
  DWORD got = 0;
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
  }
  CloseHandle(file);
  return 0;
}

int answerNo(const wchar_t* title) {
  // The question may take a while to show on a busy machine: looked for a
  // great many times, a tenth of a second apart.
  for (int tries = 0; tries < 3000; ++tries) {
    if (HWND box = FindWindowW(L"#32770", title)) {
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
      note("answered");
      return 0;
    }
    Sleep(100);
  }
  return 7;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 2;
  g_record = argv[argc - 1];
  const std::wstring mode = argv[1];
  if (mode == L"--hold") return hold(argv[2]);
  if (mode == L"--answer-no") return answerNo(argv[2]);
  g_stubborn = mode == L"--stubborn";
  if (argc != (g_stubborn ? 5 : 4)) return 2;
  const std::wstring instanceName = argv[g_stubborn ? 2 : 1];
  const std::wstring className = argv[g_stubborn ? 3 : 2];
  HANDLE instance = CreateMutexW(nullptr, TRUE, instanceName.c_str());
  if (instance == nullptr) return 3;

  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = className.c_str();
  if (RegisterClassW(&windowClass) == 0) return 4;
  HWND window = CreateWindowExW(0, className.c_str(), L"Orvanel Launcher", WS_OVERLAPPEDWINDOW, 0, 0, 320, 200, nullptr,
                                nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr) return 5;
  note("ready");

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // Given up last, as the launcher does.
  ReleaseMutex(instance);
  CloseHandle(instance);
  return 0;
}
