#pragma once
// Windows facts of internal builds: power-plan settings, registry values,
// USB devices and their power management, autostart items, paging file,
// network adapters and displays. Gathered by the embedded script
// windows_fakten.ps1, or read from RIREVEDUD_WINDOWS_JSON. Other builds never
// run the script and have no such facts.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorva::analyse {
struct Kontext;
}

namespace quorva::windows {

// A "number or absent" is std::optional<long long>; a "flag or absent"
// std::optional<bool>. Plain numbers, flags, texts and lists default to 0,
// false, empty.
struct WindowsInfo {
  std::string OSBuild;
  std::optional<long long> Schnellstart;  // HiberbootEnabled; 1 = Fast Startup on
  std::string USBPlan;                    // powercfg query of USB selective suspend
  std::string ASPMPlan;                   // powercfg query of PCIe Link State Power Management
  bool USBLesbar = false;                 // MSPower_DeviceEnable could be read
  struct USBGeraet {
    std::string ID, Name, Klasse;
    std::optional<bool> Enable;  // "allow the computer to turn off this device"; absent: unknown
  };
  std::vector<USBGeraet> USBGeraete;
  std::optional<long long> HAGS;  // HwSchMode; 2 = on
  std::optional<long long> Spielmodus;
  std::optional<long long> SpielmodusErlaubt;
  std::optional<long long> HintergrundAppsAus;
  bool DefenderLesbar = false;
  std::vector<std::string> DefenderAusnahmen;
  std::optional<long long> UpdateStart, UpdateEnde;  // active hours
  std::optional<bool> PagefileAuto;
  long long RAMMB = 0;
  struct Pagefile {
    std::string Name;
    long long GroesseMB = 0;
  };
  std::vector<Pagefile> Pagefiles;
  struct Autostarteintrag {
    std::string Ort, Name, Befehl;
    bool Aktiv = false;
  };
  std::vector<Autostarteintrag> Autostart;
  std::vector<std::string> NeustartOffen;  // "Komponenten", "Update"
  std::optional<long long> LaufzeitStd;
  std::optional<long long> HVCI;  // memory integrity; 1 = on
  std::optional<bool> Hypervisor;
  std::optional<long long> RAMFreiMB;
  std::string PlattenAus;  // powercfg query of "turn off hard disk after" (seconds)
  struct Bildschirm {
    std::string Name;
    long long Hz = 0, MaxHz = 0;
  };
  std::vector<Bildschirm> Bildschirme;
  struct Adapter {
    std::string Name, Geraet, Medium;
    long long Ndis = 0;  // NdisPhysicalMedium; 9 = Wi-Fi
    double MbitS = 0;
    bool Standard = false;  // carries the IPv4 default route
  };
  std::vector<Adapter> Netz;

  // Names of the Elgato devices (vendor 0FD9) among USBGeraete, each once,
  // in first-seen order.
  std::vector<std::string> elgatoNamen() const;
};

// The facts as the script's JSON object; nullopt for anything else (a
// byte-order mark, a value of the wrong type, a fraction where a whole number
// belongs): all or nothing. Keys match exactly, else ignoring letter case.
std::optional<WindowsInfo> leseWindowsJson(std::string_view json);
// Internal builds only: reads RIREVEDUD_WINDOWS_JSON when set, else runs the
// script through "powershell" with a time limit (a hung PowerShell must not
// hold an examination and the operation lock for ever). nullopt when there
// are no facts; other builds start nothing and return nullopt.
std::optional<WindowsInfo> LeseWindows();
inline constexpr std::chrono::seconds windowsZeitlimit{90};

// The plugged-in (AC) value index in a powercfg /query answer: of its
// "0x" + 8 hex digit values the second-to-last (the last is the battery
// value), or the only one. nullopt without one or above 2^31-1.
std::optional<long long> powercfgNetz(std::string_view abfrage);

// Whether a USB device matters for capture: hubs, root hubs, Elgato devices,
// cameras and imaging devices.
bool usbWichtig(std::string_view id, std::string_view name, std::string_view klasse);

// " Erkannt: Elgato-Gerät „A“, „B“." / " Detected: Elgato device “A”, “B”.",
// or "" without Elgato devices; meant to be appended to a sentence.
std::string elgatoSatz(const WindowsInfo& w);

// The lower-cased GUID of the active power plan from the context's PC facts;
// "" without a context, without facts or without a GUID in them.
std::string aktiverPlan(const analyse::Kontext* k);

}  // namespace quorva::windows
