// The resources Windows reads from obs-quorva.exe: the icon the window and
// Explorer show, the manifest that decides elevation, DPI and long paths, and
// the version record Explorer shows under Properties.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basis/bau.h"
#include "basis/pfad.h"
#include "hilfe/umgebung.h"

namespace quorva {
namespace {

// Maps the built program as a data file, so none of its code runs, and checks the icon, manifest
// and version record stored in it. Modul holds the mapping for the length of the test, and
// ressource copies bytes out of it before the handle is freed. The version record goes a separate
// way, through the version API and the file's path instead of the module handle.
struct Modul {
  HMODULE h = LoadLibraryExW(zuPfad(QUORVA_PROGRAMM).c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ~Modul() {
    if (h) FreeLibrary(h);
  }
};

// A missing resource and an empty one both come back as "", so callers check the size or search
// for text.
std::string ressource(HMODULE h, LPCWSTR typ, int nummer) {
  HRSRC r = FindResourceW(h, MAKEINTRESOURCEW(nummer), typ);
  if (!r) return "";
  HGLOBAL g = LoadResource(h, r);
  const char* daten = static_cast<const char*>(LockResource(g));
  return daten ? std::string(daten, SizeofResource(h, r)) : "";
}

TEST(Ressourcen, SymbolManifestUndVersion) {
  Modul m;
  ASSERT_NE(m.h, nullptr) << QUORVA_PROGRAMM;

  // Icon group 1 with five images (16 to 256 pixels).
  std::string gruppe = ressource(m.h, RT_GROUP_ICON, 1);
  // The group header is six bytes long, and its image count starts at offset 4. Without this check
  // the index below could run past the end.
  ASSERT_GE(gruppe.size(), 6u);
  EXPECT_EQ(static_cast<unsigned char>(gruppe[4]), 5u);

  std::string manifest = ressource(m.h, RT_MANIFEST, 1);
  for (const char* teil : {"level=\"asInvoker\"", "uiAccess=\"false\"", "PerMonitorV2, System",
                           "<longPathAware", ">true</longPathAware>", "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a",
                           "Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""})
    EXPECT_NE(manifest.find(teil), std::string::npos) << teil;

  std::wstring datei = zuPfad(QUORVA_PROGRAMM).native();
  DWORD griff = 0;
  DWORD groesse = GetFileVersionInfoSizeW(datei.c_str(), &griff);
  ASSERT_GT(groesse, 0u);
  std::vector<char> info(groesse);
  ASSERT_TRUE(GetFileVersionInfoW(datei.c_str(), 0, groesse, info.data()));
  // The pointer VerQueryValueW hands out points into info, so the text is copied before returning.
  // A missing entry gives "", which then fails the comparison.
  auto text = [&](const wchar_t* name) {
    wchar_t* wert = nullptr;
    UINT laenge = 0;
    std::wstring schluessel = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(info.data(), schluessel.c_str(), reinterpret_cast<void**>(&wert), &laenge) || !wert) return std::string();
    return pfadText(std::filesystem::path(std::wstring(wert)));
  };
  EXPECT_EQ(text(L"ProductName"), "OBS Quorva");
  EXPECT_EQ(text(L"ProductVersion"), programmVersion);
  EXPECT_EQ(text(L"FileVersion"), programmVersion);
  VS_FIXEDFILEINFO* fest = nullptr;
  UINT laenge = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fest), &laenge));
  std::string zahlen = std::to_string(HIWORD(fest->dwFileVersionMS)) + "." + std::to_string(LOWORD(fest->dwFileVersionMS)) +
                       "." + std::to_string(HIWORD(fest->dwFileVersionLS));
  EXPECT_EQ(zahlen, programmVersion);
}

}  // namespace
}  // namespace quorva
