// DLLs planted where the program is kept or run: a DLL that the system looks
// for in the program's folder or in the current folder before its own would
// run inside the program. Wine prefers its own copy of a system DLL unless
// told otherwise; here it is told to prefer the folder's, as Windows does for
// every DLL that is not a known DLL.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/watch_harness.h"
#include "tests/win32_harness.h"
#include "watch/watcher.h"

namespace tolvaren {
namespace {

using harness::ChildProcess;
using harness::TempFolder;
using harness::Utf8;
using native::Wide;

constexpr DWORD kPatience = 30000;

// Every DLL that a run of the program loads (WINEDEBUG=+loaddll over the runs
// below) and that is not a known DLL, msacm32 included: Wine's winmm imports
// it, and since winmm is now loaded from the system folder, so is it. Left
// out are the DLLs that Wine's own DLLs load before the program's first line
// (its user32 imports version): nothing the program does can keep those in
// the system folder.
const char16_t* const kLoadedNames[] = {
    u"msacm32",
    u"uxtheme",
    u"winmm",
};

// Tells Wine to prefer a DLL found in the folders searched over its own, for
// tolvaren.exe, as long as it lives.
class PreferFolderCopies {
 public:
  PreferFolderCopies() {
    ::RegCreateKeyExW(HKEY_CURRENT_USER, Wide(kKey), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key_,
                      nullptr);
    for (const char16_t* name : kLoadedNames) {
      const wchar_t order[] = L"native,builtin";
      ::RegSetValueExW(key_, Wide(name), 0, REG_SZ, reinterpret_cast<const BYTE*>(order),
                       sizeof(order));
    }
  }
  ~PreferFolderCopies() {
    if (key_ != nullptr) ::RegCloseKey(key_);
    ::RegDeleteKeyW(HKEY_CURRENT_USER, Wide(kKey));
  }
  PreferFolderCopies(const PreferFolderCopies&) = delete;
  PreferFolderCopies& operator=(const PreferFolderCopies&) = delete;

  bool ok() const { return key_ != nullptr; }

 private:
  static constexpr char16_t kKey[] = u"Software\\Wine\\AppDefaults\\tolvaren.exe\\DllOverrides";
  HKEY key_ = nullptr;
};

// A document type of the test's own, opened by the recorder.
class DocumentType {
 public:
  explicit DocumentType(const std::u16string& recorder)
      : type_(harness::UniqueName(u"TolvarenPlanted")), extension_(u"." + type_) {
    const std::u16string command = u"\"" + recorder + u"\" \"%1\"";
    Set(u"Software\\Classes\\" + extension_, type_);
    Set(u"Software\\Classes\\" + type_ + u"\\shell\\open\\command", command);
  }
  ~DocumentType() {
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, Wide(u"Software\\Classes\\" + extension_));
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, Wide(u"Software\\Classes\\" + type_));
  }
  DocumentType(const DocumentType&) = delete;
  DocumentType& operator=(const DocumentType&) = delete;

  const std::u16string& extension() const { return extension_; }

 private:
  static void Set(const std::u16string& key, const std::u16string& text) {
    EXPECT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, Wide(key), nullptr, REG_SZ, Wide(text),
                                static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS)
        << Utf8(key);
  }
  std::u16string type_;
  std::u16string extension_;
};

// The program in a folder of its own with its INI, run from another folder;
// both hold a planted copy under every name.
class PlantedFolders {
 public:
  PlantedFolders()
      : program_(programFolder_.CopyProgram()),
        recorder_(programFolder_.CopyRecorder(u"started.exe")),
        document_(recorder_) {
    const std::u16string planted = harness::ExecutableFolder() + u"\\tolvaren_planted_dll.dll";
    for (const TempFolder* folder : {&programFolder_, &currentFolder_}) {
      for (const char16_t* name : kLoadedNames) {
        EXPECT_TRUE(
            ::CopyFileW(Wide(planted), Wide(folder->File(std::u16string(name) + u".dll")), FALSE))
            << Utf8(name);
      }
    }
  }

  const TempFolder& programFolder() const { return programFolder_; }
  const std::u16string& program() const { return program_; }
  const std::u16string& recorder() const { return recorder_; }
  const DocumentType& document() const { return document_; }
  bool Start(ChildProcess* run, const std::u16string& arguments) const {
    return run->Start(program_, arguments, u"", currentFolder_.path());
  }

  // The planted copies that were loaded, by the file each one leaves.
  std::vector<std::string> Loaded() const {
    std::vector<std::string> loaded;
    for (const TempFolder* folder : {&programFolder_, &currentFolder_}) {
      for (const char16_t* name : kLoadedNames) {
        const std::u16string record = folder->File(std::u16string(name) + u".dll.loaded");
        if (::GetFileAttributesW(Wide(record)) != INVALID_FILE_ATTRIBUTES) {
          loaded.push_back(Utf8(record));
        }
      }
    }
    return loaded;
  }

 private:
  TempFolder programFolder_;
  TempFolder currentFolder_;
  std::u16string program_;
  std::u16string recorder_;
  DocumentType document_;
};

// The process ids of the log's launches ("起動 <command>: プロセス <id>").
std::vector<DWORD> LaunchedProcesses(const std::string& log) {
  std::vector<DWORD> ids;
  const std::string marker = Utf8(u": プロセス ");
  for (std::size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) {
    ids.push_back(static_cast<DWORD>(std::stoul(log.substr(at + marker.size()))));
  }
  return ids;
}

TEST(DllSearchWin32, NoRunLoadsADllPlantedBesideTheProgramOrInTheCurrentFolder) {
  const PreferFolderCopies preferFolders;
  ASSERT_TRUE(preferFolders.ok());
  const harness::ScratchKey key(u"planted");
  ASSERT_TRUE(key.SetDword(u"Trigger", 1));
  const PlantedFolders folders;
  const TempFolder& folder = folders.programFolder();
  ASSERT_TRUE(folder.Write(u"letter" + folders.document().extension(), "a document"));
  ASSERT_TRUE(::CreateDirectoryW(Wide(folder.File(u"shelf")), nullptr));
  // A desktop shell link to the recorder.
  const std::u16string link = folder.File(u"started.lnk");
  {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    native::ScopedComPtr<IShellLinkW> shellLink;
    native::ScopedComPtr<IPersistFile> file;
    ASSERT_TRUE(SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                             IID_IShellLinkW, shellLink.ReceiveVoid())) &&
                SUCCEEDED(shellLink->SetPath(Wide(folders.recorder()))) &&
                SUCCEEDED(shellLink->SetArguments(L"link")) &&
                SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, file.ReceiveVoid())) &&
                SUCCEEDED(file->Save(Wide(link), TRUE)));
  }
  const std::u16string fire = harness::UniqueName(u"fire");
  const std::u16string late = harness::UniqueName(u"late");
  const std::u16string icon = harness::UniqueName(u"icon");
  const std::u16string trigger = u"triggerKeyName=" + key.ValuePath(u"Trigger") + u"\r\n";
  const std::u16string absent = u"triggerKeyName=" + key.ValuePath(u"Absent") + u"\r\n";
  ASSERT_TRUE(folder.Write(
      u"tolvaren.ini",
      Utf8(u"[" + fire + u"]\r\n" + trigger + u"triggerKeyState=exists\r\nexec=" +
           folder.File(u"letter" + folders.document().extension()) + u"\r\nexec=" +
           folder.File(u"shelf") + u"\r\nexec=" + link + u"\r\n[" + late + u"]\r\n" + absent +
           u"triggerKeyState=exists\r\ncheckType=change\r\ntimeout=200\r\nonTimeout=nothing\r\n[" +
           icon + u"]\r\n" + absent + u"triggerKeyState=exists\r\ncheckType=change\r\n")));

  struct Case {
    const char* what;
    std::u16string arguments;
    DWORD exitCode;
    std::size_t boxes;
  };
  const Case cases[] = {
      {"close, nothing running", u"-execmode=CLOSE -section=absent", 1, 0},
      {"a watch that fires and launches", u"-log=fire.log -section=" + fire, 0, 0},
      {"a watch that times out", u"-log=late.log -section=" + late, 0, 0},
      {"a debug box", u"-debug=TRUE -execmode=CLOSE -section=absent", 1, 1},
      {"CHECK", u"-execmode=CHECK -section=" + fire, 0, 1},
      {"LIST", u"-execmode=LIST", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChildProcess run;
    ASSERT_TRUE(folders.Start(&run, c.arguments));
    std::vector<harness::Box> boxes;
    EXPECT_EQ(run.WaitForExitRecordingBoxes(kPatience, &boxes), std::optional<DWORD>(c.exitCode));
    EXPECT_EQ(boxes.size(), c.boxes);
  }
  const std::optional<std::string> fired = harness::WaitForFile(folder.File(u"fire.log"), 0);
  ASSERT_TRUE(fired);
  // The document, the folder (in explorer) and the link: each was started.
  const std::vector<DWORD> launched = LaunchedProcesses(*fired);
  for (DWORD id : launched) harness::EndProcess(id);
  EXPECT_EQ(launched.size(), 3u) << *fired;
  EXPECT_TRUE(harness::WaitForFile(folder.File(u"started.txt"), kPatience));
  const std::optional<std::string> timedOut = harness::WaitForFile(folder.File(u"late.log"), 0);
  ASSERT_TRUE(timedOut);
  EXPECT_NE(timedOut->find(Utf8(u"待機終了: タイムアウト")), std::string::npos) << *timedOut;

  {
    SCOPED_TRACE("the notify icon and its exit question");
    const harness::TaskbarStandIn taskbar;
    ASSERT_TRUE(taskbar.ok());
    ChildProcess run;
    ASSERT_TRUE(folders.Start(&run, u"-section=" + icon));
    const HWND window = harness::WaitForWatchWindow(icon, kPatience);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(taskbar.WaitFor(window, NIM_ADD, 1, kPatience));
    ASSERT_TRUE(::PostMessageW(window, WM_WATCH_NOTIFY, 0, WM_LBUTTONUP));
    const std::optional<harness::Box> question = run.WaitForBox(kPatience);
    ASSERT_TRUE(question);
    ASSERT_TRUE(harness::PressButton(*question, IDOK));
    EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
  }

  EXPECT_EQ(folders.Loaded(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tolvaren
