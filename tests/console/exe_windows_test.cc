#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "runtime/wide.h"

// downbook.exe read back as Windows reads it: its manifest, its version
// resource, the DLLs it imports and what else it carries.
namespace {

std::wstring exe_path() {
  std::string path = "Z:" DOWNBOOK_EXE;  // wine's Z: is the Unix root
  std::replace(path.begin(), path.end(), '/', '\\');
  return wide::from_utf8(path);
}

struct FreeLibrary {
  void operator()(HMODULE module) const { ::FreeLibrary(module); }
};
using Module = std::unique_ptr<std::remove_pointer_t<HMODULE>, FreeLibrary>;

TEST(Exe, CarriesAManifestForWindows7To11WithLongPathsAndNoElevation) {
  const Module exe(LoadLibraryExW(exe_path().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  ASSERT_TRUE(exe) << GetLastError();
  HRSRC found = FindResourceW(exe.get(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(found, nullptr);
  const std::string manifest(static_cast<const char*>(LockResource(LoadResource(exe.get(), found))),
                             SizeofResource(exe.get(), found));
  for (const char* part : {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
                           "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
                           ">true</longPathAware>", "level=\"asInvoker\""}) {
    EXPECT_NE(manifest.find(part), std::string::npos) << part << " not in\n" << manifest;
  }
}

TEST(Exe, NamesProductAndVersionForExplorer) {
  const DWORD size = GetFileVersionInfoSizeW(exe_path().c_str(), nullptr);
  ASSERT_NE(size, 0u) << GetLastError();
  std::string info(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoW(exe_path().c_str(), 0, size, info.data()));
  const auto text = [&](const wchar_t* name) {
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    if (!VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length)) return std::string();
    return wide::to_utf8({value, wcsnlen(value, length)});
  };
  EXPECT_EQ(text(L"ProductName"), "downbook");
  EXPECT_EQ(text(L"ProductVersion"), DOWNBOOK_VERSION);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(std::to_string(HIWORD(fixed->dwProductVersionMS)) + "." + std::to_string(LOWORD(fixed->dwProductVersionMS)) +
                "." + std::to_string(HIWORD(fixed->dwProductVersionLS)),
            DOWNBOOK_VERSION);
}

// downbook.exe mapped as Windows maps it to run it, section by section.
class Image {
 public:
  Image() : module_(LoadLibraryExW(exe_path().c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  explicit operator bool() const { return module_ != nullptr; }
  // The handle of a module loaded as a resource image is tagged in its low bits.
  const BYTE* base() const {
    return reinterpret_cast<const BYTE*>(reinterpret_cast<ULONG_PTR>(module_.get()) & ~ULONG_PTR{3});
  }
  const IMAGE_NT_HEADERS64& headers() const {
    const LONG at = reinterpret_cast<const IMAGE_DOS_HEADER*>(base())->e_lfanew;
    return *reinterpret_cast<const IMAGE_NT_HEADERS64*>(base() + at);
  }

 private:
  Module module_;
};

// Windows takes a KnownDLL from the system folder whatever lies beside the
// exe; any other DLL is loaded on demand, after start-up confined the search.
TEST(Exe, ImportsOnlyKnownDlls) {
  const Image exe;
  ASSERT_TRUE(exe) << GetLastError();
  const BYTE* base = exe.base();
  const IMAGE_DATA_DIRECTORY imports = exe.headers().OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  const std::set<std::string> known = {"advapi32.dll", "kernel32.dll", "msvcrt.dll", "ws2_32.dll"};
  std::set<std::string> imported;
  for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name != 0;
       ++entry) {
    std::string name = reinterpret_cast<const char*>(base + entry->Name);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    imported.insert(name);
  }
  EXPECT_FALSE(imported.empty());
  for (const std::string& name : imported) EXPECT_TRUE(known.count(name)) << name << " is no KnownDLL";
}

// The exe is the program alone: it offers no functions to other programs (a
// library compiled for a DLL would export all of its own), and carries no
// symbol table or debug sections, which are kept apart in downbook.exe.debug.
TEST(Exe, ExportsNothingAndCarriesNoSymbolsOrDebugSections) {
  const Image exe;
  ASSERT_TRUE(exe) << GetLastError();
  const IMAGE_NT_HEADERS64& headers = exe.headers();
  EXPECT_EQ(headers.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT].Size, 0u);
  EXPECT_EQ(headers.FileHeader.PointerToSymbolTable, 0u);
  EXPECT_EQ(headers.FileHeader.NumberOfSymbols, 0u);
  // A name longer than eight characters (.debug_info) is written "/" and its
  // place in the strings after the symbol table.
  const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(&headers);
  for (WORD i = 0; i < headers.FileHeader.NumberOfSections; ++i) {
    const char* name = reinterpret_cast<const char*>(sections[i].Name);
    const std::string_view shown(name, strnlen(name, IMAGE_SIZEOF_SHORT_NAME));
    EXPECT_FALSE(shown.starts_with(".debug") || shown.starts_with("/")) << shown;
  }
}

// What would make two builds of one commit differ: the time of the build in
// the PE header, and the folders it ran in, the checkout's and the one
// scripts/windows-deps.sh built libcurl and libxml2 in.
TEST(Exe, CarriesNoTimeStampOrFolderOfTheBuild) {
  const Image exe;
  ASSERT_TRUE(exe) << GetLastError();
  EXPECT_EQ(exe.headers().FileHeader.TimeDateStamp, 0u);
  std::ifstream file(exe_path().c_str(), std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(bytes.empty());
  for (const std::string_view folder : {std::string_view(DOWNBOOK_SOURCE_FOLDER), std::string_view("downbook-windows-deps.")}) {
    EXPECT_EQ(bytes.find(folder), std::string::npos) << folder;
  }
}

}  // namespace
